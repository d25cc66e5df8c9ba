// Legends under the pictures: swatches and short capital-letter labels, laid out in lines that
// wrap at the picture's width.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "decode/font.h"
#include "decode/png_render.h"

namespace kolvar::inspect {

class Legend {
  public:
    // Paints a swatch of kSwatch x kSwatch pixels with its top left corner at (x, y).
    using Painter = std::function<void(Image &, int x, int y)>;
    static constexpr int kFactor = 2;  // text drawn twice the font's size
    static constexpr int kSwatch = kGlyphHeight * kFactor;
    static constexpr int kLine = kSwatch + 4;

    Legend &text(std::string s);
    Legend &swatch(Painter paint);
    Legend &solid(Rgb colour);  // a filled square with a thin dark border
    static Painter solid_painter(Rgb colour);
    Legend &line_break();

    // Height of the legend laid out `width` pixels wide (at least the widest single item).
    int height(int width) const;
    int widest_item() const;
    void draw(Image &image, int left, int top, int width) const;

  private:
    struct Item {
        std::string text;  // empty for a swatch or a break
        Painter paint;
        bool is_break = false;
        int width() const;
    };
    // Calls place(item, x, y) for every item laid out from (0, 0); returns the height used.
    int layout(int width, const std::function<void(const Item &, int, int)> &place) const;
    std::vector<Item> items_;
};

inline constexpr Rgb kInkColour = {0x20, 0x20, 0x20};

}  // namespace kolvar::inspect
