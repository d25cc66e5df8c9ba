#include "output_capture.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <sys/stat.h>
#include <cstdio>

namespace kolvar::win32 {

std::string capture_output(const std::function<void()> &call) {
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"kvr", 0, name)) {
        call();
        return {};
    }
    int file = _wopen(name, _O_RDWR | _O_BINARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (file < 0) {
        DeleteFileW(name);
        call();
        return {};
    }
    // The library shares this program's C library, so descriptor 1 is its standard output
    // too. A windowed program may start without one; then there is nothing to give back.
    std::fflush(stdout);
    const int saved = _dup(1);
    _dup2(file, 1);
    call();
    std::fflush(stdout);
    if (saved >= 0) {
        _dup2(saved, 1);
        _close(saved);
    } else {
        _close(1);
    }

    std::string printed;
    _lseek(file, 0, SEEK_SET);
    char buf[4096];
    int got;
    while ((got = _read(file, buf, sizeof buf)) > 0)
        printed.append(buf, static_cast<size_t>(got));
    _close(file);
    DeleteFileW(name);
    return printed;
}

}  // namespace kolvar::win32
