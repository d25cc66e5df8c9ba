#include "convert/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kolvar::convert {

namespace {

namespace fs = std::filesystem;

std::string os_text(int error) {
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and tells whether the close reported an error (a late write failure).
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

// Opens a file for reading without blocking and without keeping it open in a child process.
int open_for_reading(const std::string &path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Reads up to `size` bytes, retrying after a signal; returns the count, 0 at the end, -1 on error.
ssize_t read_some(int fd, uint8_t *buf, size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buf, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool write_all(int fd, const uint8_t *buf, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

constexpr size_t kChunk = 1 << 20;

// True when both open regular files hold the same bytes.
bool same_bytes(int a, int b, std::string *reason, const std::string &name_a,
                const std::string &name_b) {
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<uint8_t> ba(kChunk), bb(kChunk);
    for (;;) {
        ssize_t na = read_some(a, ba.data(), kChunk);
        if (na < 0) {
            *reason = "cannot read " + name_a + ": " + os_text(errno);
            return false;
        }
        ssize_t got = 0;
        while (got < na) {
            ssize_t nb = read_some(b, bb.data() + got, static_cast<size_t>(na - got));
            if (nb < 0) {
                *reason = "cannot read " + name_b + ": " + os_text(errno);
                return false;
            }
            if (nb == 0)
                return false;
            got += nb;
        }
        if (na == 0)
            return read_some(b, bb.data(), 1) == 0;
        if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0)
            return false;
    }
}

// What is at `target` already: nothing (empty reason, *usable false), a file that can be
// converted as the copy (*usable true), or a reason to refuse.
std::string judge_existing(const std::string &source, const std::string &target, bool *usable) {
    *usable = false;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return "";
        return "cannot open " + target + ": " + os_text(errno);
    }
    if (S_ISLNK(st.st_mode))
        return target + " is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return target + " exists and is not a regular file";
    Descriptor s(open_for_reading(source));
    if (!s.ok())
        return "cannot open " + source + ": " + os_text(errno);
    Descriptor t(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!t.ok())
        return "cannot open " + target + ": " + os_text(errno);
    struct stat ss {
    }, ts{};
    if (::fstat(s.get(), &ss) != 0 || ::fstat(t.get(), &ts) != 0)
        return "cannot read " + target + ": " + os_text(errno);
    if (!S_ISREG(ts.st_mode))
        return target + " exists and is not a regular file";
    if (ss.st_dev == ts.st_dev && ss.st_ino == ts.st_ino) {
        *usable = true;
        return "";
    }
    std::string reason;
    if (same_bytes(s.get(), t.get(), &reason, source, target)) {
        *usable = true;
        return "";
    }
    return reason.empty() ? target + " exists and is a different file" : reason;
}

// Gives the finished temporary the name `target` unless something has that name by now.
// Returns 0, or the error (EEXIST when the name is taken).
int name_without_replacing(const std::string &temporary, const std::string &target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A second name for the temporary, which fails when the name is taken, then the temporary's
    // own name goes.
    if (::link(temporary.c_str(), target.c_str()) != 0)
        return errno;
    ::unlink(temporary.c_str());
    return 0;
}

std::atomic<unsigned> temporary_count{0};

}  // namespace

std::string check_source(const std::string &path, FileId *id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "cannot open " + path + ": " + os_text(errno);
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";
    Descriptor fd(open_for_reading(path));
    if (!fd.ok())
        return "cannot open " + path + ": " + os_text(errno);
    if (::fstat(fd.get(), &st) != 0)
        return "cannot read " + path + ": " + os_text(errno);
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    return "";
}

std::string make_folder(const std::string &dir) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec))
        return dir + " is not a folder";
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir))
        return "";
    if (ec && ec != std::errc::file_exists)
        return "cannot create the folder " + dir + ": " + os_text(ec.value());
    return dir + " is not a folder";
}

std::string place_copy(const std::string &source, const std::string &target) {
    bool usable = false;
    std::string refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;

    Descriptor in(open_for_reading(source));
    if (!in.ok())
        return "cannot open " + source + ": " + os_text(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return source + " is not a regular file";

    // A name that says what the file is to a person who finds one left behind.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".copying-" + std::to_string(::getpid()) + "-" +
                    std::to_string(temporary_count++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return "cannot create " + target + ": " + os_text(errno);
    Descriptor out(fd);

    auto fail = [&](const std::string &reason) {
        out.close();
        ::unlink(temporary.c_str());
        return reason;
    };
    std::vector<uint8_t> buf(kChunk);
    for (;;) {
        ssize_t n = read_some(in.get(), buf.data(), buf.size());
        if (n < 0)
            return fail("cannot read " + source + ": " + os_text(errno));
        if (n == 0)
            break;
        if (!write_all(out.get(), buf.data(), static_cast<size_t>(n)))
            return fail("cannot write " + target + ": " + os_text(errno));
    }
    // On disk before it has its name, so the name never shows a copy cut short.
    if (::fsync(out.get()) != 0)
        return fail("cannot write " + target + ": " + os_text(errno));
    if (out.close() != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return "cannot write " + target + ": " + os_text(error);
    }
    int error = name_without_replacing(temporary, target);
    if (error == 0)
        return "";
    ::unlink(temporary.c_str());
    if (error != EEXIST)
        return "cannot create " + target + ": " + os_text(error);
    // Someone else put a file there in the meantime (another run copying the same source, say):
    // it is the copy when it holds the same bytes.
    refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;
    return target + " exists and is a different file";
}

}  // namespace kolvar::convert
