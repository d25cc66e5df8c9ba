// The Windows form of the file layer's platform calls. Paths arrive as 8-bit strings in the
// process's code page, as every 8-bit Windows call takes them, and are widened for the wide
// calls. Only the file layer and its tests include this header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/bytes.h"

namespace tarvo::win32 {

// An open file; kNoFile when opening failed.
using FileHandle = void *;
inline const FileHandle kNoFile = nullptr;

// The path in UTF-16, converted from the process's code page; nothing when it is not valid
// text in that code page. A path of kLongPathFrom characters or more comes in its long form.
std::optional<std::wstring> widen(const std::string &path);

// Paths from this length on may be too long for the calls in their plain form (a folder's may
// be at most 248 characters, a file's 260).
inline constexpr size_t kLongPathFrom = 248;

// A long path in the "\\?\" form that the wide calls take up to 32,767 characters long: made
// full first, as Windows resolves a plain path; a shorter path as it is.
std::wstring long_form(const std::wstring &path);

// The system's reason for an error code, in the words the POSIX form uses where they match.
std::string error_text(unsigned long code);

// What names a file on Windows: the volume's serial number and the file's index on it.
struct FileIdentity {
    uint32_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> file_identity(const std::string &path, std::string *reason);
std::optional<FileIdentity> file_identity(FileHandle file, std::string *reason);

// Opens an existing file for reading; the file may be read, written and renamed by others
// while it is open.
FileHandle open_for_reading(const std::string &path, std::string *reason);

// True when the open file is a file on a disk: not a directory, pipe, console or device.
bool is_regular_file(FileHandle file, std::string *reason);
bool is_regular_file(const std::string &path, std::string *reason);

// Reads the whole open file from its start.
std::optional<Bytes> read_all(FileHandle file, std::string *reason);

// Creates a new file for writing; fails when anything, a link included, already has the name.
FileHandle create_exclusive(const std::string &path, std::string *reason);

bool write_all(FileHandle file, std::span<const uint8_t> bytes, std::string *reason);

// Pushes what was written through the system's caches to the disk.
bool flush(FileHandle file, std::string *reason);

bool close(FileHandle file, std::string *reason);

// Renames `from` to `to`, replacing a file already at `to`, and returns once it is on disk.
// While a file at `to` is held open elsewhere it waits, for about two seconds at most.
bool replace_file(const std::string &from, const std::string &to, std::string *reason);

bool remove_file(const std::string &path, std::string *reason);

// Takes the exclusive lock of a lock file, creating it when needed. With `wait` it waits for
// another holder to let go; without, it fails at once. Release with unlock().
FileHandle lock(const std::string &path, bool wait, std::string *reason);
void unlock(FileHandle lock_file);

}  // namespace tarvo::win32
