// The preview of a new pair on Windows: a window with the knitting chart as a bitmap, zoomable
// and scrollable with row 1 at the bottom, and beside it the pair check's verdict and the
// chart's legend in the dialog's language.
#pragma once

#include <windows.h>

#include <memory>

#include "core/pair_preview.h"

namespace kolvar::win32 {

// Control identifiers of the preview window.
inline constexpr int kPreviewChart = 1040;    // the chart view, which scrolls
inline constexpr int kPreviewVerdict = 1041;  // the verdict text
inline constexpr int kPreviewZoomOut = 1042;
inline constexpr int kPreviewZoomIn = 1043;

// Asked of the chart view: the chart's size in its own pixels, MAKELRESULT(width, height).
inline constexpr UINT kPreviewChartSize = WM_APP + 1;
// Asked of the chart view: the zoom, in screen pixels per chart pixel.
inline constexpr UINT kPreviewZoom = WM_APP + 2;

// Opens the preview of `pair` in a window of its own, owned by `owner` (whose font it takes;
// without an owner, the dialogs' 9-point "宋体"); it lives until the operator closes it or the
// owner goes. Returns the window, or nothing when it could not be made.
HWND open_preview(HINSTANCE instance, HWND owner, std::shared_ptr<const core::PairPreview> pair);

}  // namespace kolvar::win32
