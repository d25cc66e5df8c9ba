/*
 * Reads and writes whole files as binary images, derives output names and compares file identity.
 * Failures come back as an empty optional or false, without a message, so reporting is left to the
 * caller.
 */
#include "driver/file_io.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

namespace tarvo {

std::optional<Bytes> read_file(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::optional<Bytes> result;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        // A size above INT32_MAX counts as a failed read.
        if (size >= 0 && size <= INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
            Bytes data(static_cast<size_t>(size), 0);
            // An empty file gives an empty image, not a failure; a short read gives nothing.
            if (data.empty() || std::fread(data.data(), 1, data.size(), f) == data.size())
                result = std::move(data);
        }
    }
    std::fclose(f);
    return result;
}

bool create_file(const std::string &path, std::span<const uint8_t> image) {
    FILE *f = std::fopen(path.c_str(), "wb+");
    if (!f)
        return false;
    bool ok = image.empty() || std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose writes out buffered bytes and can fail itself, so it runs first and its result
    // counts.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool write_in_place(const std::string &path, std::span<const uint8_t> image) {
    FILE *f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    bool ok = image.empty() || std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

std::string output_path(const std::string &working_path, const char *extension) {
    size_t slash = working_path.find_last_of('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = working_path.find_last_of('.');
    // With "a.b/x" the last dot lies before the name, so "con" gives "a.b/x.con"; "a/x.y.z" gives
    // "a/x.y.con".
    std::string base = (dot != std::string::npos && dot >= name_start) ? working_path.substr(0, dot)
                                                                       : working_path;
    return base + "." + extension;
}

bool same_file(const std::string &a, const std::string &b) {
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    // An output that does not exist yet cannot be the source, so a failed stat means different
    // files.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tarvo
