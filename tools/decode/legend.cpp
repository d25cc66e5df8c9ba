/*
 * Collects swatches, labels and breaks in order and sets them out in wrapping lines. height() and
 * draw() run the same layout(), the first with a callback that does nothing, so the measured
 * height agrees with the drawing as long as both get the same width.
 */
#include "decode/legend.h"

#include <algorithm>

#include "decode/font.h"

namespace kolvar::inspect {

namespace {
constexpr int kGap = 6;  // pixels after every item
}

int Legend::Item::width() const {
    if (is_break)
        return 0;
    // A swatch takes 10 + 3 pixels, so it stands closer to its own label than the 6 pixels of kGap
    // that follow a label.
    if (paint)
        return kSwatch + 3;
    return text_width(text, kFactor) + kGap;
}

Legend &Legend::text(std::string s) {
    items_.push_back(Item{std::move(s), nullptr, false});
    return *this;
}

Legend &Legend::swatch(Painter paint) {
    items_.push_back(Item{{}, std::move(paint), false});
    return *this;
}

Legend &Legend::solid(Rgb colour) {
    return swatch(solid_painter(colour));
}

Legend::Painter Legend::solid_painter(Rgb colour) {
    // The colour is captured by value, because the painter is kept in the item list and runs after
    // this call has returned.
    return [colour](Image &im, int x, int y) {
        for (int dy = 0; dy < kSwatch; ++dy)
            for (int dx = 0; dx < kSwatch; ++dx) {
                bool edge = dx == 0 || dy == 0 || dx == kSwatch - 1 || dy == kSwatch - 1;
                put_pixel(im, x + dx, y + dy, edge ? kInkColour : colour);
            }
    };
}

Legend &Legend::line_break() {
    items_.push_back(Item{{}, nullptr, true});
    return *this;
}

int Legend::widest_item() const {
    int w = 0;
    for (const Item &i : items_)
        w = std::max(w, i.width());
    return w;
}

int Legend::layout(int width, const std::function<void(const Item &, int, int)> &place) const {
    if (items_.empty())
        return 0;
    int x = 0, y = 0;
    for (size_t k = 0; k < items_.size(); ++k) {
        const Item &i = items_[k];
        if (i.is_break) {
            x = 0;
            y += kLine;
            continue;
        }
        // A swatch moves to the next line together with the label that follows it.
        int need = i.width();
        if (i.paint && k + 1 < items_.size() && !items_[k + 1].paint && !items_[k + 1].is_break)
            need += items_[k + 1].width();
        bool follows_swatch = k > 0 && items_[k - 1].paint && !i.paint;
        // With width 100 and x at 80, a swatch of 13 and its label of 14 would end at 107, so both
        // start a new line. The label itself never wraps, as its width was counted with the
        // swatch. The x > 0 test keeps an item wider than the line from leaving an empty line
        // above it.
        if (x > 0 && !follows_swatch && x + need > width) {
            x = 0;
            y += kLine;
        }
        place(i, x, y);
        x += i.width();
    }
    // y is the top of the last line, so that line's height is still to be added; a break at the
    // end therefore counts as one more line.
    return y + kLine;
}

int Legend::height(int width) const {
    return layout(std::max(width, widest_item()), [](const Item &, int, int) {});
}

void Legend::draw(Image &image, int left, int top, int width) const {
    layout(std::max(width, widest_item()), [&](const Item &i, int x, int y) {
        if (i.paint)
            i.paint(image, left + x, top + y);
        else
            draw_text(i.text, left + x, top + y, kFactor,
                      [&](int px, int py) { put_pixel(image, px, py, kInkColour); });
    });
}

}  // namespace kolvar::inspect
