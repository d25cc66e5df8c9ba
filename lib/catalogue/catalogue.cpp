/*
 * Writes catalogue lines from an entry and its arguments, and reads captured lines back into an
 * entry and its argument texts. Writing walks the format once and appends to the caller's string,
 * so several lines can gather in one buffer. Reading goes the other way: read_line() settles the
 * severity, read_text() tries the formats of that severity, and match() splits the text at the
 * format's fixed pieces. Nothing here changes shared state; both directions rely on the constant
 * kCatalogue.
 */
#include "catalogue/catalogue.h"

#include <charconv>
#include <cstring>

namespace tarvo {

namespace {

bool is_control(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

void append_number(std::string &out, const DiagArg &a, Blank blank) {
    // The longest value, the lowest 64-bit number in decimal, takes 20 characters, so to_chars()
    // has room and its error code needs no check.
    char digits[24];
    std::to_chars_result r{};
    if (blank == Blank::kHex) {
        // As the C library's "%x" writes an int: its 32 bits, unsigned.
        const uint64_t bits = a.kind() == DiagArg::Kind::kSigned
                                  ? static_cast<uint32_t>(a.signed_value())
                                  : a.unsigned_value();
        r = std::to_chars(digits, digits + sizeof digits, bits, 16);
    } else if (a.kind() == DiagArg::Kind::kSigned) {
        r = std::to_chars(digits, digits + sizeof digits, a.signed_value());
    } else {
        r = std::to_chars(digits, digits + sizeof digits, a.unsigned_value());
    }
    out.append(digits, static_cast<size_t>(r.ptr - digits));
}

// Reads the digits of a number blank at the start of `text`: their count, 0 when there are
// none.
size_t number_length(std::string_view text, Blank blank) {
    size_t n = 0;
    if (blank == Blank::kDecimal && !text.empty() && text[0] == '-')
        n = 1;
    const size_t first = n;
    while (n < text.size()) {
        const char ch = text[n];
        const bool digit =
            (ch >= '0' && ch <= '9') || (blank == Blank::kHex && ch >= 'a' && ch <= 'f');
        if (!digit)
            break;
        ++n;
    }
    // A lone "-" leaves n equal to first and counts as no number; "-12 rows" gives 3.
    return n == first ? 0 : n;
}

// Matches `text` whole against `format`; `fixed` gets the length of the format's fixed text.
bool match(std::string_view format, std::string_view text, std::vector<std::string> &args,
           size_t &fixed) {
    // After a false return args may hold the values of a partial match, so callers use it only on
    // true.
    args.clear();
    fixed = 0;
    while (!format.empty()) {
        size_t length = 0;
        const size_t open = format.find('{');
        std::optional<Blank> blank;
        if (open == 0)
            blank = blank_at(format, 0, length);
        if (!blank) {
            // Fixed text up to the next blank (a '{' that starts none is fixed text too).
            size_t end = open == 0 ? format.find('{', 1) : open;
            end = std::min(end, format.size());
            const std::string_view literal = format.substr(0, end);
            if (!text.starts_with(literal))
                return false;
            text.remove_prefix(literal.size());
            format.remove_prefix(literal.size());
            fixed += literal.size();
            continue;
        }
        format.remove_prefix(length);
        size_t end = 0;
        if (*blank == Blank::kDecimal || *blank == Blank::kHex) {
            end = number_length(text, *blank);
        } else {
            size_t next_open = format.find('{');
            const std::string_view next = format.substr(0, next_open);
            // The last occurrence is the only split tried. With "cannot open {name}: {os}", the
            // text "cannot open a: b: c" gives "a: b" and "c". A blank with no fixed text after it
            // takes all that is left.
            end = next.empty() ? text.size() : text.rfind(next);
            if (end == std::string_view::npos)
                return false;
        }
        if (end == 0)
            return false;  // every blank holds something
        args.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return text.empty();
}

}  // namespace

void escape_controls(std::string &out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        // Plain char may be signed; as unsigned char, a byte of 0x80 or above is not below 0x20,
        // so UTF-8 names pass unchanged.
        const auto b = static_cast<unsigned char>(ch);
        if (!is_control(b)) {
            out.push_back(ch);
        } else if (b == '\n') {
            out.append("\\n");
        } else if (b == '\t') {
            out.append("\\t");
        } else if (b == '\r') {
            out.append("\\r");
        } else {
            // Byte 0x1B becomes \x1b. The array has no terminating null, hence the explicit size.
            const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            out.append(escaped, sizeof escaped);
        }
    }
}

void render_line(std::string &out, const DiagEntry &e, std::span<const DiagArg> args) {
    // The format is walked once, from blank to blank, each told by its letter.
    const bool escape = e.severity == Severity::kError || e.severity == Severity::kWarning;
    if (escape)
        out.append(line_prefix(e.severity));
    const char *p = e.format.data();
    const char *const end = p + e.format.size();
    size_t next = 0;
    while (p < end) {
        const auto *open =
            static_cast<const char *>(std::memchr(p, '{', static_cast<size_t>(end - p)));
        if (!open) {
            out.append(p, static_cast<size_t>(end - p));
            break;
        }
        out.append(p, static_cast<size_t>(open - p));
        size_t length = 0;
        // Reading open[1] without a bounds check relies on the header's static_assert, which
        // covers only formats in kCatalogue.
        const Blank blank = blank_by_letter(open[1], length);
        p = open + length;
        // With too few arguments the remaining blanks come out empty and the fixed text is still
        // written.
        if (next >= args.size())
            continue;
        const DiagArg &a = args[next++];
        if (a.kind() != DiagArg::Kind::kText)
            append_number(out, a, blank);
        else if (escape)
            escape_controls(out, a.text());
        else
            out.append(a.text());
    }
    out.push_back('\n');
}

void render_trailing_number(std::string &out, std::string_view lead, int64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(lead);
    out.append(digits, static_cast<size_t>(r.ptr - digits));
    out.push_back('\n');
}

void render_line(std::string &out, const DiagLine &line) {
    // Each DiagArg only views a string of line.args, which outlives the call. All are texts, so
    // numbers must already be formatted.
    std::vector<DiagArg> args(line.args.begin(), line.args.end());
    render_line(out, entry(line.id), args);
}

const DiagEntry *read_text(std::string_view text, Severity severity,
                           std::vector<std::string> &args) {
    const DiagEntry *best = nullptr;
    size_t best_fixed = 0;
    std::vector<std::string> values;
    for (const DiagEntry &e : kCatalogue) {
        size_t fixed = 0;
        if (e.severity != severity || !match(e.format, text, values, fixed))
            continue;
        // A first match counts even with no fixed text, as for "{name}"; on a tie the earlier
        // entry stays. "cannot lock the outputs in X: held by another program" also fits
        // kCannotLock, but 52 fixed characters beat 14.
        if (!best || fixed > best_fixed) {
            best = &e;
            best_fixed = fixed;
            args = values;
        }
    }
    if (!best)
        args.clear();
    return best;
}

ReadLine read_line(std::string_view line) {
    ReadLine r;
    // A view into the caller's line, which must outlive the result; args holds copies.
    r.text = line;
    for (const Severity s : {Severity::kError, Severity::kWarning}) {
        if (line.starts_with(line_prefix(s))) {
            r.severity = s;
            r.text = line.substr(line_prefix(s).size());
            r.entry = read_text(r.text, s, r.args);
            return r;
        }
    }
    // Failure formats go before trace formats, because kWorkingPath's lone {name} fits any
    // non-empty text and would claim these lines too.
    r.entry = read_text(line, Severity::kFailure, r.args);
    if (r.entry) {
        r.severity = Severity::kFailure;
        return r;
    }
    r.entry = read_text(line, Severity::kTrace, r.args);
    return r;
}

std::vector<Blank> blanks_of(std::string_view format) {
    std::vector<Blank> kinds;
    for (size_t i = 0; i < format.size(); ++i) {
        size_t length = 0;
        if (format[i] != '{')
            continue;
        if (const std::optional<Blank> b = blank_at(format, i, length)) {
            kinds.push_back(*b);
            // The loop's own ++i adds the last step past the blank.
            i += length - 1;
        }
    }
    return kinds;
}

}  // namespace tarvo
