// The catalogue of every line a conversion can print: what the conversion did (the working
// path, the trace lines of the row walk), the failure lines of its steps, the one "error: "
// line that says why it failed and the "warning: " lines of what looked damaged or unusual.
//
// Each line is one entry: its id, its severity, its format and the dialogs' Chinese and English
// texts. The conversion reports an id and its arguments and render_line() writes the line; the
// dialog and kolvar-convert read captured lines back into an entry and its arguments with
// read_line(). Standard C++ only and no other part of the library: the dialogs and the tools link
// it alone.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

enum class Severity : uint8_t {
    kTrace,    // what the conversion did: the working path, sizes, the modules it expanded
    kFailure,  // a step's own line when it fails, as the converter has always printed it
    kError,    // "error: " and why the conversion failed; only the first one is printed
    kWarning,  // "warning: " and a condition that lets the conversion go on
};

inline constexpr std::string_view kErrorPrefix = "error: ";
inline constexpr std::string_view kWarningPrefix = "warning: ";

// The prefix a line of this severity starts with.
constexpr std::string_view line_prefix(Severity s) {
    return s == Severity::kError     ? kErrorPrefix
           : s == Severity::kWarning ? kWarningPrefix
                                     : std::string_view();
}

// Every line, by meaning. The order is the order of kCatalogue.
enum class Diag : uint16_t {
    // What the conversion did.
    kWorkingPath,
    kFileSize,
    kModuleCalled,
    kModuleRows,
    kCarriersUsed,
    kCarriersInitDir,
    kValidPatternLines,
    // The steps' failure lines.
    kNoInputFile,
    kOpenFileFailed,
    kVisitCntFailed,
    kConvertToCntFailed,
    kGetRangeFailed,
    kConvertPatFailed,
    kConvertToPatFailed,
    // Why a conversion failed.
    kNoSourceGiven,
    kCannotOpen,
    kNotRegularFile,
    kSourceTooLarge,
    kCannotRead,
    kChangedWhileRead,
    kSourceEmpty,
    kNoKnittingRows,
    kFewerThanTwoKnittingRows,
    kModuleNotHeld,
    kCarrierBlockSizesDiffer,
    kOutputIsSource,
    kPatternTooLarge,
    kPatternNoPixels,
    kPatternEmptyForCastOn,
    kPatternDamaged,
    kControlFewerThanTwoRows,
    kTooManySingleRecords,
    kSinglePatternTooHigh,
    kOutOfMemory,
    kOneWarningFails,
    kWarningsFail,
    kCannotLock,
    kCannotCreate,
    kCannotWrite,
    kCannotReplace,
    kOutputsHeld,
    kCannotLockOutputs,
    kNotAPublishRecord,
    kSystemsOutOfRange,
    kCutInMainRun,
    kCutInModule,
    kCutInParameters,
    kCutInCarriers,
    kCutInPattern,
    kNoPatternToKnit,
    // What looked damaged or unusual in a program that still converted.
    kModuleHeaderCutOff,
    kModuleRowCutOff,
    kModulePassedOver,
    kParameterBlockCutOff,
    kCarrierRecordCutOff,
    kNoPatternBlock,
    kPatternBlockUnended,
    kLastRowCutOff,
    kCastOnReplacedKnitting,
    kCastOnReplacedKnittingLine,
    kLoopBackNamesNoRow,
    kLoopStartNotFound,
    kCannotFlushFolder,
    kCannotRemoveKept,
};

// One line. In `format`, the text after the line's prefix without its line end, a blank stands
// for an argument: {name} a file or folder name, {os} an operating-system error text, {d} a
// number in decimal, {x} a number in lower-case hexadecimal. In `chinese` and `english`, the
// dialogs' two wordings of the line, {1}, {2}, ... are the arguments in the order their blanks
// stand in `format`.
struct DiagEntry {
    Diag id;
    Severity severity;
    std::string_view format;
    std::string_view chinese;
    std::string_view english;
};

// The kinds of blank.
enum class Blank : uint8_t { kName, kSystemText, kDecimal, kHex };

// The entries, in the order of Diag.
namespace catalogue_table {
using enum Diag;
using enum Severity;
inline constexpr std::array kCatalogue{
    // What the conversion did.
    DiagEntry{
        .id = kWorkingPath,
        .severity = kTrace,
        .format = "{name}",
        .chinese = "花样文件 {1}",
        .english = "{1}",
    },
    DiagEntry{
        .id = kFileSize,
        .severity = kTrace,
        .format = "file size: {d}",
        .chinese = "文件大小：{1} 字节",
        .english = "file size: {1}",
    },
    DiagEntry{
        .id = kModuleCalled,
        .severity = kTrace,
        .format = "module = {d}",
        .chinese = "模块 = {1}",
        .english = "module = {1}",
    },
    DiagEntry{
        .id = kModuleRows,
        .severity = kTrace,
        .format = "n = {d}",
        .chinese = "模块行数 = {1}",
        .english = "n = {1}",
    },
    DiagEntry{
        .id = kCarriersUsed,
        .severity = kTrace,
        .format = "gauze used: {x}",
        .chinese = "用到的纱嘴：{1}",
        .english = "gauze used: {1}",
    },
    DiagEntry{
        .id = kCarriersInitDir,
        .severity = kTrace,
        .format = "gauze init dir: {x}",
        .chinese = "纱嘴起始方向：{1}",
        .english = "gauze init dir: {1}",
    },
    DiagEntry{
        .id = kValidPatternLines,
        .severity = kTrace,
        .format = "g_dat_valid_line = {d}",
        .chinese = "花样有效行数 = {1}",
        .english = "g_dat_valid_line = {1}",
    },
    // The steps' failure lines.
    DiagEntry{
        .id = kNoInputFile,
        .severity = kFailure,
        .format = "no input file",
        .chinese = "没有输入文件",
        .english = "no input file",
    },
    DiagEntry{
        .id = kOpenFileFailed,
        .severity = kFailure,
        .format = "open file {name} failed",
        .chinese = "打开文件 {1} 失败",
        .english = "open file {1} failed",
    },
    DiagEntry{
        .id = kVisitCntFailed,
        .severity = kFailure,
        .format = "visit cnt failed",
        .chinese = "扫描花样文件失败",
        .english = "visit cnt failed",
    },
    DiagEntry{
        .id = kConvertToCntFailed,
        .severity = kFailure,
        .format = "convert to cnt failed",
        .chinese = "生成控制文件失败",
        .english = "convert to cnt failed",
    },
    DiagEntry{
        .id = kGetRangeFailed,
        .severity = kFailure,
        .format = "get range failed",
        .chinese = "求花样范围失败",
        .english = "get range failed",
    },
    DiagEntry{
        .id = kConvertPatFailed,
        .severity = kFailure,
        .format = "convert pat failed",
        .chinese = "写花样文件失败",
        .english = "convert pat failed",
    },
    DiagEntry{
        .id = kConvertToPatFailed,
        .severity = kFailure,
        .format = "convert to pat failed",
        .chinese = "生成花样文件失败",
        .english = "convert to pat failed",
    },
    // Why a conversion failed.
    DiagEntry{
        .id = kNoSourceGiven,
        .severity = kError,
        .format = "no source file given",
        .chinese = "没有给出花样文件",
        .english = "no source file given",
    },
    DiagEntry{
        .id = kCannotOpen,
        .severity = kError,
        .format = "cannot open {name}: {os}",
        .chinese = "无法打开 {1}：{2}",
        .english = "cannot open {1}: {2}",
    },
    DiagEntry{
        .id = kNotRegularFile,
        .severity = kError,
        .format = "{name} is not a regular file",
        .chinese = "{1} 不是普通文件（是文件夹或设备）",
        .english = "{1} is not a regular file",
    },
    DiagEntry{
        .id = kSourceTooLarge,
        .severity = kError,
        .format = "{name} is too large: {d} bytes, at most {d} bytes",
        .chinese = "{1} 太大：{2} 字节，最多 {3} 字节",
        .english = "{1} is too large: {2} bytes, at most {3} bytes",
    },
    DiagEntry{
        .id = kCannotRead,
        .severity = kError,
        .format = "cannot read {name}: {os}",
        .chinese = "无法读取 {1}：{2}",
        .english = "cannot read {1}: {2}",
    },
    DiagEntry{
        .id = kChangedWhileRead,
        .severity = kError,
        .format = "{name} changed while it was read",
        .chinese = "{1} 在读取时被改动了",
        .english = "{1} changed while it was read",
    },
    DiagEntry{
        .id = kSourceEmpty,
        .severity = kError,
        .format = "{name} is empty",
        .chinese = "{1} 是空文件",
        .english = "{1} is empty",
    },
    DiagEntry{
        .id = kNoKnittingRows,
        .severity = kError,
        .format = "no knitting rows found in {name}",
        .chinese = "{1} 中没有编织行，不是Tarvo花样",
        .english = "no knitting rows found in {1}",
    },
    DiagEntry{
        .id = kFewerThanTwoKnittingRows,
        .severity = kError,
        .format = "{name} holds fewer than two knitting rows",
        .chinese = "{1} 中的编织行不足两行",
        .english = "{1} holds fewer than two knitting rows",
    },
    DiagEntry{
        .id = kModuleNotHeld,
        .severity = kError,
        .format = "a row of {name} calls module {d}, which the source does not hold",
        .chinese = "{1} 中有一行调用了模块 {2}，但花样文件里没有这个模块",
        .english = "a row of {1} calls module {2}, which the source does not hold",
    },
    DiagEntry{
        .id = kCarrierBlockSizesDiffer,
        .severity = kError,
        .format = "carrier blocks of different record sizes",
        .chinese = "纱嘴块的记录长度不一致",
        .english = "carrier blocks of different record sizes",
    },
    DiagEntry{
        .id = kOutputIsSource,
        .severity = kError,
        .format = "output file {name} is the source file",
        .chinese = "输出文件 {1} 就是花样文件本身",
        .english = "output file {1} is the source file",
    },
    DiagEntry{
        .id = kPatternTooLarge,
        .severity = kError,
        .format = "pattern too large: width {d}, height {d} (at most {d} each)",
        .chinese = "花样太大：宽 {1}，高 {2}（宽和高都不能超过 {3}）",
        .english = "pattern too large: width {1}, height {2} (at most {3} each)",
    },
    DiagEntry{
        .id = kPatternNoPixels,
        .severity = kError,
        .format = "pattern file {name} holds no pixels: width {d}, height {d}",
        .chinese = "花样文件 {1} 没有像素：宽 {2}，高 {3}",
        .english = "pattern file {1} holds no pixels: width {2}, height {3}",
    },
    DiagEntry{
        .id = kPatternEmptyForCastOn,
        .severity = kError,
        .format = "pattern file {name} is empty: width {d}, height {d}, nothing to cast on",
        .chinese = "花样文件 {1} 是空的：宽 {2}，高 {3}，无法起底",
        .english = "pattern file {1} is empty: width {2}, height {3}, nothing to cast on",
    },
    DiagEntry{
        .id = kPatternDamaged,
        .severity = kError,
        .format = "pattern file {name} is damaged",
        .chinese = "花样文件 {1} 已损坏",
        .english = "pattern file {1} is damaged",
    },
    DiagEntry{
        .id = kControlFewerThanTwoRows,
        .severity = kError,
        .format = "control file {name} holds fewer than two rows",
        .chinese = "控制文件 {1} 不足两行",
        .english = "control file {1} holds fewer than two rows",
    },
    DiagEntry{
        .id = kTooManySingleRecords,
        .severity = kError,
        .format = "too many single-system records: more than {d}",
        .chinese = "单系统记录太多：超过 {1} 条",
        .english = "too many single-system records: more than {1}",
    },
    DiagEntry{
        .id = kSinglePatternTooHigh,
        .severity = kError,
        .format = "single-system pattern too high: more than {d} rows",
        .chinese = "单系统花样太高：超过 {1} 行",
        .english = "single-system pattern too high: more than {1} rows",
    },
    DiagEntry{
        .id = kOutOfMemory,
        .severity = kError,
        .format = "out of memory",
        .chinese = "内存不足",
        .english = "out of memory",
    },
    DiagEntry{
        .id = kOneWarningFails,
        .severity = kError,
        .format = "1 warning and warnings fail the conversion: outputs not written",
        .chinese = "有 1 个警告，而警告会使转换失败：没有写输出文件",
        .english = "1 warning and warnings fail the conversion: outputs not written",
    },
    DiagEntry{
        .id = kWarningsFail,
        .severity = kError,
        .format = "{d} warnings and warnings fail the conversion: outputs not written",
        .chinese = "有 {1} 个警告，而警告会使转换失败：没有写输出文件",
        .english = "{1} warnings and warnings fail the conversion: outputs not written",
    },
    DiagEntry{
        .id = kCannotLock,
        .severity = kError,
        .format = "cannot lock {name}: {os}",
        .chinese = "无法锁定 {1}：{2}",
        .english = "cannot lock {1}: {2}",
    },
    DiagEntry{
        .id = kCannotCreate,
        .severity = kError,
        .format = "cannot create {name}: {os}",
        .chinese = "无法创建 {1}：{2}",
        .english = "cannot create {1}: {2}",
    },
    DiagEntry{
        .id = kCannotWrite,
        .severity = kError,
        .format = "cannot write {name}: {os}",
        .chinese = "无法写入 {1}：{2}",
        .english = "cannot write {1}: {2}",
    },
    DiagEntry{
        .id = kCannotReplace,
        .severity = kError,
        .format = "cannot replace {name}: {os}",
        .chinese = "无法替换 {1}：{2}",
        .english = "cannot replace {1}: {2}",
    },
    DiagEntry{
        .id = kOutputsHeld,
        .severity = kError,
        .format = "cannot lock the outputs in {name}: held by another program",
        .chinese = "无法锁定 {1} 中的输出文件：另一个程序正在使用它们",
        .english = "cannot lock the outputs in {1}: held by another program",
    },
    DiagEntry{
        .id = kCannotLockOutputs,
        .severity = kError,
        .format = "cannot lock the outputs in {name}: {os}",
        .chinese = "无法锁定 {1} 中的输出文件：{2}",
        .english = "cannot lock the outputs in {1}: {2}",
    },
    DiagEntry{
        .id = kNotAPublishRecord,
        .severity = kError,
        .format = "cannot lock the outputs: {name} is not a publish record",
        .chinese = "无法锁定输出文件：{1} 不是本程序的发布记录",
        .english = "cannot lock the outputs: {1} is not a publish record",
    },
    DiagEntry{
        .id = kSystemsOutOfRange,
        .severity = kError,
        .format = "systems must be 1 or 2, not {d}: nothing converted",
        .chinese = "系统数只能是 1 或 2，不能是 {1}：没有转换",
        .english = "systems must be 1 or 2, not {1}: nothing converted",
    },
    DiagEntry{
        .id = kCutInMainRun,
        .severity = kError,
        .format = "{name} is cut short at byte {d}, inside its main row run",
        .chinese = "{1} 在第 {2} 字节处被截断，截断在主编织行段中",
        .english = "{1} is cut short at byte {2}, inside its main row run",
    },
    DiagEntry{
        .id = kCutInModule,
        .severity = kError,
        .format = "{name} is cut short at byte {d}, inside a module",
        .chinese = "{1} 在第 {2} 字节处被截断，截断在一个模块中",
        .english = "{1} is cut short at byte {2}, inside a module",
    },
    DiagEntry{
        .id = kCutInParameters,
        .severity = kError,
        .format = "{name} is cut short at byte {d}, inside its parameter block",
        .chinese = "{1} 在第 {2} 字节处被截断，截断在参数块中",
        .english = "{1} is cut short at byte {2}, inside its parameter block",
    },
    DiagEntry{
        .id = kCutInCarriers,
        .severity = kError,
        .format = "{name} is cut short at byte {d}, inside its carrier records",
        .chinese = "{1} 在第 {2} 字节处被截断，截断在纱嘴记录中",
        .english = "{1} is cut short at byte {2}, inside its carrier records",
    },
    DiagEntry{
        .id = kCutInPattern,
        .severity = kError,
        .format = "{name} is cut short at byte {d}, inside its pattern block",
        .chinese = "{1} 在第 {2} 字节处被截断，截断在花样块中",
        .english = "{1} is cut short at byte {2}, inside its pattern block",
    },
    DiagEntry{
        .id = kNoPatternToKnit,
        .severity = kError,
        .format = "{name} holds no pattern block, so there are no pattern lines to knit",
        .chinese = "{1} 中没有花样块，因此没有可编织的花样行",
        .english = "{1} holds no pattern block, so there are no pattern lines to knit",
    },
    // What looked damaged or unusual in a program that still converted.
    DiagEntry{
        .id = kModuleHeaderCutOff,
        .severity = kWarning,
        .format = "module header runs off the end of the source",
        .chinese = "模块头超出了花样文件的末尾",
        .english = "module header runs off the end of the source",
    },
    DiagEntry{
        .id = kModuleRowCutOff,
        .severity = kWarning,
        .format = "module row runs off the end of the source",
        .chinese = "模块行超出了花样文件的末尾",
        .english = "module row runs off the end of the source",
    },
    DiagEntry{
        .id = kModulePassedOver,
        .severity = kWarning,
        .format = "module {d} passed over: at most {d} modules",
        .chinese = "跳过了模块 {1}：最多 {2} 个模块",
        .english = "module {1} passed over: at most {2} modules",
    },
    DiagEntry{
        .id = kParameterBlockCutOff,
        .severity = kWarning,
        .format = "the parameter block runs off the end of the source",
        .chinese = "参数块超出了花样文件的末尾",
        .english = "the parameter block runs off the end of the source",
    },
    DiagEntry{
        .id = kCarrierRecordCutOff,
        .severity = kWarning,
        .format = "carrier record runs off the end of the source",
        .chinese = "纱嘴记录超出了花样文件的末尾",
        .english = "carrier record runs off the end of the source",
    },
    DiagEntry{
        .id = kNoPatternBlock,
        .severity = kWarning,
        .format = "{name} holds no pattern block",
        .chinese = "{1} 中没有花样块",
        .english = "{1} holds no pattern block",
    },
    DiagEntry{
        .id = kPatternBlockUnended,
        .severity = kWarning,
        .format = "the pattern block has no end marker",
        .chinese = "花样块没有结束标记",
        .english = "the pattern block has no end marker",
    },
    DiagEntry{
        .id = kLastRowCutOff,
        .severity = kWarning,
        .format = "the last row is cut off by the end of the source at byte {d}",
        .chinese = "最后一行在花样文件第 {1} 字节处被截断",
        .english = "the last row is cut off by the end of the source at byte {1}",
    },
    DiagEntry{
        .id = kCastOnReplacedKnitting,
        .severity = kWarning,
        .format = "the cast-on replaced rows {name}, which knit pattern lines {name} that no "
                  "other row knits",
        .chinese = "起底替换了第 {1} 行，这些行编织的花样行 {2} 没有其他行编织",
        .english = "the cast-on replaced rows {1}, which knit pattern lines {2} that no "
                   "other row knits",
    },
    DiagEntry{
        .id = kCastOnReplacedKnittingLine,
        .severity = kWarning,
        .format = "the cast-on replaced rows {name}, which knit pattern line {name} that no "
                  "other row knits",
        .chinese = "起底替换了第 {1} 行，这些行编织的花样行 {2} 没有其他行编织",
        .english = "the cast-on replaced rows {1}, which knit pattern line {2} that no "
                   "other row knits",
    },
    DiagEntry{
        .id = kLoopBackNamesNoRow,
        .severity = kWarning,
        .format = "loop end at control row {d}: loop-back distance {d} names no earlier main row, "
                  "loop not linked",
        .chinese = "控制行 {1} 的循环结束：回跳距离 {2} 之前没有对应的主行，循环未连接",
        .english = "loop end at control row {1}: loop-back distance {2} names no earlier main row, "
                   "loop not linked",
    },
    DiagEntry{
        .id = kLoopStartNotFound,
        .severity = kWarning,
        .format = "loop end at control row {d}: no start row found, loop not linked",
        .chinese = "控制行 {1} 的循环结束：找不到起始行，循环未连接",
        .english = "loop end at control row {1}: no start row found, loop not linked",
    },
    DiagEntry{
        .id = kCannotFlushFolder,
        .severity = kWarning,
        .format = "cannot flush the folder {name}: {os}",
        .chinese = "无法把文件夹 {1} 写入磁盘：{2}",
        .english = "cannot flush the folder {1}: {2}",
    },
    DiagEntry{
        .id = kCannotRemoveKept,
        .severity = kWarning,
        .format = "cannot remove {name}: {os}",
        .chinese = "无法删除 {1}：{2}",
        .english = "cannot remove {1}: {2}",
    },
};
}  // namespace catalogue_table
using catalogue_table::kCatalogue;

// The blank that starts at `format[at]` (a '{'), if one does; `length` gets its length.
constexpr std::optional<Blank> blank_at(std::string_view format, size_t at, size_t &length) {
    constexpr std::pair<std::string_view, Blank> kBlanks[] = {
        {"{name}", Blank::kName},
        {"{os}", Blank::kSystemText},
        {"{d}", Blank::kDecimal},
        {"{x}", Blank::kHex},
    };
    for (const auto &[text, kind] : kBlanks) {
        if (format.substr(at, text.size()) == text) {
            length = text.size();
            return kind;
        }
    }
    return std::nullopt;
}

// How many blanks `format` has.
constexpr size_t blank_count(std::string_view format) {
    size_t n = 0, length = 0;
    for (size_t i = 0; i < format.size(); ++i)
        if (format[i] == '{' && blank_at(format, i, length))
            ++n, i += length - 1;
    return n;
}

// The blank that starts at a '{' of a catalogue format, told by the letter after it (see the
// check below); `length` gets its length. The renderer's quick form of blank_at().
constexpr Blank blank_by_letter(char letter, size_t &length) {
    switch (letter) {
        case 'n':
            length = 6;
            return Blank::kName;
        case 'o':
            length = 4;
            return Blank::kSystemText;
        case 'd':
            length = 3;
            return Blank::kDecimal;
        default:
            length = 3;
            return Blank::kHex;
    }
}

// Every '{' of a format starts a blank, and its letter tells which.
static_assert([] {
    for (const DiagEntry &e : kCatalogue) {
        for (size_t i = 0; i < e.format.size(); ++i) {
            size_t length = 0, quick_length = 0;
            if (e.format[i] != '{')
                continue;
            const std::optional<Blank> b = blank_at(e.format, i, length);
            if (i + 1 >= e.format.size() || !b ||
                blank_by_letter(e.format[i + 1], quick_length) != *b || quick_length != length)
                return false;
        }
    }
    return true;
}());

constexpr const DiagEntry &entry(Diag id) {
    return kCatalogue[static_cast<size_t>(id)];
}

// Every entry sits at its id's place, so that entry() is an index.
static_assert([] {
    for (size_t i = 0; i < kCatalogue.size(); ++i)
        if (static_cast<size_t>(kCatalogue[i].id) != i)
            return false;
    return true;
}());

// One argument of a line: a text, or a number as the caller holds it.
class DiagArg {
  public:
    enum class Kind : uint8_t { kText, kSigned, kUnsigned };

    DiagArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
    DiagArg(const std::string &text) : kind_(Kind::kText), text_(text) {}
    DiagArg(const char *text) : kind_(Kind::kText), text_(text) {}
    template <std::signed_integral I>
    DiagArg(I value) : kind_(Kind::kSigned), signed_(value) {}
    template <std::unsigned_integral I>
    requires(!std::same_as<I, bool>) DiagArg(I value) : kind_(Kind::kUnsigned), unsigned_(value) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    int64_t signed_value() const { return signed_; }
    uint64_t unsigned_value() const { return unsigned_; }

  private:
    Kind kind_;
    std::string_view text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
};

// A line whose printing waits: what a layer beneath the conversion record (the file layer)
// hands up, with its arguments held.
struct DiagLine {
    Diag id{};
    std::vector<std::string> args;
};

// Appends the line of `e` with `args` in its blanks, its prefix and "\n" to `out`. A number
// in a {name} or {os} blank is written in decimal, a text in a number's blank as it is.
// In "error: " and "warning: " lines every control character of a text argument is escaped
// (see escape_controls), so that the line stays one line whatever a file is named.
void render_line(std::string &out, const DiagEntry &e, std::span<const DiagArg> args);
void render_line(std::string &out, const DiagLine &line);

// Whether the line of `e` is a trace line whose one blank, a decimal number, ends it
// ("module = {d}"): such a line is `lead` and the number, and render_trailing_number() writes it
// without walking the format, for the trace lines printed once per row run.
constexpr bool ends_in_its_one_number(const DiagEntry &e) {
    return e.severity == Severity::kTrace && blank_count(e.format) == 1 &&
           e.format.ends_with("{d}");
}
void render_trailing_number(std::string &out, std::string_view lead, int64_t value);

// Appends `text` to `out` with each control character (bytes 0x00-0x1F and 0x7F) written as
// "\n", "\t", "\r" or "\xHH" (two lower-case hexadecimal digits). Every other byte, a
// backslash included, is written as it is.
void escape_controls(std::string &out, std::string_view text);

// A captured line read back.
struct ReadLine {
    Severity severity = Severity::kTrace;  // from the prefix; a line without one is kTrace
                                           // unless it is a step's failure line
    const DiagEntry *entry = nullptr;      // the entry whose format the text has, if one has
    std::string_view text;                 // the line after its prefix
    std::vector<std::string> args;         // the blanks' values as written, in order
};

// Reads one line (without its line end). The prefix gives the severity; the text is then
// matched whole against every format of that severity, and of the formats it has the one with
// the most fixed text wins. A text blank runs up to the last place where the fixed text after
// it occurs, so names that hold ": " or " is " stay whole; a number blank holds digits only;
// no blank is empty. A line of no entry's format keeps `entry` null.
ReadLine read_line(std::string_view line);

// The entry of severity `severity` whose format `text` has (the text after the prefix), if
// one has; `args` gets its blanks' values.
const DiagEntry *read_text(std::string_view text, Severity severity,
                           std::vector<std::string> &args);

// The kinds of the blanks of `format`, in order.
std::vector<Blank> blanks_of(std::string_view format);

}  // namespace tarvo
