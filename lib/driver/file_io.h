// The file layer: every stage reads and writes its files through these, as raw bytes.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "driver/bytes.h"

namespace tarvo {

// Reads the whole file with one read; nothing when it cannot be opened or read.
std::optional<Bytes> read_file(const std::string &path);

// Creates (or truncates) the file, as mode "wb+" does, and writes the image into it.
bool create_file(const std::string &path, std::span<const uint8_t> image);

// Opens an existing file for update and writes the image from its start, without shortening
// it: bytes beyond the end of the image stay as they were.
bool write_in_place(const std::string &path, std::span<const uint8_t> image);

// The name of an output file: the working path with the extension of its last component
// (the part after its last '.') replaced by `extension`, or `.extension` appended when the
// file name has no '.'. A '.' in a directory name never counts.
std::string output_path(const std::string &working_path, const char *extension);
inline std::string control_path(const std::string &working_path) {
    return output_path(working_path, "con");
}
inline std::string pattern_path(const std::string &working_path) {
    return output_path(working_path, "dat");
}

// True when both paths name the same existing file (same device and inode) or are equal.
bool same_file(const std::string &a, const std::string &b);

}  // namespace tarvo
