// Every text the dialog shows, in one table, UTF-8, in Chinese and in English. A toolkit converts
// them to its own string type; nothing else in the dialog spells out an operator-visible text.
//
// Texts with blanks carry {1}, {2}, ... for the values fill() puts in.
//
// The dialog speaks one language, chosen once as it starts (set_language()) before any window
// is made; a text reads as its wording in that language wherever a string is wanted.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kolvar_version.h"

namespace kolvar::core {

enum class Language { kChinese, kEnglish };

// The language the dialog speaks; Chinese until set_language() is called.
Language language();
void set_language(Language language);

// The language a user interface language name asks for ("en_GB", "en-US", "zh_CN",
// "C", ...): English for an English name, Chinese for anything else.
Language language_from_name(std::string_view name);

}  // namespace kolvar::core

namespace kolvar::core::text {

// One text in both languages; a text without either wording does not compile.
struct Text {
    consteval Text(std::string_view zh, std::string_view en) : chinese(zh), english(en) {
        if (zh.empty() || en.empty()) {
            throw "a text needs its Chinese and its English wording";
        }
    }
    std::string_view chinese;
    std::string_view english;
    std::string_view in(Language l) const { return l == Language::kEnglish ? english : chinese; }
    // The wording in the dialog's language.
    operator std::string_view() const { return in(language()); }
    std::string str() const { return std::string(in(language())); }
};

// The main window and its controls.
inline constexpr Text kWindowCaption{"Kolvar", "Kolvar"};
inline constexpr Text kConvertButton{"转换", "Convert"};
inline constexpr Text kSourcePrompt{"请选择Tarvo花样", "Choose a Tarvo program"};
inline constexpr Text kBrowseButton{"浏览", "Browse"};
inline constexpr Text kOtherGroup{"其他", "Other"};
inline constexpr Text kElasticToMachine{"橡筋方式留给机器处理", "Elastic by the machine"};
inline constexpr Text kSingleSystem{"单系统", "Single system"};
inline constexpr Text kPressLineGroup{"起底压线方式", "Cast-on press line"};
inline constexpr Text kReplacePressLine{"替换起底压线模式", "Replace the press line"};
inline constexpr Text kKeepPressLine{"保留起底压线模式", "Keep the press line"};
inline constexpr Text kNoBoard{"无起底板", "No cast-on board"};

// The window menu and the About box.
inline constexpr Text kMinimiseEntry{"最小化(&N)", "Mi&nimise"};
inline constexpr Text kCloseEntry{"关闭(&C)", "&Close"};
inline constexpr Text kAboutEntry{"About Kolvar(&A)...", "&About Kolvar..."};
inline constexpr Text kAboutCaption{"关于 Kolvar", "About Kolvar"};
inline constexpr Text kAboutVersion{"Kolvar " KOLVAR_VERSION "版",
                                    "Kolvar version " KOLVAR_VERSION};
inline constexpr Text kAboutOwnership{"版权所有 (C) Kolvar 开发组，保留所有权利。",
                                      "Copyright (C) the Kolvar developers. All rights reserved."};
inline constexpr Text kOk{"确定", "OK"};

// The file chooser: its two filters, one per line of the filter box.
inline constexpr Text kTarvoFilterName{"Tarvo 花样", "Tarvo programs"};
inline constexpr Text kTarvoFilterPattern{"*.000", "*.000"};
inline constexpr Text kAllFilesFilterName{"所有文件", "All files"};
inline constexpr Text kAllFilesFilterPattern{"*", "*"};

// Result boxes. The first line of a result is always the success or the failure text.
inline constexpr Text kSuccessCaption{"成功", "Success"};
inline constexpr Text kSuccess{"转换成功", "Converted"};
inline constexpr Text kFailureCaption{"失败", "Failure"};
inline constexpr Text kFailure{"转换失败", "Not converted"};
inline constexpr Text kOutputFiles{"已生成 {1} 和 {2}", "Wrote {1} and {2}"};
inline constexpr Text kWarningCount{"有 {1} 条警告：", "{1} warnings:"};
inline constexpr Text kListedItem{"· {1}", "· {1}"};

// The status line and the file list.
inline constexpr Text kConverting{"正在转换 {1}（第 {2} 个，共 {3} 个）……",
                                  "Converting {1} ({2} of {3})..."};
inline constexpr Text kFilesListed{"已选择 {1} 个文件", "{1} files chosen"};

// The summary of a batch.
inline constexpr Text kBatchCaption{"批量转换", "Batch conversion"};
inline constexpr Text kBatchCounts{
    "共 {1} 个文件：成功 {2} 个（其中 {3} 个有警告），失败 {4} 个",
    "{1} files: {2} converted ({3} with warnings), {4} not converted"};
inline constexpr Text kBatchConverted{"{1}：转换成功", "{1}: converted"};
inline constexpr Text kBatchConvertedWithWarnings{"{1}：转换成功，有 {2} 条警告",
                                                  "{1}: converted with {2} warnings"};
inline constexpr Text kBatchFailed{"{1}：转换失败：{2}", "{1}: not converted: {2}"};
inline constexpr Text kBatchMore{"……另有 {1} 个文件，见详细信息",
                                 "... and {1} more files, see the details"};
inline constexpr Text kBatchDetailsHeading{"== {1} ==", "== {1} =="};

// The preview of a new pair: its chart and the pair check's verdict.
inline constexpr Text kPreviewButton{"预览", "Preview"};
inline constexpr Text kPreviewCaption{"预览：{1}", "Preview: {1}"};
inline constexpr Text kZoomIn{"放大", "Zoom in"};
inline constexpr Text kZoomOut{"缩小", "Zoom out"};
inline constexpr Text kPairInconsistentNote{"检查发现新文件有 {1} 处不一致，请先预览再上机。",
                                            "The check finds {1} inconsistencies in the new pair: "
                                            "look at the preview before knitting."};
inline constexpr Text kCheckHeading{"检查 {1} 和 {2}：", "Check of {1} and {2}:"};
inline constexpr Text kConsistent{"一致", "Consistent"};
inline constexpr Text kInconsistent{"不一致，{1} 处：", "Inconsistent, {1} findings:"};
inline constexpr Text kFindingAtRow{"第 {1} 行：{2}", "row {1}: {2}"};
inline constexpr Text kFindingOfFile{"整个文件：{1}", "the files as a whole: {1}"};
inline constexpr Text kPairUnreadable{"无法检查这对文件：{1}", "The pair cannot be checked: {1}"};
inline constexpr Text kLegendHeading{"图例", "Legend"};

// The pair check's findings, by what they say.
inline constexpr Text kTwoSystemLayout{"双系统", "two-system"};
inline constexpr Text kSingleSystemLayout{"单系统", "single-system"};
inline constexpr Text kFindingLayoutMismatch{
    "布局不一致：控制文件是{1}布局，花样文件是{2}布局",
    "layout mismatch: the control file is {1}, the pattern file {2}"};
inline constexpr Text kFindingPartialRecord{
    "控制文件有 {1} 字节，不是整数个 128 字节的记录（最后一个完整行之后还有 {2} 字节）",
    "the control file is {1} bytes, not a whole number of 128-byte records ({2} bytes after the "
    "last whole row)"};
inline constexpr Text kFindingNoRows{"控制文件中没有行", "the control file has no rows"};
inline constexpr Text kFindingBeyondPattern{
    "系统 {1} 的针床 {2} 读取花样行 {3}，超出了花样高度 {4}",
    "s{1} bed{2} reads pattern line {3}, beyond the pattern height {4}"};
inline constexpr Text kFindingBedBeyondPattern{
    "针床 {1} 读取花样行 {2}，超出了花样高度 {3}",
    "bed{1} reads pattern line {2}, beyond the pattern height {3}"};
inline constexpr Text kFindingLoopOutside{"循环 {1}..{2} ×{3} 指向文件之外（共 {4} 行）",
                                          "loop {1}..{2} x{3} points outside the file ({4} rows)"};
inline constexpr Text kFindingLoopEndsElsewhere{
    "循环 {1}..{2} ×{3} 以第 {2} 行为结束，却位于第 {4} 行",
    "loop {1}..{2} x{3} names row {2} as its end but sits in row {4}"};
inline constexpr Text kFindingLoopBackBeforeFirst{"回跳 {1} ×{2} 的循环开始于第一行之前",
                                                  "loop back {1} x{2} starts before the first row"};
inline constexpr Text kFindingCarrierNotIn{"纱嘴 {1} 在带入之前就被使用",
                                           "carrier {1} used before it is brought in"};
inline constexpr Text kFindingCarrierUsedAfterOut{
    "纱嘴 {1} 在第 {2} 行带出之后仍被使用", "carrier {1} used after it was taken out in row {2}"};
inline constexpr Text kFindingCarrierOutAgain{
    "纱嘴 {1} 又被带出，它在第 {2} 行已经带出",
    "carrier {1} taken out again, already out since row {2}"};
inline constexpr Text kFindingRows{"（第 {1} 行）", " (rows {1})"};

// The chart's legend.
inline constexpr Text kLegendRowOneAtBottom{"第 1 行在最下面", "row 1 at the bottom"};
inline constexpr Text kLegendRowOneAtTop{"第 1 行在最上面", "row 1 at the top"};
inline constexpr Text kLegendEachRowOneSystem{"每行：系统在两个针床上",
                                              "each row: the system on both beds"};
inline constexpr Text kLegendEachRowS1Lowest{"每行：s1 在最下，然后 s2",
                                             "each row: s1 lowest, then s2"};
inline constexpr Text kLegendEachRowS1OnTop{"每行：s1 在最上，然后 s2",
                                            "each row: s1 on top, then s2"};
inline constexpr Text kLegendRecordOneAtBottom{"第 1 条记录在最下面", "record 1 at the bottom"};
inline constexpr Text kLegendRecordOneAtTop{"第 1 条记录在最上面", "record 1 at the top"};
inline constexpr Text kLegendEachRecordOneSystem{"每条记录：系统在两个针床上",
                                                 "each record: the system on both beds"};
inline constexpr Text kLegendEachRecordS1Lowest{"每条记录：s1 在最下，然后 s2",
                                                "each record: s1 lowest, then s2"};
inline constexpr Text kLegendEachRecordS1OnTop{"每条记录：s1 在最上，然后 s2",
                                               "each record: s1 on top, then s2"};
inline constexpr Text kLegendAndS3{"以及 s3", "and s3"};
inline constexpr Text kLegendColours{"颜色：", "colours:"};
inline constexpr Text kLegendSelectionA{"选针 A", "selection A"};
inline constexpr Text kLegendSelectionB{"选针 B", "selection B"};
inline constexpr Text kLegendNotSelected{"未选针", "not selected"};
inline constexpr Text kLegendCastOnRows{"起底行", "cast-on rows"};
inline constexpr Text kLegendCarriers{"纱嘴（按编号）：", "carriers, by number:"};
inline constexpr Text kLegendKnits{"编织", "knits"};
inline constexpr Text kLegendBroughtIn{"带入", "brought in"};
inline constexpr Text kLegendTakenOut{"带出", "taken out"};
inline constexpr Text kLegendLoopTimes{"循环，×N 次", "loop, xN times"};

// An empty path.
inline constexpr Text kPathEmpty{
    "请在这里输入或用“浏览”选择一个 .000 花样文件。",
    "Type the path of a .000 program here, or choose one with Browse."};

// The language switch in the About box; it takes effect at the next start.
inline constexpr Text kLanguageLabel{"语言 (Language)：", "Language (语言):"};
inline constexpr Text kLanguageChinese{"中文", "中文 (Chinese)"};
inline constexpr Text kLanguageEnglish{"English (英语)", "English"};
inline constexpr Text kLanguageNextStart{"下次启动时生效。", "Takes effect at the next start."};

// Loading the conversion library.
inline constexpr Text kLibraryMissing{
    "无法加载转换库 {1}，不能转换。",
    "Cannot load the conversion library {1}: nothing can be converted."};

// Every text of the table, for the checks that each has both wordings.
inline constexpr const Text *kEveryText[] = {
    &kWindowCaption,
    &kConvertButton,
    &kSourcePrompt,
    &kBrowseButton,
    &kOtherGroup,
    &kElasticToMachine,
    &kSingleSystem,
    &kPressLineGroup,
    &kReplacePressLine,
    &kKeepPressLine,
    &kNoBoard,
    &kMinimiseEntry,
    &kCloseEntry,
    &kAboutEntry,
    &kAboutCaption,
    &kAboutVersion,
    &kAboutOwnership,
    &kOk,
    &kTarvoFilterName,
    &kTarvoFilterPattern,
    &kAllFilesFilterName,
    &kAllFilesFilterPattern,
    &kSuccessCaption,
    &kSuccess,
    &kFailureCaption,
    &kFailure,
    &kOutputFiles,
    &kWarningCount,
    &kListedItem,
    &kConverting,
    &kFilesListed,
    &kBatchCaption,
    &kBatchCounts,
    &kBatchConverted,
    &kBatchConvertedWithWarnings,
    &kBatchFailed,
    &kBatchMore,
    &kBatchDetailsHeading,
    &kPreviewButton,
    &kPreviewCaption,
    &kZoomIn,
    &kZoomOut,
    &kPairInconsistentNote,
    &kCheckHeading,
    &kConsistent,
    &kInconsistent,
    &kFindingAtRow,
    &kFindingOfFile,
    &kPairUnreadable,
    &kLegendHeading,
    &kTwoSystemLayout,
    &kSingleSystemLayout,
    &kFindingLayoutMismatch,
    &kFindingPartialRecord,
    &kFindingNoRows,
    &kFindingBeyondPattern,
    &kFindingBedBeyondPattern,
    &kFindingLoopOutside,
    &kFindingLoopEndsElsewhere,
    &kFindingLoopBackBeforeFirst,
    &kFindingCarrierNotIn,
    &kFindingCarrierUsedAfterOut,
    &kFindingCarrierOutAgain,
    &kFindingRows,
    &kLegendRowOneAtBottom,
    &kLegendRowOneAtTop,
    &kLegendEachRowOneSystem,
    &kLegendEachRowS1Lowest,
    &kLegendEachRowS1OnTop,
    &kLegendRecordOneAtBottom,
    &kLegendRecordOneAtTop,
    &kLegendEachRecordOneSystem,
    &kLegendEachRecordS1Lowest,
    &kLegendEachRecordS1OnTop,
    &kLegendAndS3,
    &kLegendColours,
    &kLegendSelectionA,
    &kLegendSelectionB,
    &kLegendNotSelected,
    &kLegendCastOnRows,
    &kLegendCarriers,
    &kLegendKnits,
    &kLegendBroughtIn,
    &kLegendTakenOut,
    &kLegendLoopTimes,
    &kPathEmpty,
    &kLanguageLabel,
    &kLanguageChinese,
    &kLanguageEnglish,
    &kLanguageNextStart,
    &kLibraryMissing,
};

// Puts values[0] where {1} stands, values[1] where {2} stands, and so on. A blank without a
// value stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);
std::string fill(std::string_view pattern, const std::vector<std::string> &values);

}  // namespace kolvar::core::text
