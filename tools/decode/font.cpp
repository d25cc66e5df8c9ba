/*
 * Draws text with a small built-in bitmap font and helps to place number labels so that they do
 * not touch. Pixels go out through a callback, so the drawing knows nothing of the image it lands
 * in and does no clipping of its own.
 */
#include "decode/font.h"

#include <cctype>

namespace kolvar::inspect {

namespace {

// One character as rows from top to bottom, where bit value 4 is the left column, 2 the middle and
// 1 the right. In 'L' the rows 4, 4, 4, 4, 7 form a left stem on a full base.
struct Glyph {
    char ch;
    uint8_t rows[kGlyphHeight];
};

// The space must stay first, because glyph() falls back to the first entry for characters not
// found here.
constexpr Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 7, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}},
    {'7', {7, 1, 1, 1, 1}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}},
    {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}},
    {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}},
    {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}},
    {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}},
    {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}},
    {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}},
    {'Z', {7, 1, 2, 4, 7}}, {'+', {0, 2, 7, 2, 0}}, {'-', {0, 0, 7, 0, 0}}, {':', {0, 2, 0, 2, 0}},
    {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}}, {'/', {1, 1, 2, 4, 4}}, {'(', {1, 2, 2, 2, 1}},
    {')', {4, 2, 2, 2, 4}}, {'=', {0, 7, 0, 7, 0}}, {'#', {5, 7, 5, 7, 5}},
};

}  // namespace

// Lower case letters share the capitals' shapes. The result points into the static table and is
// never null.
const uint8_t *glyph(char ch) {
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const Glyph &g : kGlyphs)
        if (g.ch == up)
            return g.rows;
    return kGlyphs[0].rows;
}

// The gap after the last character is not counted. With an advance of 4, three characters at
// factor 2 take (3 * 4 - 1) * 2 = 22 pixels.
int text_width(const std::string &text, int factor) {
    if (text.empty())
        return 0;
    return (static_cast<int>(text.size()) * kGlyphAdvance - 1) * factor;
}

// Each lit font pixel becomes a square of factor by factor plot calls, with (x, y) as the top left
// corner of the text. A factor of 0 or less plots nothing.
void draw_text(const std::string &text, int x, int y, int factor,
               const std::function<void(int, int)> &plot) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t *rows = glyph(text[i]);
        int gx = x + static_cast<int>(i) * kGlyphAdvance * factor;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (rows[row] & (4 >> col))
                    for (int dy = 0; dy < factor; ++dy)
                        for (int dx = 0; dx < factor; ++dx)
                            plot(gx + col * factor + dx, y + row * factor + dy);
    }
}

// Keeps at least one free pixel row between labels: after 10 to 14 is taken, a label at 15 is
// refused and one at 16 fits. Earlier labels win, and a refused one is not recorded.
bool NumberColumn::place(int y, int height) {
    int last = y + height - 1;
    for (auto [a, b] : taken_)
        if (y <= b + 1 && last >= a - 1)
            return false;
    taken_.emplace_back(y, last);
    return true;
}

// Finds the smallest step of the series 1, 2, 5, 10, 20, 50 whose labels leave a free pixel
// between them. Pitch 3 and glyph height 5 need 6 pixels, so the step is 2. Raising the pitch to
// at least 1 lets the loop reach its end.
int label_step(int pitch, int glyph_height) {
    pitch = pitch < 1 ? 1 : pitch;
    for (int base = 1;; base *= 10)
        for (int m : {1, 2, 5})
            if (m * base * pitch >= glyph_height + 1)
                return m * base;
}

}  // namespace kolvar::inspect
