/*
 * Splits the converter's output into lines, lets the catalogue's reader tell errors from warnings,
 * and words them for the operator. read_diagnostics fills the Diagnostics that failure_reason and
 * details_text read; failure_reason sends the error through translate, which looks the text up in
 * the catalogue and fills in the wording for the language set at that moment.
 */
#include "diagnostics.h"

#include <array>

#include "catalogue/catalogue.h"
#include "texts.h"

namespace kolvar::core {

Diagnostics read_diagnostics(std::string_view printed) {
    Diagnostics d;
    while (!printed.empty()) {
        const size_t end = printed.find('\n');
        std::string_view line = printed.substr(0, end);
        // At the last line find gives npos, so the line takes all that is left and the empty view
        // ends the loop. "a\n" therefore gives one line, "a\n\n" two.
        printed = end == std::string_view::npos ? std::string_view() : printed.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const tarvo::ReadLine read = tarvo::read_line(line);
        if (read.severity == tarvo::Severity::kError) {
            if (!d.error) {
                d.error = std::string(read.text);
            }
        } else if (read.severity == tarvo::Severity::kWarning) {
            d.warnings.emplace_back(read.text);
        }
        // Error and warning lines are kept here as well, with their prefix, so the details show
        // the output complete and in order.
        d.lines.emplace_back(line);
    }
    return d;
}

namespace {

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

// Matches the whole text exactly; one that is not in the table stays in English.
std::string translate_system_text(std::string_view english) {
    if (language() == Language::kEnglish) {
        return std::string(english);
    }
    for (const SystemText &t : kSystemTexts) {
        if (t.english == english) {
            return std::string(t.chinese);
        }
    }
    return std::string(english);
}

}  // namespace

// The text no longer carries its severity, so the error entries are tried first, then the
// warnings.
std::string translate(std::string_view reason) {
    std::vector<std::string> values;
    for (const tarvo::Severity s : {tarvo::Severity::kError, tarvo::Severity::kWarning}) {
        const tarvo::DiagEntry *e = tarvo::read_text(reason, s, values);
        const std::string_view wording =
            e ? (language() == Language::kEnglish ? e->english : e->chinese) : std::string_view();
        if (wording.empty()) {
            continue;
        }
        const std::vector<tarvo::Blank> blanks = tarvo::blanks_of(e->format);
        // Value i fills blank i; both bounds are checked in case the counts differ. Only system
        // texts are translated, so file names and numbers pass through unchanged.
        for (size_t i = 0; i < values.size() && i < blanks.size(); ++i) {
            if (blanks[i] == tarvo::Blank::kSystemText) {
                values[i] = translate_system_text(values[i]);
            }
        }
        return text::fill(wording, values);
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
    // The trim works on characters, not lines, so the first line also loses its indentation.
    const size_t first = out.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = out.find_last_not_of(" \t\n");
    return out.substr(first, last - first + 1);
}

}  // namespace kolvar::core
