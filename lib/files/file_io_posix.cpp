// The file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>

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
        if (got < 0) {
            r.status = SourceReadStatus::kCannotRead;
            r.reason = os_reason(errno);
        } else if (static_cast<size_t>(got) != r.data.size() || read_fully(fd, &extra, 1) != 0 ||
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

OutputLock::~OutputLock() {
    release();
}

bool OutputLock::acquire(const std::string &output_path, std::string &reason) {
    release();
    // The lock is taken on the folder itself, so that it leaves no file behind. Every
    // conversion that publishes into the folder takes it; flock() locks belong to the open
    // folder, so two threads of one process exclude each other as two processes do.
    const std::string folder = folder_of(output_path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = os_reason(errno);
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        reason = os_reason(errno);
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

void OutputLock::release() {
    close_fd(handle_);
}

TemporaryFile::~TemporaryFile() {
    discard();
}

bool TemporaryFile::create(const std::string &output_path, std::string &reason) {
    discard();
    output_path_ = output_path;
    const std::string base = output_path + ".tmp-" + std::to_string(::getpid()) + "-";
    // O_EXCL never opens an existing name, a link included; the mode 0666 is narrowed by the
    // umask, as for any new file.
    for (int n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        const int fd =
            ::open(candidate.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            handle_ = fd;
            path_ = candidate;
            return true;
        }
        if (errno != EEXIST || n >= 1000) {
            reason = os_reason(errno);
            return false;
        }
    }
}

bool TemporaryFile::write(std::span<const uint8_t> bytes, bool flush_to_disk, std::string &reason) {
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
}

HeldOutput::HeldOutput(const std::string &output_path) {
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link at the name is never waited on or followed.
    handle_ =
        ::open(output_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

HeldOutput::~HeldOutput() {
    close_fd(handle_);
}

std::vector<std::string> temporaries_of(const std::string &output_path) {
    std::vector<std::string> names;
    DIR *d = ::opendir(folder_of(output_path).c_str());
    if (!d)
        return names;
    while (const struct dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (is_temporary_of(output_path, name))
            names.push_back(name);
    }
    ::closedir(d);
    return names;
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

void remove_file(const std::string &path) {
    ::unlink(path.c_str());
}

bool output_name_replaceable(const std::string &output_path, std::string &reason) {
    struct stat st {};
    if (::lstat(output_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        reason = os_reason(EISDIR);
        return false;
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

}  // namespace tarvo
