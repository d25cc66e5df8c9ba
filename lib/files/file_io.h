// The file layer: every call the library makes to the operating system's files goes through
// here, and this header names no platform type. lib/files/file_io_posix.cpp implements it;
// a conversion reads its source once and publishes its two outputs once, through these calls
// (lib/files/publish.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace tarvo {

// What reading the source found.
enum class SourceReadStatus {
    kOk,
    kCannotOpen,  // the reason is the operating system's
    kNotRegular,  // a folder, a FIFO, a device: never read, never waited on
    kTooLarge,    // larger than the limit given
    kCannotRead,  // the reason is the operating system's
    kChanged,     // the file changed size or was written to while it was read
};

struct SourceRead {
    SourceReadStatus status = SourceReadStatus::kOk;
    std::string reason;  // the operating system's error text, for kCannotOpen and kCannotRead
    uint64_t size = 0;   // the size the file had when it was opened
    Bytes data;          // the whole file, for kOk
};

// Opens the file without blocking on it (a FIFO with no writer, a device), checks on the
// opened file that it is a regular file of at most `max_size` bytes, reads it whole and checks
// that it did not change meanwhile.
SourceRead read_source(const std::string &path, uint64_t max_size);

// True when both paths name the same existing file (same device and inode) or are equal.
bool same_file(const std::string &a, const std::string &b);

// How long a conversion waits for another one publishing the same pair of outputs to let go of
// them before it fails: a publish holds them for the time it takes to write and flush two files.
inline constexpr int kOutputLockWaitMs = 5000;

// The record of a publish in progress, which is also the lock of its pair of outputs: a small
// file beside the outputs, named from the control file's name ("<control name>.publishing", or
// ".kolvar-<digest of the name>.publishing" where that name would be too long), opened by its
// name and never searched for. A publish takes it before it makes anything, writes into it the
// names of the files it is about to make, and removes it when it is done; one killed meanwhile
// leaves it, for the next conversion of the pair to settle. The record is made with mode 0600,
// so that no other user can open it and hold its lock against a conversion.
class PublishRecord {
  public:
    enum class Take {
        kTaken,   // the lock is held; contents() is what the record held (empty when new)
        kNone,    // no record stands and none was made (nothing to settle)
        kHeld,    // another conversion or program held it past the wait
        kFailed,  // the reason is the operating system's, or what stands there is no record
    };

    PublishRecord() = default;
    ~PublishRecord();
    PublishRecord(const PublishRecord &) = delete;
    PublishRecord &operator=(const PublishRecord &) = delete;

    // Opens the record of the pair whose control file is `control_path` and takes its lock.
    // With `create` an empty record is made when none stands; without, kNone when none stands.
    // With `wait` it waits up to kOutputLockWaitMs for a holder to let go, else not at all.
    Take take(const std::string &control_path, bool create, bool wait, std::string &reason);
    const Bytes &contents() const { return contents_; }
    const std::string &path() const { return path_; }
    // Replaces what the record holds; with flush_to_disk it is on the disk before this returns.
    bool rewrite(std::span<const uint8_t> bytes, bool flush_to_disk, std::string &reason);
    // Removes the record and lets go of the lock.
    void remove();
    // Lets go of the lock and leaves the record as it is, for a later conversion.
    void release();

  private:
    std::string path_;
    Bytes contents_;
    intptr_t handle_ = -1;
    intptr_t lock_ = -1;  // where the lock is not the record itself (a named mutex)
};

// The record's name for a control file: the long form, or the short one when `short_form`.
std::string publish_record_path(const std::string &control_path, bool short_form);

// Sixteen hex digits no user file name has by accident: a publish's temporaries carry them.
std::string unguessable_token();

// The longest file name, in bytes, that every file system the outputs may live on takes.
inline constexpr size_t kNameMax = 255;

// A new file beside an output, at a name the publish chose and wrote into its record first. It
// is created exclusively, never through a link, with the permissions of a new file (0666 less
// the umask), and removed again unless it replaced its output.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Writes the bytes (on the disk, with flush_to_disk) into a file in the output's folder that
    // has no name yet (Windows: one under a name of its own that the system removes when the
    // process ends before create()), before the publish takes its lock: a kill meanwhile leaves
    // nothing in the folder. create() then gives the written file its name. False, with nothing
    // kept, where the platform or file system makes no such files or the writing failed:
    // create() and write() then make and write the file by its name, and report what fails there.
    bool prepare(const std::string &output_path, std::span<const uint8_t> bytes,
                 bool flush_to_disk);
    // `too_long` is set when the file system refuses the name for its length. A prepared file
    // takes the name (a prepared file that cannot take it is given up, and a new one is made).
    bool create(const std::string &output_path, const std::string &path, bool &too_long,
                std::string &reason);
    // Writes the bytes and closes the file; with flush_to_disk they are on the disk first. A
    // prepared file that took its name holds them already.
    bool write(std::span<const uint8_t> bytes, bool flush_to_disk, std::string &reason);
    // Renames the written file over the output's name: whatever stood there (a file, a link)
    // is replaced as a name, never written through.
    bool replace_output(std::string &reason);
    // Closes and removes the file, unless it already replaced its output.
    void discard();
    // Closes the file and leaves it where it is, as a mark for the next conversion to settle.
    void leave();
    const std::string &path() const { return path_; }

  private:
    std::string output_path_;
    std::string path_;
    intptr_t handle_ = -1;
    intptr_t prepared_ = -1;     // the written file without a name, until create() names it
    std::string prepared_path_;  // where the platform gives it a name of its own meanwhile
    bool written_ = false;       // the file at path_ holds its bytes already
};

// Keeps the file now at an output's name open while the new one replaces it, so that the
// rename only swaps names and the old file's space is given back when the hold ends, after
// both renames: the moment between them stays as short as the platform allows. Where an open
// file cannot be renamed over, the hold must not keep the rename from replacing it (or does
// nothing).
class HeldOutput {
  public:
    explicit HeldOutput(const std::string &output_path);
    ~HeldOutput();
    HeldOutput(const HeldOutput &) = delete;
    HeldOutput &operator=(const HeldOutput &) = delete;

  private:
    intptr_t handle_ = -1;
};

// Gives the file at `from` a second name `to` in the same folder (a hard link: nothing is
// copied), so that it outlives a rename over `from`; a link at `from` is kept as the link, never
// followed. True with `kept` set when it made the name; true with `kept` false when nothing
// stands at `from`; false with the reason when the file system refuses (some have no hard
// links) or `to` exists.
bool keep_link(const std::string &from, const std::string &to, bool &kept, std::string &reason);

// True when anything (a file, a link, a folder) has the name.
bool name_taken(const std::string &path);

// Renames a file over another name in the same folder; false with the reason when it cannot.
bool rename_over(const std::string &from, const std::string &to, std::string &reason);

// Removes a file; true when it is gone (or was never there), else false with the reason.
bool remove_file(const std::string &path, std::string *reason = nullptr);

// False with the reason when a rename over each of `output_paths` cannot succeed: a folder at
// the name ("Is a directory"), and where the platform keeps read-only or open files from being
// renamed over, such a file (waiting, for about two seconds in all, for one held open).
bool outputs_replaceable(std::initializer_list<const std::string *> output_paths,
                         std::string &reason, std::string &refused);

// Makes the renames in the folder of `path` durable.
bool sync_folder_of(const std::string &path, std::string &reason);

// Whole-file helpers for the tools, the tests and the benchmarks (the conversion itself uses
// the calls above): reads a file whole; creates or truncates a file and writes it.
std::optional<Bytes> read_file(const std::string &path);
bool create_file(const std::string &path, std::span<const uint8_t> image);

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

// The folder part of a path ("." for a bare name) and its last component.
std::string folder_of(const std::string &path);
std::string name_of(const std::string &path);

// ---------------------------------------------------------------------------------------------
// Files a tool places itself: kolvar-convert tells the names of one file apart, makes its output
// folder and puts a copy of each source there. Each call gives the operating system's reason in
// the words the rest of the file layer uses, the same on every platform.

// Which file a name leads to: two names with the same identity are one file (a second name, a
// hard link, a symbolic link to it).
struct FileId {
    uint64_t device = 0;  // the device or volume
    uint64_t index = 0;   // the file on it
    bool operator==(const FileId &) const = default;
    auto operator<=>(const FileId &) const = default;
};

// What stands at a name, looked at without following a link there.
enum class NameHolds { kNothing, kFile, kLink, kOther };
// False with the reason when the name cannot be looked at.
bool look_at_name(const std::string &path, NameHolds &holds, std::string &reason);

// An existing regular file, open for reading. Opening never waits on the file (a FIFO, a
// device): such a file is refused, where the platform can tell before it is opened at all.
class ExistingFile {
  public:
    enum class Open {
        kOk,
        kCannotOpen,  // the reason is the operating system's
        kNotRegular,  // a folder, a FIFO, a device
        kCannotRead,  // it opened but cannot be looked at; the reason is the operating system's
    };
    ExistingFile() = default;
    ~ExistingFile();
    ExistingFile(const ExistingFile &) = delete;
    ExistingFile &operator=(const ExistingFile &) = delete;

    Open open(const std::string &path, std::string &reason);
    // Of the file opened.
    const FileId &id() const { return id_; }
    uint64_t size() const { return size_; }
    // Reads at most `into.size()` bytes: the count read, 0 at the end, -1 with the reason.
    int64_t read(std::span<uint8_t> into, std::string &reason);

  private:
    intptr_t handle_ = -1;
    FileId id_;
    uint64_t size_ = 0;
};

// A new file, open for writing. It is created only while nothing has its name, a link
// included, with the permissions of a new file; closing it never removes it.
class NewFile {
  public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // False with the reason when it cannot; `taken` then says whether something has the name.
    bool create(const std::string &path, bool &taken, std::string &reason);
    bool write(std::span<const uint8_t> bytes, std::string &reason);
    // Puts what was written on the disk.
    bool flush(std::string &reason);
    // Closes the file (true when it is not open): a write that failed late shows here.
    bool close(std::string &reason);

  private:
    intptr_t handle_ = -1;
};

// Gives the file at `from` the name `to`, in the same folder, only while nothing has that name,
// and drops its name `from`: a file already at `to` is never replaced. False with the reason
// when it cannot; `taken` then says whether something had the name.
bool rename_to_free_name(const std::string &from, const std::string &to, bool &taken,
                         std::string &reason);

// Makes a folder and its parents when they are missing.
enum class FolderMade {
    kOk,            // the folder is there
    kNotFolder,     // something else has the name (of the folder or of a parent)
    kCannotCreate,  // the reason is the operating system's
};
FolderMade make_folders(const std::string &dir, std::string &reason);

// The running program's process number, for names a person can match to the run that made them.
unsigned long process_id();

// ---------------------------------------------------------------------------------------------
// The tools' command lines and consoles.

// Whether a file name matches a pattern in which '*' stands for any run of characters, '?' for
// any one character, and every other character for itself, the letters A to Z without regard
// to case (as the file systems of Windows compare names).
bool name_matches(std::wstring_view name, std::wstring_view pattern);

// The file names a word of a tool's command line stands for. Where the shell expands '*' and
// '?' itself (POSIX), the word as it is. On Windows, where it does not, a word whose last
// component holds '*' or '?' stands for the files (not folders) of its folder whose names
// match, in name order, each with the word's folder part; the word as it is when none match,
// so that the tool says it cannot open it.
std::vector<std::string> expand_file_word(const std::string &word);

// From here on, what the program writes to standard output and standard error reaches a
// console as text the console shows, whatever its code page, and anything else (a file, a
// pipe) as the bytes written. Call once, first thing in main, before anything is written.
void text_to_console();

}  // namespace tarvo
