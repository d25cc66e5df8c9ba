// What the file layer does the same on every platform: the names of the outputs and of their
// temporaries, and the whole-file read built on the source read.
#include <cctype>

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

bool all_digits(const std::string &s, size_t from, size_t to) {
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

}  // namespace

std::string output_path(const std::string &working_path, const char *extension) {
    // Only a '.' in the file name counts: on Windows a backslash separates folders as well.
    const size_t start = name_start(working_path);
    size_t dot = working_path.find_last_of('.');
    std::string base =
        (dot != std::string::npos && dot >= start) ? working_path.substr(0, dot) : working_path;
    return base + "." + extension;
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

// "<output name><kind><digits>-<digits>"
bool is_named(const std::string &output_path, const std::string &name, const char *kind) {
    const std::string prefix = name_of(output_path) + kind;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t dash = name.find('-', prefix.size());
    return dash != std::string::npos && all_digits(name, prefix.size(), dash) &&
           all_digits(name, dash + 1, name.size());
}

constexpr char kNewKind[] = ".tmp-";
constexpr char kKeptKind[] = ".old-";

}  // namespace

bool is_temporary_of(const std::string &output_path, const std::string &name) {
    return is_named(output_path, name, kNewKind) || is_kept_of(output_path, name);
}

bool is_kept_of(const std::string &output_path, const std::string &name) {
    return is_named(output_path, name, kKeptKind);
}

std::string kept_path_for(const std::string &temporary_path) {
    std::string kept = temporary_path;
    const size_t at = kept.rfind(kNewKind);
    if (at != std::string::npos)
        kept.replace(at, sizeof kNewKind - 1, kKeptKind);
    return kept;
}

// Reads the whole file through the source read: the same checks on every platform.
std::optional<Bytes> read_file(const std::string &path) {
    SourceRead r = read_source(path, INT32_MAX);
    if (r.status != SourceReadStatus::kOk)
        return std::nullopt;
    return std::move(r.data);
}

}  // namespace tarvo
