// The file layer on Windows: the same operations as the POSIX form, through the wide Win32
// calls so that paths in any code page, Chinese ones included, reach the right file.
#include "files/file_io_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "files/file_io.h"

namespace tarvo {
namespace win32 {

namespace {

HANDLE native(FileHandle f) {
    return f ? static_cast<HANDLE>(f) : INVALID_HANDLE_VALUE;
}

FileHandle wrap(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? kNoFile : static_cast<FileHandle>(h);
}

void set_reason(std::string *reason, unsigned long code) {
    if (reason)
        *reason = error_text(code);
}

// CreateFileW with the path widened; the error of a path that is no text in the code page is
// that of a name that cannot exist.
HANDLE open_wide(const std::string &path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                 std::string *reason) {
    std::optional<std::wstring> wide = widen(path);
    if (!wide) {
        set_reason(reason, ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        set_reason(reason, GetLastError());
    return h;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// How long a rename waits for a file at its target name to be let go.
constexpr DWORD kReplaceWaitMs = 2000;

std::optional<std::wstring> widen(const std::string &path) {
    if (path.empty())
        return std::wstring();
    if (path.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    const int in_size = static_cast<int>(path.size());
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), in_size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), in_size, wide.data(), n) !=
        n)
        return std::nullopt;
    // A NUL inside the string would cut the name short where the narrow caller did not mean it.
    if (wide.find(L'\0') != std::wstring::npos)
        return std::nullopt;
    return long_form(wide);
}

std::wstring long_form(const std::wstring &path) {
    // Below the classic limit every call takes the path as it is. Beyond it, the calls take a
    // path of up to 32,767 characters in the "\\?\" form, which names the file exactly as
    // written: so the path is first made whole (a full path, separators as backslashes, "."
    // and ".." resolved, the dots and spaces that end a name dropped) as Windows itself would.
    if (path.size() < kLongPathFrom || path.starts_with(L"\\\\?\\"))
        return path;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return path;
    full.resize(n);
    if (full.starts_with(L"\\\\.\\"))
        return full;  // a device
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string error_text(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "Permission denied";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "File exists";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "Cannot allocate memory";
        case ERROR_INVALID_PARAMETER:
            return "Invalid argument";
        default:
            break;
    }
    char *text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<char *>(&text), 0, nullptr);
    if (n == 0)
        n = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<char *>(&text), 0, nullptr);
    std::string result;
    if (n != 0 && text)
        result.assign(text, n);
    if (text)
        LocalFree(text);
    // System texts end in ".\r\n"; a reason is a part of a diagnostic line, so both go.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    if (result.empty())
        result = "Windows error " + std::to_string(code);
    return result;
}

std::optional<FileIdentity> file_identity(FileHandle file, std::string *reason) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(native(file), &info)) {
        set_reason(reason, GetLastError());
        return std::nullopt;
    }
    FileIdentity id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

std::optional<FileIdentity> file_identity(const std::string &path, std::string *reason) {
    // No access rights are asked for, so that files open elsewhere without sharing still
    // answer; the backup flag lets directories be opened too.
    HANDLE h = open_wide(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, reason);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> id = file_identity(wrap(h), reason);
    CloseHandle(h);
    return id;
}

FileHandle open_for_reading(const std::string &path, std::string *reason) {
    return wrap(
        open_wide(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, reason));
}

bool is_regular_file(FileHandle file, std::string *reason) {
    HANDLE h = native(file);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        if (reason)
            *reason = "not a regular file";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        set_reason(reason, GetLastError());
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (reason)
            *reason = "Is a directory";
        return false;
    }
    return true;
}

bool is_regular_file(const std::string &path, std::string *reason) {
    HANDLE h = open_wide(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, reason);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool regular = is_regular_file(wrap(h), reason);
    CloseHandle(h);
    return regular;
}

std::optional<Bytes> read_all(FileHandle file, std::string *reason) {
    HANDLE h = native(file);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        set_reason(reason, GetLastError());
        return std::nullopt;
    }
    if (size.QuadPart < 0 || size.QuadPart > INT32_MAX) {
        if (reason)
            *reason = "File too large";
        return std::nullopt;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) {
        set_reason(reason, GetLastError());
        return std::nullopt;
    }
    Bytes data(static_cast<size_t>(size.QuadPart), 0);
    size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(data.size() - done);
        if (!ReadFile(h, data.data() + done, want, &got, nullptr)) {
            set_reason(reason, GetLastError());
            return std::nullopt;
        }
        if (got == 0) {
            // The file became shorter while it was read: what was read is not the file.
            if (reason)
                *reason = "the file changed while it was read";
            return std::nullopt;
        }
        done += got;
    }
    return data;
}

FileHandle create_exclusive(const std::string &path, std::string *reason) {
    // CREATE_NEW fails on any existing name; with the reparse-point flag a link at the name is
    // the name itself, never the file it points at.
    return wrap(open_wide(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, reason));
}

bool write_all(FileHandle file, std::span<const uint8_t> bytes, std::string *reason) {
    HANDLE h = native(file);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(h, bytes.data() + done, want, &put, nullptr)) {
            set_reason(reason, GetLastError());
            return false;
        }
        if (put == 0) {
            set_reason(reason, ERROR_DISK_FULL);
            return false;
        }
        done += put;
    }
    return true;
}

bool flush(FileHandle file, std::string *reason) {
    if (!FlushFileBuffers(native(file))) {
        set_reason(reason, GetLastError());
        return false;
    }
    return true;
}

bool close(FileHandle file, std::string *reason) {
    if (!CloseHandle(native(file))) {
        set_reason(reason, GetLastError());
        return false;
    }
    return true;
}

bool replace_file(const std::string &from, const std::string &to, std::string *reason) {
    std::optional<std::wstring> wide_from = widen(from), wide_to = widen(to);
    if (!wide_from || !wide_to) {
        set_reason(reason, ERROR_INVALID_NAME);
        return false;
    }
    // A file that is open anywhere, if only to read its attributes, cannot be renamed over:
    // another conversion checking its outputs, a reader of the pair or a virus scanner holds
    // it for a moment. The rename is tried again for about two seconds before the reason is
    // given; a read-only file or a folder at the name is refused at once: waiting cannot change
    // that.
    DWORD pause_ms = 1, waited_ms = 0;
    for (;;) {
        if (MoveFileExW(wide_from->c_str(), wide_to->c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        const DWORD attributes = GetFileAttributesW(wide_to->c_str());
        const bool never_replaceable =
            attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
        if (!held || never_replaceable || waited_ms >= kReplaceWaitMs) {
            set_reason(reason, error);
            return false;
        }
        Sleep(pause_ms);
        waited_ms += pause_ms;
        pause_ms = std::min<DWORD>(pause_ms * 2, 100);
    }
}

bool remove_file(const std::string &path, std::string *reason) {
    std::optional<std::wstring> wide = widen(path);
    if (!wide) {
        set_reason(reason, ERROR_INVALID_NAME);
        return false;
    }
    if (!DeleteFileW(wide->c_str())) {
        set_reason(reason, GetLastError());
        return false;
    }
    return true;
}

FileHandle lock(const std::string &path, bool wait, std::string *reason) {
    // Others may open the lock file too, so that they can wait for the lock on it.
    HANDLE h = open_wide(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, reason);
    if (h == INVALID_HANDLE_VALUE)
        return kNoFile;
    OVERLAPPED at{};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at)) {
        set_reason(reason, GetLastError());
        CloseHandle(h);
        return kNoFile;
    }
    return wrap(h);
}

void unlock(FileHandle lock_file) {
    if (lock_file == kNoFile)
        return;
    OVERLAPPED at{};
    UnlockFileEx(native(lock_file), 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(native(lock_file));
}

}  // namespace win32

// The operations of the file layer's header, in their Windows form.

namespace {

HANDLE handle_of(intptr_t h) {
    return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

intptr_t stored(HANDLE h) {
    return h == INVALID_HANDLE_VALUE || h == nullptr ? -1 : reinterpret_cast<intptr_t>(h);
}

uint64_t size_of(const BY_HANDLE_FILE_INFORMATION &info) {
    return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool same_contents_state(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return size_of(a) == size_of(b) &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// Reads up to n bytes, going on after partial reads; the count read, or -1.
int64_t read_fully(HANDLE h, uint8_t *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        DWORD part = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
        if (!ReadFile(h, p + got, want, &part, nullptr))
            return -1;
        if (part == 0)
            break;
        got += part;
    }
    return static_cast<int64_t>(got);
}

}  // namespace

SourceRead read_source(const std::string &path, uint64_t max_size) {
    SourceRead r;
    // A pipe, a console or a device is opened without waiting on it and never read; folders
    // open too (backup semantics), so that they are told apart from names that do not exist.
    HANDLE h = win32::open_wide(path, GENERIC_READ, win32::kShareAll, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, &r.reason);
    if (h == INVALID_HANDLE_VALUE) {
        r.status = SourceReadStatus::kCannotOpen;
        return r;
    }
    BY_HANDLE_FILE_INFORMATION before;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        r.status = SourceReadStatus::kNotRegular;
    } else if (!GetFileInformationByHandle(h, &before)) {
        r.status = SourceReadStatus::kCannotRead;
        r.reason = win32::error_text(GetLastError());
    } else if (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        r.status = SourceReadStatus::kNotRegular;
    } else if (size_of(before) > max_size) {
        r.status = SourceReadStatus::kTooLarge;
        r.size = size_of(before);
    } else {
        r.size = size_of(before);
        r.data.resize(static_cast<size_t>(r.size));
        const int64_t got = read_fully(h, r.data.data(), r.data.size());
        uint8_t extra = 0;
        BY_HANDLE_FILE_INFORMATION after;
        if (got < 0) {
            r.status = SourceReadStatus::kCannotRead;
            r.reason = win32::error_text(GetLastError());
        } else if (static_cast<size_t>(got) != r.data.size() || read_fully(h, &extra, 1) != 0 ||
                   !GetFileInformationByHandle(h, &after) || !same_contents_state(before, after)) {
            // Shorter or longer than it was when opened, or written to meanwhile.
            r.status = SourceReadStatus::kChanged;
        }
        if (r.status != SourceReadStatus::kOk)
            Bytes().swap(r.data);
    }
    CloseHandle(h);
    return r;
}

bool same_file(const std::string &a, const std::string &b) {
    if (a == b)
        return true;
    std::optional<win32::FileIdentity> ia = win32::file_identity(a, nullptr);
    if (!ia)
        return false;
    std::optional<win32::FileIdentity> ib = win32::file_identity(b, nullptr);
    return ib && *ia == *ib;
}

PublishRecord::~PublishRecord() {
    release();
}

namespace {

constexpr DWORD kRecordLimit = 4096;

bool name_too_long(DWORD error) {
    return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW;
}

}  // namespace

PublishRecord::Take PublishRecord::take(const std::string &control_path, bool create, bool wait,
                                        std::string &reason) {
    release();
    const ULONGLONG deadline = GetTickCount64() + kOutputLockWaitMs;
    bool short_form = false;
    std::optional<std::wstring> wide = win32::widen(publish_record_path(control_path, false));
    if (!wide) {
        reason = win32::error_text(ERROR_INVALID_NAME);
        return Take::kFailed;
    }
    if (!create && GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return Take::kNone;
        if (!name_too_long(error)) {
            reason = win32::error_text(error);
            return Take::kFailed;
        }
    }
    // Threads and processes of one session wait for each other on a named mutex per pair of
    // outputs, named by the folder's volume and index and by the control file's name in capitals,
    // so that every spelling of the folder and of the name finds the same one.
    std::optional<win32::FileIdentity> id = win32::file_identity(folder_of(control_path), &reason);
    if (!id)
        return Take::kFailed;
    std::wstring upper = win32::widen(name_of(control_path)).value_or(std::wstring());
    if (!upper.empty())
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    uint64_t digest = 0xcbf29ce484222325ull;
    for (wchar_t ch : upper) {
        digest ^= static_cast<uint16_t>(ch);
        digest *= 0x100000001b3ull;
    }
    wchar_t name[112];
    swprintf(name, 112, L"Local\\kolvar-outputs-%08lx-%016llx-%016llx",
             static_cast<unsigned long>(id->volume), static_cast<unsigned long long>(id->index),
             static_cast<unsigned long long>(digest));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) {
        reason = win32::error_text(GetLastError());
        return Take::kFailed;
    }
    const DWORD waited = WaitForSingleObject(mutex, wait ? kOutputLockWaitMs : 0);
    if (waited == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        return Take::kHeld;
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        reason = win32::error_text(GetLastError());
        CloseHandle(mutex);
        return Take::kFailed;
    }
    lock_ = stored(mutex);
    // The record is held open without sharing: no other program opens it meanwhile. One that
    // holds it open itself is waited for up to the same deadline.
    DWORD pause_ms = 1;
    for (;;) {
        path_ = publish_record_path(control_path, short_form);
        wide = win32::widen(path_);
        HANDLE h = wide ? CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                        : INVALID_HANDLE_VALUE;
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = stored(h);
            break;
        }
        const DWORD error = wide ? GetLastError() : ERROR_INVALID_NAME;
        if (name_too_long(error) && !short_form) {
            short_form = true;
            continue;
        }
        if (error == ERROR_FILE_NOT_FOUND && !create) {
            release();
            return Take::kNone;
        }
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (held && wait && GetTickCount64() < deadline) {
            Sleep(pause_ms);
            pause_ms = std::min<DWORD>(pause_ms * 2, 20);
            continue;
        }
        reason = win32::error_text(error);
        release();
        return held ? Take::kHeld : Take::kFailed;
    }
    HANDLE h = handle_of(handle_);
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    bool ours =
        GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        GetFileSizeEx(h, &size) && size.QuadPart <= kRecordLimit;
    if (ours) {
        contents_.assign(static_cast<size_t>(size.QuadPart), 0);
        DWORD got = 0;
        ours =
            contents_.empty() ||
            (ReadFile(h, contents_.data(), static_cast<DWORD>(contents_.size()), &got, nullptr) &&
             got == contents_.size());
    }
    if (!ours) {
        reason = path_ + " is not a publish record";
        release();
        return Take::kFailed;
    }
    return Take::kTaken;
}

bool PublishRecord::rewrite(std::span<const uint8_t> bytes, bool flush_to_disk,
                            std::string &reason) {
    HANDLE h = handle_of(handle_);
    LARGE_INTEGER start{};
    if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(h)) {
        reason =
            win32::error_text(h == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
        return false;
    }
    return win32::write_all(h, bytes, &reason) && (!flush_to_disk || win32::flush(h, &reason));
}

void PublishRecord::remove() {
    // Marked for deletion while it is still held: it goes when the handle closes, before the
    // lock is let go.
    if (handle_ != -1) {
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(handle_of(handle_), FileDispositionInfo, &gone, sizeof gone);
    }
    release();
}

void PublishRecord::release() {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
    handle_ = -1;
    if (lock_ != -1) {
        ReleaseMutex(handle_of(lock_));
        CloseHandle(handle_of(lock_));
    }
    lock_ = -1;
    path_.clear();
    contents_.clear();
}

namespace {

// Closes a written file that has no recorded name yet: it was opened to be removed as its handle
// closes, so its name goes with it.
void give_up(intptr_t &prepared, std::string &prepared_path) {
    if (prepared != -1)
        CloseHandle(handle_of(prepared));
    prepared = -1;
    prepared_path.clear();
}

}  // namespace

TemporaryFile::~TemporaryFile() {
    discard();
    give_up(prepared_, prepared_path_);
}

// A file here has a name from its creation on, so the written file gets a name of its own, made
// from a token of its own, and is opened to be removed as its handle closes: a process that ends
// before the record names the file, killed or not, leaves nothing, the system removing it as the
// process's handles close. create() gives it its recorded name as a second name (a hard link),
// and closing the handle then removes only the first.
bool TemporaryFile::prepare(const std::string &output_path, std::span<const uint8_t> bytes,
                            bool flush_to_disk) {
    discard();
    give_up(prepared_, prepared_path_);
    const std::string token = unguessable_token();
    const std::string name = name_of(output_path);
    const std::string folder = output_path.substr(0, output_path.size() - name.size());
    // Shared, so that making its second name, which opens it by its first, is never refused.
    const DWORD access = GENERIC_WRITE | DELETE;
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE;
    for (const std::string &path :
         {output_path + ".new-" + token, folder + ".kolvar-" + token + ".new"}) {
        HANDLE h = win32::open_wide(path, access, win32::kShareAll, CREATE_NEW, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (name_too_long(GetLastError()))
                continue;
            return false;  // the folder refuses: the file is made by its name, and fails there
        }
        prepared_ = stored(h);
        prepared_path_ = path;
        // A volume of the FAT family (a memory stick, a card) has no hard links, so the file
        // could not take its recorded name: it is made by that name instead, and written once.
        // (The volume's feature flags are not asked: not every system that links says so.)
        wchar_t file_system[MAX_PATH + 1] = {};
        if (GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, file_system,
                                          MAX_PATH + 1) &&
            (wcsncmp(file_system, L"FAT", 3) == 0 || wcscmp(file_system, L"exFAT") == 0)) {
            give_up(prepared_, prepared_path_);
            return false;
        }
        if (win32::write_all(h, bytes, nullptr) && (!flush_to_disk || win32::flush(h, nullptr)))
            return true;
        give_up(prepared_, prepared_path_);
        return false;
    }
    return false;
}

bool TemporaryFile::create(const std::string &output_path, const std::string &path, bool &too_long,
                           std::string &reason) {
    discard();
    too_long = false;
    output_path_ = output_path;
    if (prepared_ != -1) {
        std::optional<std::wstring> wide = win32::widen(path);
        std::optional<std::wstring> wide_prepared = win32::widen(prepared_path_);
        if (wide && wide_prepared &&
            CreateHardLinkW(wide->c_str(), wide_prepared->c_str(), nullptr)) {
            give_up(prepared_, prepared_path_);  // the file keeps its recorded name alone
            path_ = path;
            written_ = true;
            return true;
        }
        const DWORD error = wide ? GetLastError() : ERROR_INVALID_NAME;
        if (name_too_long(error)) {
            too_long = true;  // kept for the short name
            reason = win32::error_text(error);
            return false;
        }
        // No hard links on this file system, or the name is taken: the file is made by its name.
        give_up(prepared_, prepared_path_);
    }
    win32::FileHandle f = win32::create_exclusive(path, &reason);
    if (f == win32::kNoFile) {
        too_long = name_too_long(GetLastError());
        return false;
    }
    handle_ = stored(static_cast<HANDLE>(f));
    path_ = path;
    return true;
}

bool TemporaryFile::write(std::span<const uint8_t> bytes, bool flush_to_disk, std::string &reason) {
    if (written_)
        return true;
    HANDLE h = handle_of(handle_);
    handle_ = -1;
    if (h == INVALID_HANDLE_VALUE) {
        reason = win32::error_text(ERROR_INVALID_HANDLE);
        return false;
    }
    bool ok = win32::write_all(h, bytes, &reason) && (!flush_to_disk || win32::flush(h, &reason));
    std::string close_reason;
    if (!win32::close(h, &close_reason) && ok) {
        ok = false;
        reason = close_reason;
    }
    return ok;
}

bool TemporaryFile::replace_output(std::string &reason) {
    if (path_.empty()) {
        reason = win32::error_text(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (!win32::replace_file(path_, output_path_, &reason))
        return false;
    path_.clear();
    return true;
}

void TemporaryFile::discard() {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
    handle_ = -1;
    if (!path_.empty())
        win32::remove_file(path_, nullptr);
    path_.clear();
    written_ = false;
}

void TemporaryFile::leave() {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
    handle_ = -1;
    path_.clear();
    written_ = false;
}

// A file open here cannot be renamed over on Windows, so the hold does nothing: the rename
// replaces the old file directly.
HeldOutput::HeldOutput(const std::string &) {}

HeldOutput::~HeldOutput() = default;

bool keep_link(const std::string &from, const std::string &to, bool &kept, std::string &reason) {
    kept = false;
    std::optional<std::wstring> wide_from = win32::widen(from), wide_to = win32::widen(to);
    if (!wide_from || !wide_to) {
        reason = win32::error_text(ERROR_INVALID_NAME);
        return false;
    }
    if (GetFileAttributesW(wide_from->c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;  // nothing to keep
        reason = win32::error_text(error);
        return false;
    }
    // A second name of the same file; a link at `from` gets the second name itself.
    if (!CreateHardLinkW(wide_to->c_str(), wide_from->c_str(), nullptr)) {
        reason = win32::error_text(GetLastError());
        return false;
    }
    kept = true;
    return true;
}

bool name_taken(const std::string &path) {
    std::optional<std::wstring> wide = win32::widen(path);
    return wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool rename_over(const std::string &from, const std::string &to, std::string &reason) {
    return win32::replace_file(from, to, &reason);
}

bool remove_file(const std::string &path, std::string *reason) {
    std::optional<std::wstring> wide = win32::widen(path);
    if (!wide || DeleteFileW(wide->c_str()))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return true;
    if (reason)
        *reason = win32::error_text(error);
    return false;
}

bool outputs_replaceable(std::initializer_list<const std::string *> output_paths,
                         std::string &reason, std::string &refused) {
    // A read-only file or a folder is refused at once: waiting cannot change that. A file held
    // open by another program without leave to rename it is waited for, for one wait of about
    // two seconds over all the outputs, before anything is renamed.
    const ULONGLONG deadline = GetTickCount64() + win32::kReplaceWaitMs;
    for (const std::string *path : output_paths) {
        std::optional<std::wstring> wide = win32::widen(*path);
        if (!wide)
            continue;
        const DWORD attributes = GetFileAttributesW(wide->c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        refused = *path;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            reason = "Is a directory";
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            reason = win32::error_text(ERROR_ACCESS_DENIED);
            return false;
        }
        for (DWORD pause_ms = 1;;) {
            HANDLE h =
                CreateFileW(wide->c_str(), DELETE, win32::kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                break;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                break;  // the rename gives its own reason
            if (GetTickCount64() >= deadline) {
                reason = win32::error_text(error);
                return false;
            }
            Sleep(pause_ms);
            pause_ms = std::min<DWORD>(pause_ms * 2, 50);
        }
    }
    return true;
}

// A folder cannot be flushed on Windows; every rename has already waited for the disk
// (MOVEFILE_WRITE_THROUGH).
bool sync_folder_of(const std::string &, std::string &) {
    return true;
}

bool create_file(const std::string &path, std::span<const uint8_t> image) {
    HANDLE h = win32::open_wide(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = win32::write_all(h, image, nullptr);
    ok = CloseHandle(h) && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Files a tool places itself.

bool look_at_name(const std::string &path, NameHolds &holds, std::string &reason) {
    holds = NameHolds::kNothing;
    // A name that is no text in the code page names nothing.
    std::optional<std::wstring> wide = win32::widen(path);
    if (!wide)
        return true;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        reason = win32::error_text(error);
        return false;
    }
    holds = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? NameHolds::kLink
            : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? NameHolds::kOther
                                                                   : NameHolds::kFile;
    return true;
}

ExistingFile::~ExistingFile() {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
}

ExistingFile::Open ExistingFile::open(const std::string &path, std::string &reason) {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
    handle_ = -1;
    // A pipe, a console or a device opens without being waited on and is refused after; the
    // backup flag lets a folder open too, so that it is told apart from a missing name.
    HANDLE h = win32::open_wide(path, GENERIC_READ, win32::kShareAll, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, &reason);
    if (h == INVALID_HANDLE_VALUE)
        return Open::kCannotOpen;
    handle_ = stored(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        reason = win32::error_text(GetLastError());
        return Open::kCannotRead;
    }
    if (GetFileType(h) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Open::kNotRegular;
    id_.device = info.dwVolumeSerialNumber;
    id_.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    size_ = size_of(info);
    return Open::kOk;
}

int64_t ExistingFile::read(std::span<uint8_t> into, std::string &reason) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(into.size(), 1u << 30));
    if (!::ReadFile(handle_of(handle_), into.data(), want, &got, nullptr)) {
        reason = win32::error_text(GetLastError());
        return -1;
    }
    return got;
}

NewFile::~NewFile() {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
}

bool NewFile::create(const std::string &path, bool &taken, std::string &reason) {
    if (handle_ != -1)
        CloseHandle(handle_of(handle_));
    handle_ = -1;
    taken = false;
    std::optional<std::wstring> wide = win32::widen(path);
    if (!wide) {
        reason = win32::error_text(ERROR_INVALID_NAME);
        return false;
    }
    // CREATE_NEW fails on any existing name, a link included.
    HANDLE h = CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        reason = win32::error_text(error);
        return false;
    }
    handle_ = stored(h);
    return true;
}

bool NewFile::write(std::span<const uint8_t> bytes, std::string &reason) {
    return win32::write_all(handle_of(handle_), bytes, &reason);
}

bool NewFile::flush(std::string &reason) {
    return win32::flush(handle_of(handle_), &reason);
}

bool NewFile::close(std::string &reason) {
    if (handle_ == -1)
        return true;
    HANDLE h = handle_of(handle_);
    handle_ = -1;
    return win32::close(h, &reason);
}

bool rename_to_free_name(const std::string &from, const std::string &to, bool &taken,
                         std::string &reason) {
    taken = false;
    std::optional<std::wstring> wide_from = win32::widen(from), wide_to = win32::widen(to);
    if (!wide_from || !wide_to) {
        reason = win32::error_text(ERROR_INVALID_NAME);
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename fails on a name that is taken.
    if (MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    reason = win32::error_text(error);
    return false;
}

FolderMade make_folders(const std::string &dir_name, std::string &reason) {
    namespace fs = std::filesystem;
    // std::filesystem would read an 8-bit name in the C library's locale, not in the process's
    // code page; a name that is no text there is an empty name, which every call refuses.
    const fs::path dir(win32::widen(dir_name).value_or(std::wstring()));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(dir, ec))
        return FolderMade::kNotFolder;
    fs::create_directories(dir, ec);
    std::error_code look;
    if (fs::is_directory(dir, look))
        return FolderMade::kOk;
    if (ec && ec != std::errc::file_exists) {
        reason = ec.category() == std::system_category()
                     ? win32::error_text(static_cast<unsigned long>(ec.value()))
                     : ec.message();
        return FolderMade::kCannotCreate;
    }
    return FolderMade::kNotFolder;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

namespace {

// The text in the process's code page; nothing when a character has no form there.
std::optional<std::string> narrow(const std::wstring &w) {
    if (w.empty())
        return std::string();
    BOOL lossy = FALSE;
    BOOL *lossy_flag = GetACP() == CP_UTF8 ? nullptr : &lossy;  // UTF-8 takes no such flag
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, lossy_flag);
    if (n <= 0 || lossy)
        return std::nullopt;
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

}  // namespace

std::vector<std::string> expand_file_word(const std::string &word) {
    const size_t slash = word.find_last_of("\\/:");
    const std::string folder =
        slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
    const std::string last = word.substr(folder.size());
    if (last.find_first_of("*?") == std::string::npos)
        return {word};
    const std::optional<std::wstring> wide_word = win32::widen(word);
    const std::optional<std::wstring> pattern = win32::widen(last);
    if (!wide_word || !pattern)
        return {word};
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(wide_word->c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // The search also matches the short 8.3 names ("*.000" finds "a.0001" through
            // "A~1.000"): only the long name counts.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                name_matches(found.cFileName, *pattern))
                names.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end(), [](const std::wstring &a, const std::wstring &b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::vector<std::string> paths;
    for (const std::wstring &name : names) {
        if (std::optional<std::string> n = narrow(name))
            paths.push_back(folder + *n);
    }
    if (paths.empty())
        return {word};
    return paths;
}

namespace {

// One standard stream that goes to a console: its descriptor now writes into a pipe, and a
// thread passes what comes out of the pipe to the console as UTF-16, which the console shows
// whatever its code page. The bytes are in the process's code page (UTF-8 by the programs'
// manifest); a character cut between two reads waits for the rest.
struct ConsoleStream {
    int fd = -1;
    int saved_fd = -1;  // the descriptor's console, given back at exit
    int pipe_write = -1;
    HANDLE console = nullptr;
    HANDLE pipe_read = nullptr;
    std::thread pump;
};

ConsoleStream g_console_streams[2];  // standard output, standard error

// The length of the longest start of `bytes` that ends on a whole character.
size_t whole_characters(const std::string &bytes) {
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8) {
        size_t end = bytes.size();
        size_t back = 0;
        while (back < 4 && back < end &&
               (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < end) {
            const unsigned char lead = static_cast<unsigned char>(bytes[end - 1 - back]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > back + 1)
                return end - 1 - back;
        }
        return end;
    }
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t step = IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        if (i + step > bytes.size())
            break;
        i += step;
    }
    return i;
}

void pump_to_console(ConsoleStream *s) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(s->pipe_read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        const size_t whole = whole_characters(pending);
        const int n =
            MultiByteToWideChar(CP_ACP, 0, pending.data(), static_cast<int>(whole), nullptr, 0);
        if (n > 0) {
            std::wstring text(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(CP_ACP, 0, pending.data(), static_cast<int>(whole), text.data(), n);
            DWORD written = 0;
            WriteConsoleW(s->console, text.data(), static_cast<DWORD>(text.size()), &written,
                          nullptr);
        }
        pending.erase(0, whole);
    }
    CloseHandle(s->pipe_read);
}

// At exit: what is still buffered goes through the pipe, the descriptors get their consoles
// back, and the threads finish passing on what they have.
void restore_consoles() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (ConsoleStream &s : g_console_streams) {
        if (s.fd < 0)
            continue;
        // The pipe's last writer goes, so the thread sees its end; it writes to the saved
        // console handle until then.
        _dup2(s.saved_fd, s.fd);
        _close(s.pipe_write);
        if (s.pump.joinable())
            s.pump.join();
        _close(s.saved_fd);
        s.fd = -1;
    }
}

}  // namespace

void text_to_console() {
    bool any = false;
    FILE *const streams[2] = {stdout, stderr};
    for (int i = 0; i < 2; ++i) {
        ConsoleStream &s = g_console_streams[i];
        const int fd = _fileno(streams[i]);
        HANDLE handle =
            fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
        DWORD mode = 0;
        if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
            continue;  // a file or a pipe: the bytes as they are
        int ends[2];
        if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0)
            continue;
        // The thread writes to a handle of its own: the descriptor's is closed when it is
        // pointed at the pipe.
        s.saved_fd = _dup(fd);
        if (s.saved_fd < 0) {
            _close(ends[0]);
            _close(ends[1]);
            continue;
        }
        s.console = reinterpret_cast<HANDLE>(_get_osfhandle(s.saved_fd));
        s.pipe_read = reinterpret_cast<HANDLE>(_get_osfhandle(ends[0]));
        // The read end belongs to the thread from here on, as a handle of its own.
        HANDLE own = nullptr;
        DuplicateHandle(GetCurrentProcess(), s.pipe_read, GetCurrentProcess(), &own, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        _close(ends[0]);
        s.pipe_read = own;
        s.pipe_write = ends[1];
        std::fflush(streams[i]);
        _dup2(s.pipe_write, fd);
        // Unbuffered, so that what is written shows at once and in the order written.
        std::setvbuf(streams[i], nullptr, _IONBF, 0);
        s.fd = fd;
        s.pump = std::thread(pump_to_console, &s);
        any = true;
    }
    if (any)
        std::atexit(restore_consoles);
}

}  // namespace tarvo
