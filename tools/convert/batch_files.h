// kolvar-convert's own file work: checking a source before it is converted, telling two names
// of one file apart, making the output folder and copying a source into it, with the tool's
// reasons for refusing. The files themselves are the library's file layer's (files/file_io.h).
#pragma once

#include <string>

#include "files/file_io.h"

namespace kolvar::convert {

using tarvo::FileId;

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
