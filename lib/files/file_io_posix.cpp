// The file layer on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>  // renameat2
#include <cstring>
#include <thread>

#include "files/file_io.h"

namespace tarvo {

namespace {

std::string os_reason(int error) {
    return std::strerror(error);
}

// Closes a descriptor, retrying never (a retried close may close another thread's file).
void close_fd(intptr_t &fd) {
    if (fd >= 0)
        ::close(static_cast<int>(fd));
    fd = -1;
}

bool same_contents_state(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads up to n bytes, going on after interruptions and partial reads; the count read, or -1.
ssize_t read_fully(int fd, uint8_t *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool write_fully(int fd, const uint8_t *p, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

SourceRead read_source(const std::string &path, uint64_t max_size) {
    SourceRead r;
    // Without O_NONBLOCK opening a FIFO waits for a writer; O_NOCTTY keeps a terminal from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.status = SourceReadStatus::kCannotOpen;
        r.reason = os_reason(errno);
        return r;
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        r.status = SourceReadStatus::kCannotRead;
        r.reason = os_reason(errno);
    } else if (!S_ISREG(before.st_mode)) {
        r.status = SourceReadStatus::kNotRegular;
    } else if (static_cast<uint64_t>(before.st_size) > max_size) {
        r.status = SourceReadStatus::kTooLarge;
        r.size = static_cast<uint64_t>(before.st_size);
    } else {
        r.size = static_cast<uint64_t>(before.st_size);
        r.data.resize(static_cast<size_t>(r.size));
        const ssize_t got = read_fully(fd, r.data.data(), r.data.size());
        uint8_t extra = 0;
        struct stat after {};
        const ssize_t beyond = got < 0 ? 0 : read_fully(fd, &extra, 1);
        if (got < 0 || beyond < 0) {
            // The disk or the network failed: the reason says so, it is no change of the file.
            r.status = SourceReadStatus::kCannotRead;
            r.reason = os_reason(errno);
        } else if (static_cast<size_t>(got) != r.data.size() || beyond != 0 ||
                   ::fstat(fd, &after) != 0 || !same_contents_state(before, after)) {
            // Shorter or longer than it was when opened, or written to meanwhile.
            r.status = SourceReadStatus::kChanged;
        }
        if (r.status != SourceReadStatus::kOk)
            Bytes().swap(r.data);
    }
    ::close(fd);
    return r;
}

bool same_file(const std::string &a, const std::string &b) {
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

PublishRecord::~PublishRecord() {
    release();
}

namespace {

bool same_inode(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads a small file whole from its start; false when it is larger than `limit`.
bool read_small(int fd, size_t limit, Bytes &out) {
    out.assign(limit + 1, 0);
    const ssize_t n = ::pread(fd, out.data(), out.size(), 0);
    if (n < 0 || static_cast<size_t>(n) > limit)
        return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

constexpr size_t kRecordLimit = 4096;

}  // namespace

PublishRecord::Take PublishRecord::take(const std::string &control_path, bool create, bool wait,
                                        std::string &reason) {
    release();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kOutputLockWaitMs);
    bool short_form = false;
    int pause_ms = 1;
    for (;;) {
        const std::string path = publish_record_path(control_path, short_form);
        // Never through a link, never waiting on a FIFO; a new record is its maker's alone.
        const int flags =
            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            const int error = errno;
            if (error == ENAMETOOLONG && !short_form) {
                short_form = true;
                continue;
            }
            if (error == ENOENT && !create)
                return Take::kNone;
            reason = error == ELOOP ? path + " is not a publish record" : os_reason(error);
            return Take::kFailed;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            reason = path + " is not a publish record";
            return Take::kFailed;
        }
        // The lock of an open file description: two threads exclude each other as two
        // processes do. A holder that lets go past the deadline makes this one fail.
        bool locked = false;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                reason = os_reason(errno);
                ::close(fd);
                return Take::kFailed;
            }
            if (!wait || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            pause_ms = std::min(pause_ms * 2, 20);
        }
        if (!locked) {
            ::close(fd);
            return Take::kHeld;
        }
        // The holder that let go may have removed the record, and another conversion made a
        // new one: the lock counts only on the file that has the name now.
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !same_inode(held, named)) {
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return Take::kHeld;
            continue;
        }
        if (!read_small(fd, kRecordLimit, contents_)) {
            ::close(fd);
            reason = path + " is not a publish record";
            return Take::kFailed;
        }
        handle_ = fd;
        path_ = path;
        return Take::kTaken;
    }
}

bool PublishRecord::rewrite(std::span<const uint8_t> bytes, bool flush_to_disk,
                            std::string &reason) {
    const int fd = static_cast<int>(handle_);
    bool ok = fd >= 0 && ::ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t w =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    ok = ok && (!flush_to_disk || ::fsync(fd) == 0);
    if (!ok)
        reason = os_reason(fd < 0 ? EBADF : errno);
    return ok;
}

void PublishRecord::remove() {
    // The name goes while the lock is held: a conversion waiting on this file finds it gone.
    if (handle_ >= 0)
        ::unlink(path_.c_str());
    release();
}

void PublishRecord::release() {
    close_fd(handle_);  // the lock goes with the descriptor
    lock_ = -1;
    path_.clear();
    contents_.clear();
}

TemporaryFile::~TemporaryFile() {
    discard();
    close_fd(prepared_);
}

bool TemporaryFile::prepare(const std::string &output_path, std::span<const uint8_t> bytes,
                            bool flush_to_disk) {
    discard();
    close_fd(prepared_);
#ifdef O_TMPFILE
    // A file of the folder that no name leads to: the kernel frees it if the process dies
    // before it is linked. The mode 0666 is narrowed by the umask, as for any new file.
    const int fd = ::open(folder_of(output_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;  // no such files here (EOPNOTSUPP, EISDIR), or the folder refuses
    if (!write_fully(fd, bytes.data(), bytes.size()) || (flush_to_disk && ::fsync(fd) != 0)) {
        ::close(fd);
        return false;
    }
    prepared_ = fd;
    return true;
#else
    (void)output_path, (void)bytes, (void)flush_to_disk;
    return false;
#endif
}

bool TemporaryFile::create(const std::string &output_path, const std::string &path, bool &too_long,
                           std::string &reason) {
    discard();
    too_long = false;
    output_path_ = output_path;
    if (prepared_ >= 0) {
        // The link through /proc names the open file itself; linking it by its descriptor
        // alone (AT_EMPTY_PATH) needs a privilege a user does not have.
        const std::string self = "/proc/self/fd/" + std::to_string(prepared_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close_fd(prepared_);
            path_ = path;
            written_ = true;
            return true;
        }
        if (errno == ENAMETOOLONG) {
            too_long = true;  // kept for the short name
            reason = os_reason(errno);
            return false;
        }
        close_fd(prepared_);  // no /proc, or a link refused: the file is made by its name
    }
    // O_EXCL never opens an existing name, a link included; the mode 0666 is narrowed by the
    // umask, as for any new file.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        too_long = errno == ENAMETOOLONG;
        reason = os_reason(errno);
        return false;
    }
    handle_ = fd;
    path_ = path;
    return true;
}

bool TemporaryFile::write(std::span<const uint8_t> bytes, bool flush_to_disk, std::string &reason) {
    if (written_)
        return true;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (fd < 0) {
        reason = os_reason(EBADF);
        return false;
    }
    bool ok = write_fully(fd, bytes.data(), bytes.size()) && (!flush_to_disk || ::fsync(fd) == 0);
    if (!ok)
        reason = os_reason(errno);
    // A full disk can show only when the file is closed (a network file system).
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = os_reason(errno);
    }
    return ok;
}

bool TemporaryFile::replace_output(std::string &reason) {
    if (path_.empty() || ::rename(path_.c_str(), output_path_.c_str()) != 0) {
        reason = os_reason(path_.empty() ? ENOENT : errno);
        return false;
    }
    path_.clear();
    return true;
}

void TemporaryFile::discard() {
    close_fd(handle_);
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    written_ = false;
}

void TemporaryFile::leave() {
    close_fd(handle_);
    path_.clear();
    written_ = false;
}

HeldOutput::HeldOutput(const std::string &output_path) {
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link at the name is never waited on or followed.
    handle_ =
        ::open(output_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

HeldOutput::~HeldOutput() {
    close_fd(handle_);
}

bool name_taken(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool keep_link(const std::string &from, const std::string &to, bool &kept, std::string &reason) {
    kept = false;
    // linkat() without AT_SYMLINK_FOLLOW names a symbolic link itself, not what it points to.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        kept = true;
        return true;
    }
    if (errno == ENOENT)
        return true;
    reason = os_reason(errno);
    return false;
}

bool rename_over(const std::string &from, const std::string &to, std::string &reason) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        reason = os_reason(errno);
        return false;
    }
    return true;
}

bool remove_file(const std::string &path, std::string *reason) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    if (reason)
        *reason = os_reason(errno);
    return false;
}

bool outputs_replaceable(std::initializer_list<const std::string *> output_paths,
                         std::string &reason, std::string &refused) {
    for (const std::string *path : output_paths) {
        struct stat st {};
        if (::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            reason = os_reason(EISDIR);
            refused = *path;
            return false;
        }
    }
    return true;
}

bool sync_folder_of(const std::string &path, std::string &reason) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = os_reason(errno);
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL); the renames are then as durable as the
    // file system makes them.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok)
        reason = os_reason(errno);
    ::close(fd);
    return ok;
}

bool create_file(const std::string &path, std::span<const uint8_t> image) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = write_fully(fd, image.data(), image.size());
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Files a tool places itself.

bool look_at_name(const std::string &path, NameHolds &holds, std::string &reason) {
    struct stat st {};
    holds = NameHolds::kNothing;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        reason = os_reason(errno);
        return false;
    }
    holds = S_ISLNK(st.st_mode)   ? NameHolds::kLink
            : S_ISREG(st.st_mode) ? NameHolds::kFile
                                  : NameHolds::kOther;
    return true;
}

ExistingFile::~ExistingFile() {
    close_fd(handle_);
}

ExistingFile::Open ExistingFile::open(const std::string &path, std::string &reason) {
    close_fd(handle_);
    // A FIFO or a device is refused before it is opened at all; opening without blocking keeps
    // one that takes the name meanwhile from being waited on.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = os_reason(errno);
        return Open::kCannotOpen;
    }
    if (!S_ISREG(st.st_mode))
        return Open::kNotRegular;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = os_reason(errno);
        return Open::kCannotOpen;
    }
    handle_ = fd;
    if (::fstat(fd, &st) != 0) {
        reason = os_reason(errno);
        return Open::kCannotRead;
    }
    if (!S_ISREG(st.st_mode))
        return Open::kNotRegular;
    id_.device = static_cast<uint64_t>(st.st_dev);
    id_.index = static_cast<uint64_t>(st.st_ino);
    size_ = static_cast<uint64_t>(st.st_size);
    return Open::kOk;
}

int64_t ExistingFile::read(std::span<uint8_t> into, std::string &reason) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), into.data(), into.size());
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            reason = os_reason(errno);
            return -1;
        }
    }
}

NewFile::~NewFile() {
    close_fd(handle_);
}

bool NewFile::create(const std::string &path, bool &taken, std::string &reason) {
    close_fd(handle_);
    // O_EXCL never opens an existing name, a link included; the mode 0666 is narrowed by the
    // umask, as for any new file.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        reason = os_reason(errno);
        return false;
    }
    handle_ = fd;
    return true;
}

bool NewFile::write(std::span<const uint8_t> bytes, std::string &reason) {
    if (!write_fully(static_cast<int>(handle_), bytes.data(), bytes.size())) {
        reason = os_reason(errno);
        return false;
    }
    return true;
}

bool NewFile::flush(std::string &reason) {
    if (::fsync(static_cast<int>(handle_)) != 0) {
        reason = os_reason(errno);
        return false;
    }
    return true;
}

bool NewFile::close(std::string &reason) {
    if (handle_ < 0)
        return true;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0) {
        reason = os_reason(errno);
        return false;
    }
    return true;
}

bool rename_to_free_name(const std::string &from, const std::string &to, bool &taken,
                         std::string &reason) {
    taken = false;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        taken = errno == EEXIST;
        reason = os_reason(errno);
        return false;
    }
#endif
    // Where the file system cannot rename without replacing: a second name, which fails when
    // the name is taken, then the first name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        taken = errno == EEXIST;
        reason = os_reason(errno);
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

FolderMade make_folders(const std::string &dir, std::string &reason) {
    // A link to a folder is the folder; anything else at the name, a dangling link included,
    // is not.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0)
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FolderMade::kOk
                                                                    : FolderMade::kNotFolder;
    // Each folder of the path from the top down; one that is there already is passed, a file
    // where a folder should be stops the next one ("Not a directory"), a link to nothing is not
    // a folder.
    for (size_t at = 0;;) {
        at = dir.find('/', at + 1);
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0) {
            if (errno != EEXIST) {
                reason = os_reason(errno);
                return FolderMade::kCannotCreate;
            }
            if (::stat(part.c_str(), &st) != 0)
                return FolderMade::kNotFolder;
        }
        if (at == std::string::npos)
            break;
    }
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FolderMade::kOk
                                                                : FolderMade::kNotFolder;
}

unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

// The shell has expanded the patterns already.
std::vector<std::string> expand_file_word(const std::string &word) {
    return {word};
}

// A terminal takes the bytes as they are.
void text_to_console() {}

}  // namespace tarvo
