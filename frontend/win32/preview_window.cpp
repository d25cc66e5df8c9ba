/*
 * Shows a chart in its own window: a scrollable, zoomable picture on the left, a verdict text, a
 * legend and two zoom buttons on the right. open_preview builds one Preview, passes it to the
 * window through CreateWindowExW, and the window keeps the pointer in its user data until
 * WM_NCDESTROY frees it. preview_proc handles the frame, legend and buttons, while chart_proc
 * handles the picture and reaches the same Preview through its parent. Changes of zoom or position
 * end in update_scroll, which clamps the offsets, sets the bars and asks for a repaint. layout
 * must run before the legend is painted, because it measures the verdict that the legend sits
 * under.
 */
#include "preview_window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/conversion_request.h"
#include "core/texts.h"

namespace kolvar::win32 {

namespace {

constexpr wchar_t kPreviewClass[] = L"KolvarPreview";
constexpr wchar_t kChartClass[] = L"KolvarPreviewChart";
// Upper limit for set_zoom. open_preview also multiplies by it to get an offset past the bottom at
// any zoom.
constexpr int kMaxZoom = 8;
constexpr int kSideWidth = 380;  // the verdict and legend panel, in pixels
constexpr int kMargin = 8;

std::wstring wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    // The first call counts the UTF-16 units and the second fills the string. The length is passed
    // explicitly, so the input needs no terminator and none is counted; a failed count gives an
    // empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// Pixels as a device-independent bitmap: rows top first, blue-green-red, each row a multiple
// of four bytes.
struct Bitmap {
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    int width = 0, height = 0;

    explicit Bitmap(const inspect::Image &image) : width(image.width), height(image.height) {
        // Rounds a row up to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
        // gives 16. The padding bytes stay zero.
        const int stride = (width * 3 + 3) & ~3;
        bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(std::max(height, 0)), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const inspect::Rgb c = image.at(x, y);
                uint8_t *p = &bits[static_cast<size_t>(y) * static_cast<size_t>(stride) +
                                   static_cast<size_t>(x) * 3];
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
    }
    void draw(HDC dc, int x, int y, int zoom) const {
        // Zoom is a whole factor, so a chart pixel becomes a zoom by zoom block. x and y may be
        // negative, which is how chart_proc shows a scrolled chart; the device context clips the
        // rest.
        StretchDIBits(dc, x, y, width * zoom, height * zoom, 0, 0, width, height, bits.data(),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }
};

// Runs a legend painter on a small white square, so the swatch is painted once on opening and
// afterwards just copied to the screen.
Bitmap swatch_bitmap(const inspect::Legend::Painter &paint) {
    inspect::Image im;
    im.width = im.height = inspect::Legend::kSwatch;
    im.rgb.assign(static_cast<size_t>(im.width * im.height * 3), 0xFF);
    paint(im, 0, 0);
    return Bitmap(im);
}

// State of one preview window, shared by both window procedures. The constructor reads the chart
// through the member pair, so pair has to stay declared before chart.
struct Preview {
    explicit Preview(std::shared_ptr<const core::PairPreview> shown)
        : pair(std::move(shown)), chart(pair->chart) {}
    std::shared_ptr<const core::PairPreview> pair;
    Bitmap chart;
    std::vector<Bitmap> swatches;  // one per swatch item of the legend, in order
    int zoom = 1;
    // Offset of the view's top left corner in zoomed pixels, not chart pixels. Code may set it out
    // of range as long as update_scroll follows.
    int scroll_x = 0, scroll_y = 0;
    HFONT font = nullptr;
    bool own_font = false;  // made for a window without an owner
    HWND view = nullptr, verdict = nullptr, zoom_out = nullptr, zoom_in = nullptr;
    // Set by layout and read by paint_legend to place the first legend row.
    int verdict_height = 0;
};

// Null until WM_NCCREATE has stored the pointer, and null again after WM_NCDESTROY, so callers
// check it.
Preview *preview_of(HWND w) {
    return reinterpret_cast<Preview *>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

// The scroll bars of the chart view for the zoomed chart in its client area.
void update_scroll(Preview &p) {
    RECT r;
    GetClientRect(p.view, &r);
    const int w = p.chart.width * p.zoom, h = p.chart.height * p.zoom;
    // A chart smaller than the view gets the range 0 to 0 and stays at the top left corner.
    p.scroll_x = std::clamp(p.scroll_x, 0, std::max(0, w - static_cast<int>(r.right)));
    p.scroll_y = std::clamp(p.scroll_y, 0, std::max(0, h - static_cast<int>(r.bottom)));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // Keeps a bar visible but disabled when there is nothing to scroll, so the client area does
    // not change size as bars come and go.
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range is inclusive and the bar stops at nMax - nPage + 1, which matches the clamp above:
    // 1000 pixels in a 300 pixel view give 999 - 300 + 1 = 700.
    si.nMax = std::max(0, w - 1);
    si.nPage = static_cast<UINT>(r.right);
    si.nPos = p.scroll_x;
    SetScrollInfo(p.view, SB_HORZ, &si, TRUE);
    si.nMax = std::max(0, h - 1);
    si.nPage = static_cast<UINT>(r.bottom);
    si.nPos = p.scroll_y;
    SetScrollInfo(p.view, SB_VERT, &si, TRUE);
    InvalidateRect(p.view, nullptr, TRUE);
}

void set_zoom(Preview &p, int zoom) {
    RECT r;
    GetClientRect(p.view, &r);
    // Must be tested before the zoom changes. With a 400 pixel chart, a 300 pixel view and offset
    // 100, the view is at the bottom; at zoom 2 the offset becomes 800 and is clamped to 500.
    // Elsewhere the pixel offset is kept as it is.
    const bool at_bottom = p.scroll_y + r.bottom >= p.chart.height * p.zoom;
    p.zoom = std::clamp(zoom, 1, kMaxZoom);
    if (at_bottom)
        p.scroll_y = p.chart.height * p.zoom;  // clamped to the bottom
    update_scroll(p);
}

// Serves both bars, since the horizontal codes have the same values as the vertical ones used
// here. pos refers to the field itself, and steps past either end are corrected by update_scroll.
void scroll(Preview &p, int bar, WPARAM w) {
    int &pos = bar == SB_HORZ ? p.scroll_x : p.scroll_y;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(p.view, bar, &si);
    switch (LOWORD(w)) {
        case SB_LINEUP:
            pos -= 16;
            break;
        case SB_LINEDOWN:
            pos += 16;
            break;
        case SB_PAGEUP:
            pos -= static_cast<int>(si.nPage);
            break;
        case SB_PAGEDOWN:
            pos += static_cast<int>(si.nPage);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // nTrackPos has the full 32-bit position, while the one packed into the message has
            // just 16 bits and would wrap on a tall zoomed chart.
            pos = si.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            // nMax lies beyond the last valid offset; the clamp brings it back.
            pos = si.nMax;
            break;
    }
    update_scroll(p);
}

LRESULT CALLBACK chart_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    Preview *p = preview_of(GetParent(w));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (p)
                p->chart.draw(dc, -p->scroll_x, -p->scroll_y, p->zoom);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_SIZE:
            if (p)
                update_scroll(*p);
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (p)
                scroll(*p, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wp);
            return 0;
        case WM_MOUSEWHEEL:
            if (p) {
                const int delta = GET_WHEEL_DELTA_WPARAM(wp);
                if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) {
                    // One zoom step per message, whatever the size of the delta.
                    set_zoom(*p, p->zoom + (delta > 0 ? 1 : -1));
                } else {
                    // A wheel notch is 120, so it moves the chart 60 pixels. Turning the wheel
                    // forward gives a positive delta and moves towards the top.
                    p->scroll_y -= delta / 2;
                    update_scroll(*p);
                }
            }
            return 0;
        case kPreviewChartSize:
            // The unzoomed size, width in the low word and height in the high word, so each is
            // limited to 16 bits.
            return p ? MAKELRESULT(p->chart.width, p->chart.height) : 0;
        case kPreviewZoom:
            return p ? p->zoom : 0;
    }
    return DefWindowProcW(w, message, wp, lp);
}

void layout(HWND w, Preview &p) {
    RECT r;
    GetClientRect(w, &r);
    // With a client width of 900 the panel starts at 520 and the view is 504 wide, from 8 to 512.
    // In a very narrow window the panel stops at the margin and the view shrinks to 1 pixel.
    const int side_x = std::max(kMargin, static_cast<int>(r.right) - kSideWidth);
    MoveWindow(p.view, kMargin, kMargin, std::max(1, side_x - 2 * kMargin),
               std::max(1, static_cast<int>(r.bottom) - 2 * kMargin), TRUE);
    // The verdict as tall as its text, wrapped at the panel's width.
    HDC dc = GetDC(w);
    // The text must be measured in the font the verdict control uses, or the computed height would
    // not fit it.
    HGDIOBJ old = SelectObject(dc, p.font);
    const std::wstring verdict = wide(core::verdict_text(*p.pair));
    RECT need{0, 0, kSideWidth - 2 * kMargin, 0};
    // DT_CALCRECT draws nothing; it keeps the width and extends need.bottom to the wrapped height.
    DrawTextW(dc, verdict.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    p.verdict_height = need.bottom;
    MoveWindow(p.verdict, side_x, kMargin, kSideWidth - 2 * kMargin, need.bottom, TRUE);
    const int button_y = static_cast<int>(r.bottom) - kMargin - 26;
    MoveWindow(p.zoom_out, side_x, button_y, 80, 26, TRUE);
    MoveWindow(p.zoom_in, side_x + 88, button_y, 80, 26, TRUE);
    // The legend is painted on this window itself and moves with the verdict height and the right
    // edge, so the whole client area is redrawn.
    InvalidateRect(w, nullptr, TRUE);
}

// The legend under the verdict: swatches as pictures, words in the dialog's language.
void paint_legend(HWND w, HDC dc, const Preview &p) {
    RECT r;
    GetClientRect(w, &r);
    const int left = std::max(kMargin, static_cast<int>(r.right) - kSideWidth);
    const int right = static_cast<int>(r.right) - kMargin;
    HGDIOBJ old = SelectObject(dc, p.font);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    // Row height is the taller of text and swatch plus a gap of 6, which is taken off again below
    // to centre swatches.
    const int line = std::max(static_cast<int>(tm.tmHeight), inspect::Legend::kSwatch) + 6;
    int y = kMargin + p.verdict_height + 16;
    const std::wstring heading = wide(core::text::kLegendHeading);
    TextOutW(dc, left, y, heading.c_str(), static_cast<int>(heading.size()));
    y += line;
    int x = left;
    size_t swatch = 0;
    for (const inspect::ChartLegendItem &item : p.pair->legend) {
        if (item.line_break) {
            x = left;
            y += line;
            continue;
        }
        if (item.swatch) {
            if (x + inspect::Legend::kSwatch > right) {
                x = left;
                y += line;
            }
            // The index advances once per swatch drawn and relies on open_preview having filled
            // the list in the same legend order.
            p.swatches[swatch++].draw(dc, x, y + (line - 6 - inspect::Legend::kSwatch) / 2, 1);
            x += inspect::Legend::kSwatch + 4;
            continue;
        }
        const std::wstring t = wide(
            item.word != inspect::LegendWord::kNone ? core::legend_text(item.word) : item.number);
        SIZE size;
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
        // A word too wide for the panel is not moved when it already starts a row, since that
        // would just leave an empty row.
        if (x > left && x + size.cx > right) {
            x = left;
            y += line;
        }
        TextOutW(dc, x, y, t.c_str(), static_cast<int>(t.size()));
        x += size.cx + 8;
    }
    SelectObject(dc, old);
}

LRESULT CALLBACK preview_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    Preview *p = preview_of(w);
    switch (message) {
        case WM_NCCREATE: {
            auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
            // lpCreateParams is the Preview given to CreateWindowExW. Breaking out to
            // DefWindowProcW matters, because returning 0 here would cancel the creation.
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            break;
        }
        case WM_SIZE:
            // Size messages can arrive before the children exist; open_preview calls layout itself
            // once they do.
            if (p && p->view)
                layout(w, *p);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (p)
                paint_legend(w, dc, *p);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_COMMAND:
            if (p && LOWORD(wp) == kPreviewZoomIn)
                set_zoom(*p, p->zoom + 1);
            else if (p && LOWORD(wp) == kPreviewZoomOut)
                set_zoom(*p, p->zoom - 1);
            return 0;
        case WM_MOUSEWHEEL:
            if (p)
                return SendMessageW(p->view, message, wp, lp);
            return 0;
        case WM_CLOSE:
            DestroyWindow(w);
            return 0;
        case WM_NCDESTROY:
            // The children are already gone at this point, so nothing still draws with the font. A
            // font borrowed from the owner is left alone.
            if (p && p->own_font)
                DeleteObject(p->font);
            delete p;
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            break;
    }
    return DefWindowProcW(w, message, wp, lp);
}

void register_classes(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = preview_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // arrow
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPreviewClass;
    RegisterClassExW(&wc);  // fails harmlessly once registered
    wc.lpfnWndProc = chart_proc;
    // White fills the area around a chart smaller than the view; update_scroll requests the erase.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kChartClass;
    RegisterClassExW(&wc);
}

}  // namespace

HWND open_preview(HINSTANCE instance, HWND owner, std::shared_ptr<const core::PairPreview> pair) {
    register_classes(instance);
    // The Preview holds its own share of pair, so the data outlives the caller's pointer for as
    // long as the window is open.
    auto *p = new Preview(pair);
    for (const inspect::ChartLegendItem &item : pair->legend)
        if (item.swatch)
            p->swatches.push_back(swatch_bitmap(item.swatch));
    p->font = owner ? reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0)) : nullptr;
    // Also reached when an owner exists but reports no font. The negative height asks for a
    // character height of 9 points: 12 pixels at 96 dots per inch.
    if (!p->font) {
        HDC screen = GetDC(nullptr);
        p->font = CreateFontW(-MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                              FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                              L"\u5b8b\u4f53");  // 宋体
        ReleaseDC(nullptr, screen);
        p->own_font = true;
    }
    const std::wstring caption =
        wide(core::text::fill(core::text::kPreviewCaption, {core::file_name(pair->control_path)}));
    HWND w =
        CreateWindowExW(0, kPreviewClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, 960, 640, owner, nullptr, instance, p);
    if (!w) {
        if (p->own_font)
            DeleteObject(p->font);
        delete p;
        return nullptr;
    }
    // The 10 by 10 size is a placeholder until layout runs. For a child window the menu argument
    // carries the control id, which WM_COMMAND later reports.
    auto child = [&](const wchar_t *cls, const std::wstring &text, DWORD style, int id) {
        HWND c =
            CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, w,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(p->font), FALSE);
        return c;
    };
    p->view = child(kChartClass, L"", WS_BORDER | WS_HSCROLL | WS_VSCROLL, kPreviewChart);
    p->verdict =
        child(L"Static", wide(core::verdict_text(*pair)), SS_LEFT | SS_NOPREFIX, kPreviewVerdict);
    p->zoom_out =
        child(L"Button", wide(core::text::kZoomOut), BS_PUSHBUTTON | WS_TABSTOP, kPreviewZoomOut);
    p->zoom_in =
        child(L"Button", wide(core::text::kZoomIn), BS_PUSHBUTTON | WS_TABSTOP, kPreviewZoomIn);
    layout(w, *p);
    // Row 1 is at the bottom: the chart opens there, twice its size when it is small.
    p->scroll_y = p->chart.height * kMaxZoom;
    // The offset just set counts as being at the bottom, so set_zoom keeps the view there. A chart
    // 200 pixels high opens at 400.
    set_zoom(*p, p->chart.height < 300 ? 2 : 1);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    return w;
}

}  // namespace kolvar::win32
