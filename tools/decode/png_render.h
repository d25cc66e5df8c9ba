// Pictures of a pattern: one cell of scale x scale image pixels per pattern pixel, pattern
// line 1 at the top (or at the bottom, as the fabric is read), in a fixed 16-colour palette,
// with a legend of the colours underneath when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/pattern_decode.h"

namespace kolvar::inspect {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// Colour 0 (empty) is white, 15 is black; 1 to 14 are well-separated hues. Values above 15
// (group numbers of appended slot rows) are drawn in kBeyondPalette.
inline constexpr Rgb kPalette[16] = {
    {0xFF, 0xFF, 0xFF}, {0xE6, 0x19, 0x4B}, {0x3C, 0xB4, 0x4B}, {0xFF, 0xE1, 0x19},
    {0x43, 0x63, 0xD8}, {0xF5, 0x82, 0x31}, {0x91, 0x1E, 0xB4}, {0x42, 0xD4, 0xF4},
    {0xF0, 0x32, 0xE6}, {0xBF, 0xEF, 0x45}, {0xFA, 0xBE, 0xD4}, {0x46, 0x99, 0x90},
    {0xDC, 0xBE, 0xFF}, {0x9A, 0x63, 0x24}, {0x80, 0x00, 0x00}, {0x00, 0x00, 0x00},
};
inline constexpr Rgb kBeyondPalette = {0x80, 0x80, 0x80};
inline constexpr Rgb kGridColour = {0xC8, 0xC8, 0xC8};
inline constexpr Rgb kDigitColour = {0x40, 0x40, 0x40};

inline Rgb colour_of(uint8_t v) {
    return v < 16 ? kPalette[v] : kBeyondPalette;
}

struct PictureOptions {
    int scale = 4;              // image pixels per pattern pixel, each way
    bool grid = false;          // 1-pixel grid lines between and around the cells
    bool line_numbers = false;  // pattern line numbers in a margin on the left
    bool legend = false;        // the colours that occur, with their numbers, underneath
    bool bottom_up = false;     // pattern line 1 at the bottom
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    Rgb at(int x, int y) const {
        size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Where the cell of pixel c of pattern line line0 + 1 starts in the picture.
struct CellOrigin {
    int x, y;
};

class Picture {
  public:
    Picture(const Pattern &p, const PictureOptions &o);
    const Image &image() const { return image_; }
    CellOrigin cell(int line0, int c) const;
    int margin() const { return margin_; }

  private:
    void put(int x, int y, Rgb colour);
    void digits(int x, int y, int number, int factor);
    PictureOptions o_;
    int pitch_;
    int lines_ = 0;
    int margin_ = 0;
    Image image_;
};

// Puts one pixel, ignoring positions outside the image.
void put_pixel(Image &image, int x, int y, Rgb colour);

// Writes the image as an 8-bit RGB PNG; false with a one-line reason on failure.
bool write_png(const std::string &path, const Image &image, std::string *error);

}  // namespace kolvar::inspect
