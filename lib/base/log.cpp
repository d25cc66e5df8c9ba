// The conversion's diagnostics: every line is appended to the record's log and, when the
// conversion echoes, printed on standard output as well.
#include <cstdio>

#include "base/conversion.h"

namespace tarvo {

namespace {

// Whether the line of `e` is printed: an error line only when it is the conversion's first.
// Counts the warning lines.
bool admit(Conversion &c, const DiagEntry &e) {
    if (e.severity == Severity::kError) {
        if (c.error_said)
            return false;
        c.error_said = true;
    } else if (e.severity == Severity::kWarning) {
        ++c.warnings;
    }
    return true;
}

void echo_from(const Conversion &c, size_t start) {
    if (c.echo) {
        std::fputs(c.log.c_str() + start, stdout);
        std::fflush(stdout);
    }
}

// The cause in the source, when the conversion knows one and it explains the failure `id`
// names: a pattern without pixels to cast on or knit, or a control file left too short.
const DiagLine *cause_of(const Conversion &c, Diag id) {
    if (!c.source_cause || c.error_said)
        return nullptr;
    switch (id) {
        case Diag::kPatternNoPixels:
        case Diag::kPatternEmptyForCastOn:
            return c.source_cause->explains_pattern ? &c.source_cause->line : nullptr;
        case Diag::kControlFewerThanTwoRows:
            return c.source_cause->explains_rows ? &c.source_cause->line : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

void say_line(Conversion &c, Diag id, std::initializer_list<DiagArg> args) {
    if (const DiagLine *cause = cause_of(c, id)) {
        const DiagLine line = *cause;
        say_line(c, line);
        return;
    }
    const DiagEntry &e = entry(id);
    if (!admit(c, e))
        return;
    const size_t start = c.log.size();
    render_line(c.log, e, std::span<const DiagArg>(args.begin(), args.size()));
    echo_from(c, start);
}

void say_line(Conversion &c, const DiagLine &line) {
    if (const DiagLine *cause = cause_of(c, line.id)) {
        const DiagLine copy = *cause;
        say_line(c, copy);
        return;
    }
    if (!admit(c, entry(line.id)))
        return;
    const size_t start = c.log.size();
    render_line(c.log, line);
    echo_from(c, start);
}

void say_trailing_number(Conversion &c, std::string_view lead, int64_t value) {
    const size_t start = c.log.size();
    render_trailing_number(c.log, lead, value);
    echo_from(c, start);
}

}  // namespace tarvo
