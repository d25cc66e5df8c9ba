#include "path_cleaning.h"

#include <array>

namespace kolvar::core {

namespace {

// White space at the ends of a pasted path: ASCII blanks and line ends, the no-break space
// and the ideographic space that Chinese input methods type.
constexpr std::array<std::string_view, 8> kSpaces{" ",  "\t", "\n",       "\r",
                                                  "\v", "\f", "\xC2\xA0", "\xE3\x80\x80"};

// Passes repeat until one removes nothing, because blanks can be mixed: in " \t x" the first pass
// takes the space and the tab, and the second takes the remaining space. Multi-byte blanks are
// compared whole, so no other UTF-8 character is cut apart.
std::string_view trim(std::string_view s) {
    bool trimmed = true;
    while (trimmed && !s.empty()) {
        trimmed = false;
        for (std::string_view space : kSpaces) {
            if (s.starts_with(space)) {
                s.remove_prefix(space.size());
                trimmed = true;
            }
            if (s.ends_with(space)) {
                s.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return s;
}

struct QuotePair {
    std::string_view open, close;
};
constexpr std::array kQuotes{
    QuotePair{"\"", "\""}, QuotePair{"'", "'"}, QuotePair{"\xE2\x80\x9C", "\xE2\x80\x9D"},  // “ ”
    QuotePair{"\xE2\x80\x98", "\xE2\x80\x99"},  // ‘ ’
};

// Removes one matching pair at most. The size test stops a lone quote character from counting as
// both the opening and the closing one, which would make the length below wrap around.
std::string_view unquote(std::string_view s) {
    for (const QuotePair &q : kQuotes) {
        if (s.size() >= q.open.size() + q.close.size() && s.starts_with(q.open) &&
            s.ends_with(q.close)) {
            return s.substr(q.open.size(), s.size() - q.open.size() - q.close.size());
        }
    }
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%41" gives "A"; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]);
            const int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits, so decoded text is not decoded again: "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Only s is lowered, and only its ASCII letters, so the prefix must be given in lower case.
bool starts_with_no_case(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool is_drive_letter_path(std::string_view s) {
    // "/C:/..." or "/C:" as a file address writes a Windows drive.
    return s.size() >= 3 && s[0] == '/' &&
           ((s[1] >= 'A' && s[1] <= 'Z') || (s[1] >= 'a' && s[1] <= 'z')) && s[2] == ':' &&
           (s.size() == 3 || s[3] == '/' || s[3] == '\\');
}

}  // namespace

std::string clean_path(std::string_view typed) {
    // The second trim removes blanks that stood inside the quotes.
    std::string_view s = trim(unquote(trim(typed)));
    constexpr std::string_view kScheme = "file://";
    if (!starts_with_no_case(s, kScheme)) {
        return std::string(s);
    }
    std::string_view rest = s.substr(kScheme.size());
    constexpr std::string_view kLocalHost = "localhost/";
    if (starts_with_no_case(rest, kLocalHost)) {
        rest.remove_prefix(kLocalHost.size() - 1);
    }
    std::string path = percent_decode(rest);
    if (path.empty()) {
        return {};
    }
    if (path[0] != '/') {
        return "//" + path;  // a file on another host: its network path
    }
    if (is_drive_letter_path(path)) {
        path.erase(0, 1);
    }
    return path;
}

}  // namespace kolvar::core
