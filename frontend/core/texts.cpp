/*
 * Holds the dialog's language and fills values into text patterns. The language is one
 * process-wide value that Text reads at each conversion to a string, so a string already made
 * keeps its old wording. Both fill() overloads hand views of their values to fill_in(), which
 * builds a new string.
 */
#include "texts.h"

#include <atomic>
#include <cctype>
#include <span>

namespace kolvar::core {

namespace {
// Set once as the dialog starts, before its first window; read by every text.
std::atomic<Language> g_language{Language::kChinese};
}  // namespace

Language language() {
    // Relaxed order is enough because no other data is published through this value.
    return g_language.load(std::memory_order_relaxed);
}

void set_language(Language language) {
    g_language.store(language, std::memory_order_relaxed);
}

Language language_from_name(std::string_view name) {
    // The third character must end the language part: "en" and "EN-us" are English, "eng" is not.
    const bool english = name.size() >= 2 &&
                         std::tolower(static_cast<unsigned char>(name[0])) == 'e' &&
                         std::tolower(static_cast<unsigned char>(name[1])) == 'n' &&
                         (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.');
    return english ? Language::kEnglish : Language::kChinese;
}

}  // namespace kolvar::core

namespace kolvar::core::text {

namespace {

// One pass over the pattern: inserted values are not scanned again, so a file name containing
// "{2}" comes through unchanged.
std::string fill_in(std::string_view pattern, std::span<const std::string_view> v) {
    std::string out;
    out.reserve(pattern.size());
    size_t i = 0;
    while (i < pattern.size()) {
        // A blank is "{" one or more digits "}".
        if (pattern[i] == '{') {
            size_t j = i + 1;
            size_t index = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
                index = index * 10 + static_cast<size_t>(pattern[j] - '0');
                ++j;
            }
            if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && index >= 1 &&
                index <= v.size()) {
                out += v[index - 1];
                i = j + 1;
                continue;
            }
        }
        // A "{" that opens no valid blank, as in "{0}" or "{x}", is copied like any other
        // character.
        out += pattern[i];
        ++i;
    }
    return out;
}

}  // namespace

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return fill_in(pattern, std::span(values.begin(), values.size()));
}

std::string fill(std::string_view pattern, const std::vector<std::string> &values) {
    const std::vector<std::string_view> views(values.begin(), values.end());
    return fill_in(pattern, views);
}

}  // namespace kolvar::core::text
