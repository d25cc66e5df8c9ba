// kolvar-convert's own file work: checking a source before it is converted, telling two names
// of one file apart, making the output folder and copying a source into it. Every call the tool
// makes to the operating system's file layer is in batch_files.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace kolvar::convert {

// Which file a name leads to: two names with the same identity are one file (a second name,
// a hard link, a symbolic link to it).
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId &) const = default;
    auto operator<=>(const FileId &) const = default;
};

// Checks that `path` is a regular file the tool can open, without blocking on a FIFO or a
// device. Returns the reason when it is not ("cannot open P: <os>", "P is not a regular file"),
// empty when it is; `id` then says which file it is.
std::string check_source(const std::string &path, FileId *id);

// Makes the output folder and its parents when missing. Returns the reason when it cannot
// ("cannot create the folder D: <os>", "D is not a folder"), empty when the folder is there.
std::string make_folder(const std::string &dir);

// Puts a copy of `source` at `target` in the output folder, so that converting `target` leaves
// the outputs there. The copy is written to a new temporary file beside `target` (created
// exclusively, never through a link) and then given its name, which must still be free: a file
// already at `target` is never replaced. A regular file there that is the source itself or holds
// the same bytes is used as it is. Returns the reason when there is no copy to convert
// ("T is a symbolic link", "T exists and is a different file", "cannot write T: <os>", ...),
// empty when `target` holds the source's bytes.
std::string place_copy(const std::string &source, const std::string &target);

}  // namespace kolvar::convert
