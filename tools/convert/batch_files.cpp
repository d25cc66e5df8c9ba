#include "convert/batch_files.h"

#ifdef _WIN32
#include <windows.h>

#include "files/file_io_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/file_io.h"
#include "source/block_scanner.h"

namespace kolvar::convert {

namespace {

namespace fs = std::filesystem;

// The platform's part: a handful of file operations, each giving the operating system's
// reason in the C library's English words when it fails.

#ifdef _WIN32

// The reasons in the words the library's file layer gives them, so a reason reads the same on
// both platforms and in the tool's lines as in the library's.
std::string os_text(DWORD error) {
    return tarvo::win32::error_text(error);
}
std::string last_error() {
    return os_text(GetLastError());
}
std::string error_text(const std::error_code &ec) {
    return ec.category() == std::system_category() ? os_text(static_cast<DWORD>(ec.value()))
                                                   : ec.message();
}
// Paths are 8-bit text in the process's code page (UTF-8 by the program's manifest);
// std::filesystem would read them in the C library's locale instead. A name that is not text in
// that code page becomes an empty name, which every call refuses.
std::wstring wide(const std::string &path) {
    return tarvo::win32::widen(path).value_or(std::wstring());
}

// What is at a name, without following a link there.
bool look_at_name(const std::string &path, bool *exists, bool *link, bool *regular,
                  std::string *os) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    *exists = *link = *regular = false;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return true;
        *os = os_text(e);
        return false;
    }
    *exists = true;
    *link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    *regular = !*link && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

class File {
  public:
    File() = default;
    ~File() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens an existing file (or folder: the caller checks) for reading.
    bool open_read(const std::string &path, std::string *os) {
        h_ = CreateFileW(wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h_ == INVALID_HANDLE_VALUE)
            *os = last_error();
        return h_ != INVALID_HANDLE_VALUE;
    }
    // Creates a new file; fails when anything has the name already.
    bool create_new(const std::string &path, bool *taken, std::string *os) {
        h_ = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ != INVALID_HANDLE_VALUE)
            return true;
        DWORD e = GetLastError();
        *taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        *os = os_text(e);
        return false;
    }
    bool identify(FileId *id, bool *regular, std::string *os) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h_, &info)) {
            *os = last_error();
            return false;
        }
        *regular = GetFileType(h_) == FILE_TYPE_DISK &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        id->device = info.dwVolumeSerialNumber;
        id->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return true;
    }
    uint64_t size() const { return size_; }
    // The count read, 0 at the end, -1 on an error.
    long read(uint8_t *buf, size_t n, std::string *os) {
        DWORD got = 0;
        if (!ReadFile(h_, buf, static_cast<DWORD>(n), &got, nullptr)) {
            *os = last_error();
            return -1;
        }
        return static_cast<long>(got);
    }
    bool write(const uint8_t *buf, size_t n, std::string *os) {
        while (n > 0) {
            DWORD done = 0;
            if (!WriteFile(h_, buf, static_cast<DWORD>(n), &done, nullptr) || done == 0) {
                *os = last_error();
                return false;
            }
            buf += done;
            n -= done;
        }
        return true;
    }
    bool flush(std::string *os) {
        if (FlushFileBuffers(h_))
            return true;
        *os = last_error();
        return false;
    }
    bool close(std::string *os) {
        bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        if (!ok)
            *os = last_error();
        return ok;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

// Gives a file a second name that must be free, and drops its first.
bool rename_no_replace(const std::string &from, const std::string &to, bool *taken,
                       std::string *os) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD e = GetLastError();
    *taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    *os = os_text(e);
    return false;
}
void remove_file(const std::string &path) {
    DeleteFileW(wide(path).c_str());
}
unsigned long process_id() {
    return GetCurrentProcessId();
}

#else

std::string os_text(int error) {
    return std::strerror(error);
}
std::string last_error() {
    return os_text(errno);
}
std::string error_text(const std::error_code &ec) {
    return os_text(ec.value());
}

bool look_at_name(const std::string &path, bool *exists, bool *link, bool *regular,
                  std::string *os) {
    struct stat st {};
    *exists = *link = *regular = false;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        *os = last_error();
        return false;
    }
    *exists = true;
    *link = S_ISLNK(st.st_mode);
    *regular = S_ISREG(st.st_mode);
    return true;
}

class File {
  public:
    File() = default;
    ~File() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens for reading without blocking (a FIFO or a device is found out afterwards, not
    // waited for) and without leaking the descriptor into a child process.
    bool open_read(const std::string &path, std::string *os) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            *os = last_error();
        return fd_ >= 0;
    }
    // Creates a new file with the permissions a new file gets; fails when anything has the
    // name already, a link included.
    bool create_new(const std::string &path, bool *taken, std::string *os) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return true;
        *taken = errno == EEXIST;
        *os = last_error();
        return false;
    }
    bool identify(FileId *id, bool *regular, std::string *os) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            *os = last_error();
            return false;
        }
        *regular = S_ISREG(st.st_mode);
        id->device = static_cast<uint64_t>(st.st_dev);
        id->inode = static_cast<uint64_t>(st.st_ino);
        size_ = static_cast<uint64_t>(st.st_size);
        return true;
    }
    uint64_t size() const { return size_; }
    long read(uint8_t *buf, size_t n, std::string *os) {
        for (;;) {
            ssize_t got = ::read(fd_, buf, n);
            if (got >= 0)
                return static_cast<long>(got);
            if (errno != EINTR) {
                *os = last_error();
                return -1;
            }
        }
    }
    bool write(const uint8_t *buf, size_t n, std::string *os) {
        while (n > 0) {
            ssize_t done = ::write(fd_, buf, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                *os = done < 0 ? last_error() : os_text(ENOSPC);
                return false;
            }
            buf += done;
            n -= static_cast<size_t>(done);
        }
        return true;
    }
    bool flush(std::string *os) {
        if (::fsync(fd_) == 0)
            return true;
        *os = last_error();
        return false;
    }
    // A close can report a write that failed late.
    bool close(std::string *os) {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0)
            *os = last_error();
        return rc == 0;
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

bool rename_no_replace(const std::string &from, const std::string &to, bool *taken,
                       std::string *os) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *taken = errno == EEXIST;
        *os = last_error();
        return false;
    }
#endif
    // Where the file system cannot rename without replacing: a second name, which fails when
    // the name is taken, then the first name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        *taken = errno == EEXIST;
        *os = last_error();
        return false;
    }
    ::unlink(from.c_str());
    return true;
}
void remove_file(const std::string &path) {
    ::unlink(path.c_str());
}
unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

#endif

// The rest is the same on every platform.

constexpr size_t kChunk = 1 << 20;

// Reads `n` bytes unless the file ends first; the count read, or -1 on an error.
long read_full(File &f, uint8_t *buf, size_t n, std::string *os) {
    size_t got = 0;
    while (got < n) {
        long r = f.read(buf + got, n - got, os);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

// Opens a file for reading and checks that it is a regular file.
std::string open_regular(File &f, const std::string &path, FileId *id) {
    std::string os;
    bool regular = false;
    if (!f.open_read(path, &os))
        return "cannot open " + path + ": " + os;
    if (!f.identify(id, &regular, &os))
        return "cannot read " + path + ": " + os;
    if (!regular)
        return path + " is not a regular file";
    return "";
}

// What is at `target` already: nothing (empty reason, *usable false), a file that can be
// converted as the copy (*usable true), or a reason to refuse.
std::string judge_existing(const std::string &source, const std::string &target, bool *usable) {
    *usable = false;
    std::string os;
    bool exists = false, link = false, regular = false;
    if (!look_at_name(target, &exists, &link, &regular, &os))
        return "cannot open " + target + ": " + os;
    if (!exists)
        return "";
    if (link)
        return target + " is a symbolic link";
    if (!regular)
        return target + " exists and is not a regular file";
    File s, t;
    FileId sid, tid;
    std::string reason = open_regular(s, source, &sid);
    if (reason.empty())
        reason = open_regular(t, target, &tid);
    if (!reason.empty())
        return reason;
    if (sid == tid) {
        *usable = true;
        return "";
    }
    if (s.size() != t.size())
        return target + " exists and is a different file";
    std::vector<uint8_t> a(kChunk), b(kChunk);
    for (;;) {
        long na = read_full(s, a.data(), kChunk, &os);
        if (na < 0)
            return "cannot read " + source + ": " + os;
        long nb = read_full(t, b.data(), kChunk, &os);
        if (nb < 0)
            return "cannot read " + target + ": " + os;
        if (na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0)
            return target + " exists and is a different file";
        if (na == 0) {
            *usable = true;
            return "";
        }
    }
}

std::atomic<unsigned> temporary_count{0};

}  // namespace

std::string check_source(const std::string &path, FileId *id) {
#ifndef _WIN32
    // A FIFO or a device is refused before it is opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "cannot open " + path + ": " + last_error();
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";
#endif
    File f;
    return open_regular(f, path, id);
}

std::string make_folder(const std::string &dir_name) {
#ifdef _WIN32
    const fs::path dir(wide(dir_name));
#else
    const fs::path dir(dir_name);
#endif
    const std::string &shown = dir_name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec))
        return shown + " is not a folder";
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir))
        return "";
    if (ec && ec != std::errc::file_exists)
        return "cannot create the folder " + shown + ": " + error_text(ec);
    return shown + " is not a folder";
}

std::string place_copy(const std::string &source, const std::string &target) {
    bool usable = false;
    std::string refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;

    // The library's own read of a source: the copy is what the file held from its opening to
    // the end of the read, or the file fails with the reason the conversion would give.
    tarvo::SourceRead in = tarvo::read_source(source, tarvo::kMaxSourceSize);
    switch (in.status) {
        case tarvo::SourceReadStatus::kOk:
            break;
        case tarvo::SourceReadStatus::kCannotOpen:
            return "cannot open " + source + ": " + in.reason;
        case tarvo::SourceReadStatus::kNotRegular:
            return source + " is not a regular file";
        case tarvo::SourceReadStatus::kTooLarge:
            return source + " is too large: " + std::to_string(in.size) + " bytes, at most " +
                   std::to_string(tarvo::kMaxSourceSize) + " bytes";
        case tarvo::SourceReadStatus::kCannotRead:
            return "cannot read " + source + ": " + in.reason;
        case tarvo::SourceReadStatus::kChanged:
            return source + " changed while it was read";
    }

    // A name that says what the file is to a person who finds one left behind.
    std::string temporary, os;
    File out;
    bool created = false, taken = true;
    for (int attempt = 0; attempt < 100 && !created && taken; ++attempt) {
        temporary = target + ".copying-" + std::to_string(process_id()) + "-" +
                    std::to_string(temporary_count++);
        taken = false;
        created = out.create_new(temporary, &taken, &os);
    }
    if (!created)
        return "cannot create " + target + ": " + os;

    auto fail = [&](const std::string &reason) {
        std::string ignored;
        out.close(&ignored);
        remove_file(temporary);
        return reason;
    };
    if (!in.data.empty() && !out.write(in.data.data(), in.data.size(), &os))
        return fail("cannot write " + target + ": " + os);
    // On disk before it has its name, so the name never shows a copy cut short.
    if (!out.flush(&os))
        return fail("cannot write " + target + ": " + os);
    if (!out.close(&os)) {
        remove_file(temporary);
        return "cannot write " + target + ": " + os;
    }
    if (rename_no_replace(temporary, target, &taken, &os))
        return "";
    remove_file(temporary);
    if (!taken)
        return "cannot create " + target + ": " + os;
    // Someone else put a file there in the meantime (another run copying the same source, say):
    // it is the copy when it holds the same bytes.
    refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;
    return target + " exists and is a different file";
}

}  // namespace kolvar::convert
