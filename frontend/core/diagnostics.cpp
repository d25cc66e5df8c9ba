#include "diagnostics.h"

#include <array>

#include "texts.h"

namespace kolvar::core {

Diagnostics read_diagnostics(std::string_view printed) {
    Diagnostics d;
    while (!printed.empty()) {
        const size_t end = printed.find('\n');
        std::string_view line = printed.substr(0, end);
        printed = end == std::string_view::npos ? std::string_view() : printed.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with(kErrorPrefix)) {
            if (!d.error) {
                d.error = std::string(line.substr(kErrorPrefix.size()));
            }
        } else if (line.starts_with(kWarningPrefix)) {
            d.warnings.emplace_back(line.substr(kWarningPrefix.size()));
        }
        d.lines.emplace_back(line);
    }
    return d;
}

namespace {

// One reason shape. In `english`, "{}" stands for a value taken over as it is (a file name, a
// number) and "{os}" for an operating-system error text, translated by kSystemTexts. In
// `chinese`, {1}, {2}, ... are those values in the order they appear in `english`.
struct Shape {
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array kShapes{
    // Why a conversion failed.
    Shape{"no source file given", "没有给出花样文件"},
    Shape{"cannot open {}: {os}", "无法打开 {1}：{2}"},
    Shape{"{} is not a regular file", "{1} 不是普通文件（是文件夹或设备）"},
    Shape{"{} is empty", "{1} 是空文件"},
    Shape{"{} is too large: {} bytes, at most {} bytes", "{1} 太大：{2} 字节，最多 {3} 字节"},
    Shape{"cannot read {}: {os}", "无法读取 {1}：{2}"},
    Shape{"{} changed while it was read", "{1} 在读取时被改动了"},
    Shape{"no knitting rows found in {}", "{1} 中没有编织行，不是Tarvo花样"},
    Shape{"output file {} is the source file", "输出文件 {1} 就是花样文件本身"},
    Shape{"cannot lock {}: {os}", "无法锁定 {1}：{2}"},
    Shape{"cannot create {}: {os}", "无法创建 {1}：{2}"},
    Shape{"cannot write {}: {os}", "无法写入 {1}：{2}"},
    Shape{"cannot replace {}: {os}", "无法替换 {1}：{2}"},
    Shape{"carrier blocks of different record sizes", "纱嘴块的记录长度不一致"},
    Shape{"pattern too large: width {}, height {} (at most 32767 each)",
          "花样太大：宽 {1}，高 {2}（宽和高都不能超过 32767）"},
    Shape{"control file {} holds fewer than two rows", "控制文件 {1} 不足两行"},
    Shape{"pattern file {} is damaged", "花样文件 {1} 已损坏"},
    Shape{"too many single-system records: more than 65535", "单系统记录太多：超过 65535 条"},
    Shape{"single-system pattern too high: more than 32767 rows", "单系统花样太高：超过 32767 行"},
    Shape{"out of memory", "内存不足"},
    Shape{"{} holds fewer than two knitting rows", "{1} 中的编织行不足两行"},
    Shape{"a row of {} calls module {}, which the source does not hold",
          "{1} 中有一行调用了模块 {2}，但花样文件里没有这个模块"},
    Shape{"pattern file {} holds no pixels: width {}, height {}",
          "花样文件 {1} 没有像素：宽 {2}，高 {3}"},
    Shape{"pattern file {} is empty: width {}, height {}, nothing to cast on",
          "花样文件 {1} 是空的：宽 {2}，高 {3}，无法起底"},
    // What looked damaged or unusual in a program that still converted.
    Shape{"module header runs off the end of the source", "模块头超出了花样文件的末尾"},
    Shape{"module row runs off the end of the source", "模块行超出了花样文件的末尾"},
    Shape{"carrier record runs off the end of the source", "纱嘴记录超出了花样文件的末尾"},
    Shape{"module {} passed over: at most 31 modules", "跳过了模块 {1}：最多 31 个模块"},
    Shape{"loop end at control row {}: loop-back distance {} names no earlier main row, loop "
          "not linked",
          "控制行 {1} 的循环结束：回跳距离 {2} 之前没有对应的主行，循环未连接"},
    Shape{"the last row is cut off by the end of the source at byte {}",
          "最后一行在花样文件第 {1} 字节处被截断"},
    Shape{"the pattern block has no end marker", "花样块没有结束标记"},
    Shape{"{} holds no pattern block", "{1} 中没有花样块"},
    Shape{"cannot flush the folder {}: {os}", "无法把文件夹 {1} 写入磁盘：{2}"},
    Shape{"the parameter block runs off the end of the source", "参数块超出了花样文件的末尾"},
    Shape{"loop end at control row {}: no start row found, loop not linked",
          "控制行 {1} 的循环结束：找不到起始行，循环未连接"},
};

struct SystemText {
    std::string_view english;
    std::string_view chinese;
};

// The operating-system error texts a reason may end with.
constexpr std::array kSystemTexts{
    SystemText{"No such file or directory", "文件或文件夹不存在"},
    SystemText{"Permission denied", "没有访问权限"},
    SystemText{"No space left on device", "磁盘已满"},
    SystemText{"Read-only file system", "文件系统是只读的"},
    SystemText{"Is a directory", "这是一个文件夹"},
    SystemText{"Not a directory", "路径中有一段不是文件夹"},
    SystemText{"File name too long", "文件名太长"},
    SystemText{"Too many open files", "打开的文件太多"},
    SystemText{"Disk quota exceeded", "超出磁盘配额"},
    SystemText{"Input/output error", "读写设备出错"},
    SystemText{"Resource temporarily unavailable", "文件正被别的程序使用"},
    SystemText{"Device or resource busy", "设备或文件正忙"},
    SystemText{"Operation not permitted", "不允许这样操作"},
    SystemText{"Invalid argument", "参数无效"},
};

std::string translate_system_text(std::string_view english) {
    for (const SystemText &t : kSystemTexts) {
        if (t.english == english) {
            return std::string(t.chinese);
        }
    }
    return std::string(english);
}

// Matches `reason` against `shape` whole. A value runs up to the last place where the literal
// text after it occurs, so file names that themselves hold ": " or " is " stay whole.
bool match(std::string_view shape, std::string_view reason, std::vector<std::string> &values) {
    values.clear();
    while (!shape.empty()) {
        const size_t blank = shape.find('{');
        if (blank != 0) {
            const std::string_view literal = shape.substr(0, blank);
            if (!reason.starts_with(literal)) {
                return false;
            }
            reason.remove_prefix(literal.size());
            shape.remove_prefix(literal.size());
            continue;
        }
        const size_t close = shape.find('}');
        const bool system_text = shape.substr(0, close + 1) == "{os}";
        shape.remove_prefix(close + 1);
        const std::string_view next = shape.substr(0, shape.find('{'));
        size_t end = reason.size();
        if (!next.empty()) {
            end = reason.rfind(next);
            if (end == std::string_view::npos) {
                return false;
            }
        }
        if (end == 0) {
            return false;  // every value holds something
        }
        const std::string_view value = reason.substr(0, end);
        values.push_back(system_text ? translate_system_text(value) : std::string(value));
        reason.remove_prefix(end);
    }
    return reason.empty();
}

}  // namespace

std::string translate(std::string_view reason) {
    std::vector<std::string> values;
    for (const Shape &s : kShapes) {
        if (match(s.english, reason, values)) {
            return text::fill(s.chinese, values);
        }
    }
    return std::string(reason);
}

std::string failure_reason(const Diagnostics &diagnostics) {
    if (diagnostics.error) {
        return translate(*diagnostics.error);
    }
    for (auto line = diagnostics.lines.rbegin(); line != diagnostics.lines.rend(); ++line) {
        if (line->find_first_not_of(" \t") != std::string::npos) {
            return *line;
        }
    }
    return {};
}

std::string details_text(const Diagnostics &diagnostics) {
    std::string out;
    for (const std::string &line : diagnostics.lines) {
        out += line;
        out += '\n';
    }
    const size_t first = out.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = out.find_last_not_of(" \t\n");
    return out.substr(first, last - first + 1);
}

}  // namespace kolvar::core
