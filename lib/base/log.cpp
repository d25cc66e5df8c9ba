// The conversion's diagnostics: every line is appended to the record's log and, when the
// conversion echoes, printed on standard output as well.
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "base/conversion.h"

namespace tarvo {

namespace {

// Prints the log's text from `start` on when the conversion echoes its lines.
void echo_from(const Conversion &c, size_t start) {
    if (c.echo) {
        std::fputs(c.log.c_str() + start, stdout);
        std::fflush(stdout);
    }
}

void vsay(Conversion &c, const char *prefix, const char *fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    // Most lines fit the local buffer and are formatted once; a longer one (a long path) is
    // formatted again at its full length.
    char local[256];
    int n = std::vsnprintf(local, sizeof local, fmt, ap);
    if (n > 0) {
        const size_t start = c.log.size();
        c.log.append(prefix);
        const size_t text = c.log.size();
        if (static_cast<size_t>(n) < sizeof local) {
            c.log.append(local, static_cast<size_t>(n));
        } else {
            c.log.resize(text + static_cast<size_t>(n) + 1);
            std::vsnprintf(c.log.data() + text, static_cast<size_t>(n) + 1, fmt, again);
            c.log.pop_back();
        }
        echo_from(c, start);
    }
    va_end(again);
}

}  // namespace

void say(Conversion &c, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsay(c, "", fmt, ap);
    va_end(ap);
}

void say_number(Conversion &c, std::string_view label, long value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const size_t start = c.log.size();
    c.log.append(label);
    c.log.append(digits, static_cast<size_t>(end - digits));
    c.log.push_back('\n');
    echo_from(c, start);
}

void say_error(Conversion &c, const char *fmt, ...) {
    if (c.error_said)
        return;
    c.error_said = true;
    va_list ap;
    va_start(ap, fmt);
    vsay(c, "error: ", fmt, ap);
    va_end(ap);
}

void say_warning(Conversion &c, const char *fmt, ...) {
    ++c.warnings;
    va_list ap;
    va_start(ap, fmt);
    vsay(c, "warning: ", fmt, ap);
    va_end(ap);
}

}  // namespace tarvo
