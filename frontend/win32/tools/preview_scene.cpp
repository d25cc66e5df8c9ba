// Shows the preview window of the pair a conversion of FILE.000 wrote beside it, for
// screenshots (see scripts/screenshot-dialog.sh):
//   kolvar-preview-scene FILE.000
// KOLVAR_LANGUAGE=en shows it in English. The program ends when the window is closed.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/pair_preview.h"
#include "core/texts.h"
#include "preview_window.h"

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        std::fputs("usage: kolvar-preview-scene FILE.000\n", stderr);
        return 2;
    }
    wchar_t language[8] = L"";
    if (GetEnvironmentVariableW(L"KOLVAR_LANGUAGE", language, 8) > 0 && language[0] == L'e')
        kolvar::core::set_language(kolvar::core::Language::kEnglish);
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, path.data(), n, nullptr, nullptr);
    HWND w = kolvar::win32::open_preview(
        GetModuleHandleW(nullptr), nullptr,
        std::make_shared<const kolvar::core::PairPreview>(kolvar::core::preview_pair(path)));
    if (!w)
        return 1;
    MoveWindow(w, 0, 0, 1000, 700, TRUE);
    MSG m;
    while (IsWindow(w) && GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
