/*
 * Paints a decoded pattern into an RGB image, with optional grid, line numbers and legend. The
 * Picture constructor does all of it in a fixed order: sizes first, then the buffer, then the
 * painting. cell() depends on the pitch, margin and line count, so these must be set before
 * anything is placed.
 */
#include "decode/png_render.h"

#include <algorithm>

#include "decode/font.h"
#include "decode/legend.h"
#include "decode/png_write.h"

namespace kolvar::inspect {

namespace {

// Gives 1 for 0 as well, and 3 for 120.
int digit_count(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

Legend colour_legend(const Pattern &p, bool bottom_up) {
    Legend l;
    l.text(bottom_up ? "line 1 at the bottom" : "line 1 at the top").line_break();
    l.text("colours:");
    for (int v : pattern_colours(p))
        l.solid(colour_of(static_cast<uint8_t>(v))).text(std::to_string(v));
    return l;
}

}  // namespace

void put_pixel(Image &image, int x, int y, Rgb colour) {
    // Clipping here lets labels and swatches run over an edge without writing outside the buffer,
    // provided `rgb` holds width * height * 3 bytes.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
    image.rgb[i] = colour.r;
    image.rgb[i + 1] = colour.g;
    image.rgb[i + 2] = colour.b;
}

Picture::Picture(const Pattern &p, const PictureOptions &o) : o_(o) {
    o_.scale = std::max(1, o_.scale);
    lines_ = p.height;
    int g = o_.grid ? 1 : 0;
    pitch_ = o_.scale + g;
    // Digits grow with the pitch: scale 16 with a grid gives pitch 17, factor 2 and digits 10
    // pixels high. For 120 lines the margin is then 2 * (2 + 4 * 3) = 28 pixels.
    int factor = std::max(1, pitch_ / 8);
    // Every line numbered when the digits fit in a line, else every 2nd, 5th, 10th, 20th, ...
    const int digit_h = kGlyphHeight * factor;
    const int step = label_step(pitch_, digit_h);
    if (o_.line_numbers && p.height > 0)
        margin_ = factor * (2 + kGlyphAdvance * digit_count(p.height));
    // Each cell brings only its left and top grid line; the added g closes the grid at the right
    // and bottom.
    int cells_width = margin_ + p.width * pitch_ + g;
    int cells_height = p.height * pitch_ + g;
    Legend legend;
    int legend_top = cells_height + 4, legend_h = 0;
    if (o_.legend && p.width > 0 && p.height > 0) {
        legend = colour_legend(p, o_.bottom_up);
        // The width must be final before the height is asked for, since it decides where the
        // legend wraps. The 4 pixels are a border of 2 on each side.
        cells_width = std::max(cells_width, legend.widest_item() + 4);
        legend_h = legend.height(cells_width - 4) + 4;
    }
    image_.width = cells_width;
    image_.height = cells_height + legend_h;
    image_.rgb.assign(static_cast<size_t>(image_.width) * static_cast<size_t>(image_.height) * 3,
                      0xFF);
    // The whole cell area is filled with the grid colour, and the cells painted over it leave the
    // lines showing. The order cannot be swapped.
    if (o_.grid)
        for (int y = 0; y < cells_height; ++y)
            for (int x = margin_; x < margin_ + p.width * pitch_ + g; ++x)
                put(x, y, kGridColour);
    for (int line0 = 0; line0 < p.height; ++line0) {
        for (int c = 0; c < p.width; ++c) {
            CellOrigin at = cell(line0, c);
            Rgb colour = colour_of(p.at(line0, c));
            for (int dy = 0; dy < o_.scale; ++dy)
                for (int dx = 0; dx < o_.scale; ++dx)
                    put(at.x + dx, at.y + dy, colour);
        }
    }
    if (o_.line_numbers) {
        // A number centred on a thin line at the top or bottom edge is moved inside the picture;
        // one that then comes too close to its neighbour is left out.
        NumberColumn numbers;
        for (int n = step; n <= p.height; n += step) {
            int y = cell(n - 1, 0).y + (o_.scale - digit_h) / 2;
            // The inner max keeps the upper bound from falling below 0 when the picture is lower
            // than a digit, as std::clamp needs ordered bounds.
            y = std::clamp(y, 0, std::max(0, cells_height - digit_h));
            if (!numbers.place(y, digit_h))
                continue;
            // Numbers are right-aligned: with factor 2 and margin 28, one digit starts at x = 18
            // and three digits at x = 2.
            int x = margin_ - factor - kGlyphAdvance * factor * digit_count(n);
            digits(x, y, n, factor);
        }
    }
    if (legend_h)
        legend.draw(image_, 2, legend_top, image_.width - 4);
}

CellOrigin Picture::cell(int line0, int c) const {
    int g = o_.grid ? 1 : 0;
    // Bottom-up reverses the rows: of 10 lines, line0 = 0 lands in row 9.
    int row = o_.bottom_up ? lines_ - 1 - line0 : line0;
    return {margin_ + g + c * pitch_, g + row * pitch_};
}

void Picture::put(int x, int y, Rgb colour) {
    put_pixel(image_, x, y, colour);
}

void Picture::digits(int x, int y, int number, int factor) {
    draw_text(std::to_string(number), x, y, factor,
              [&](int px, int py) { put(px, py, kDigitColour); });
}

bool write_png(const std::string &path, const Image &image, std::string *error) {
    return write_png(path, image.rgb, image.width, image.height, error);
}

}  // namespace kolvar::inspect
