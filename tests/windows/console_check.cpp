// The tools in a Chinese console (code page 936): what they print reaches the console's screen
// as the characters meant, not as their UTF-8 bytes read in that code page. It opens a console
// of its own, runs the tool in it and reads the screen back.
//
//   kolvar-console-check TOOL.exe ARGUMENT EXPECTED
//
// EXPECTED is a text that must be on the screen afterwards.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t **argv) {
    if (argc != 4) {
        std::fputs("usage: kolvar-console-check TOOL.exe ARGUMENT EXPECTED\n", stderr);
        return 2;
    }
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("no console: %lu\n", GetLastError());
        return 1;
    }
    SetConsoleOutputCP(936);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = screen;
    si.hStdError = screen;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" \"" + argv[2] + L"\"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
        return 1;
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen, &info);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * (info.dwCursorPosition.Y + 1);
    std::wstring shown(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read);
    shown.resize(read);
    const bool found = shown.find(argv[3]) != std::wstring::npos;
    FreeConsole();
    // Back on the test's own output, in UTF-8.
    int n = WideCharToMultiByte(CP_UTF8, 0, shown.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, shown.c_str(), -1, text.data(), n, nullptr, nullptr);
    std::printf("%s the console shows the expected text; its screen:\n%s\n",
                found ? "ok  " : "FAIL", text.c_str());
    return found ? 0 : 1;
}
