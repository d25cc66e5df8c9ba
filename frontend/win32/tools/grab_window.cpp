// Saves a picture of a top-level window, frame included, as a PNG once it has appeared:
//   kolvar-grab-window CAPTION OUT.png [SECONDS [BUTTON_ID THEN_CAPTION]]
// With BUTTON_ID it first presses that button of the window and waits for a window captioned
// THEN_CAPTION (a result box), and the picture takes in both.
// For screenshots of the dialog under Wine on a virtual X server (scripts/screenshot-dialog.sh).
#include <windows.h>

#include <cstdio>
#include <string>

#include "decode/png_render.h"

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) {
        std::fputs("usage: kolvar-grab-window CAPTION OUT.png [SECONDS [BUTTON_ID THEN_CAPTION]]\n",
                   stderr);
        return 2;
    }
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 20;
    HWND window = nullptr;
    for (int waited = 0; !window && waited < seconds * 10; ++waited) {
        window = FindWindowW(nullptr, argv[1]);
        if (!window)
            Sleep(100);
    }
    if (!window) {
        std::fputs("kolvar-grab-window: no such window\n", stderr);
        return 1;
    }
    Sleep(1500);  // let it finish painting
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(500);

    RECT r;
    GetWindowRect(window, &r);
    if (argc > 5) {
        PostMessageW(GetDlgItem(window, _wtoi(argv[4])), BM_CLICK, 0, 0);
        HWND then = nullptr;
        for (int waited = 0; !then && waited < seconds * 10; ++waited) {
            then = FindWindowW(nullptr, argv[5]);
            if (!then)
                Sleep(100);
        }
        if (!then) {
            std::fputs("kolvar-grab-window: no window followed the button\n", stderr);
            return 1;
        }
        Sleep(1500);
        SetForegroundWindow(then);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RedrawWindow(then, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        RECT box;
        GetWindowRect(then, &box);
        UnionRect(&r, &r, &box);
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();

    kolvar::inspect::Image image;
    image.width = w;
    image.height = h;
    image.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const auto *bgra = static_cast<const uint8_t *>(bits);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
        image.rgb[3 * i] = bgra[4 * i + 2];
        image.rgb[3 * i + 1] = bgra[4 * i + 1];
        image.rgb[3 * i + 2] = bgra[4 * i];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    char out[MAX_PATH * 4];
    WideCharToMultiByte(CP_ACP, 0, argv[2], -1, out, sizeof out, nullptr, nullptr);
    std::string error;
    if (!kolvar::inspect::write_png(out, image, &error)) {
        std::fprintf(stderr, "kolvar-grab-window: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
