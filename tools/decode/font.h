// A 3 x 5 pixel font for the labels of the pictures: digits, capital letters and a few signs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace kolvar::inspect
