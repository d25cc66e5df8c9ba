// What the file layer does the same on every platform: the names of the outputs and of their
// publish record, the unguessable part of a temporary's name, and the whole-file read built on
// the source read.
#include <chrono>
#include <random>

#include "files/file_io.h"

namespace tarvo {

namespace {

size_t name_start(const std::string &path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string output_path(const std::string &working_path, const char *extension) {
    // Only a '.' in the file name counts: on Windows a backslash separates folders as well.
    const size_t start = name_start(working_path);
    std::string path = working_path;
#ifdef _WIN32
    // Windows drops the dots and spaces that end a name when it opens a file ("a.000." opens
    // "a.000"), so the outputs are named from the name it opened.
    while (path.size() > start && (path.back() == '.' || path.back() == ' '))
        path.pop_back();
#endif
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot >= start)
        path.resize(dot);
    return path + "." + extension;
}

std::string folder_of(const std::string &path) {
    const size_t start = name_start(path);
    if (start == 0)
        return ".";
    if (start == 1)
        return path.substr(0, 1);  // a file in the root folder
    return path.substr(0, start - 1);
}

std::string name_of(const std::string &path) {
    return path.substr(name_start(path));
}

namespace {

// FNV-1a over the bytes of a name: short names for a long one.
uint64_t digest_of(const std::string &s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex16(uint64_t v) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        s[static_cast<size_t>(i)] = kDigits[v & 15];
    return s;
}

}  // namespace

std::string publish_record_path(const std::string &control_path, bool short_form) {
    const std::string name = name_of(control_path);
    const std::string folder = control_path.substr(0, control_path.size() - name.size());
    const std::string long_name = name + ".publishing";
    if (!short_form && long_name.size() <= kNameMax)
        return folder + long_name;
    return folder + ".kolvar-" + hex16(digest_of(name)) + ".publishing";
}

std::string unguessable_token() {
    uint64_t v = 0;
    try {
        std::random_device device;
        v = (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
    }
    // Should the system give no randomness, the time and an address still differ between runs.
    v ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
         0x9e3779b97f4a7c15ull;
    v ^= reinterpret_cast<uintptr_t>(&v);
    return hex16(v);
}

// Reads the whole file through the source read: the same checks on every platform.
std::optional<Bytes> read_file(const std::string &path) {
    SourceRead r = read_source(path, INT32_MAX);
    if (r.status != SourceReadStatus::kOk)
        return std::nullopt;
    return std::move(r.data);
}

namespace {

wchar_t fold(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

bool name_matches(std::wstring_view name, std::wstring_view pattern) {
    // Greedy with one step back: after a '*' fails further on, it takes one more character.
    size_t n = 0, p = 0;
    size_t star = std::wstring_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || fold(pattern[p]) == fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            star_n = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

}  // namespace tarvo
