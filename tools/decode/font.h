// A 3 x 5 pixel font for the labels of the pictures: digits, capital letters and a few signs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kolvar::inspect {

inline constexpr int kGlyphWidth = 3, kGlyphHeight = 5, kGlyphAdvance = 4;

// The five rows of a character's glyph, bit 2 the left column; lower-case letters are drawn as
// capitals and characters without a glyph as a blank.
const uint8_t *glyph(char ch);

// Width in image pixels of `text` drawn `factor` times enlarged.
int text_width(const std::string &text, int factor);

// Draws `text` with its top left corner at (x, y), calling plot(x, y) for every ink pixel.
void draw_text(const std::string &text, int x, int y, int factor,
               const std::function<void(int, int)> &plot);

// The numbers of a margin (row or line numbers): a label is placed only when it keeps at least
// one blank pixel row from every label placed before it, so that numbers never touch.
class NumberColumn {
  public:
    // Whether a label over image rows y to y + height - 1 fits; if so it counts as placed.
    bool place(int y, int height);

  private:
    std::vector<std::pair<int, int>> taken_;  // first and last image row of each label
};

// The smallest of 1, 2, 5, 10, 20, 50, ... rows such that labels that many rows of `pitch`
// image pixels apart keep a blank pixel row between digits `glyph_height` pixels high.
int label_step(int pitch, int glyph_height);

}  // namespace kolvar::inspect
