#include "decode/png_render.h"

#ifndef KOLVAR_PNG_STB
#include <png.h>
#endif

#include <algorithm>
#include <cstring>

namespace kolvar::inspect {

namespace {

// Digits 0 to 9 in a 3 x 5 bitmap: one row a byte, bit 2 the left column.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kDigitWidth = 3, kDigitHeight = 5, kDigitAdvance = 4;

int digit_count(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

Picture::Picture(const Pattern &p, const PictureOptions &o) : o_(o) {
    o_.scale = std::max(1, o_.scale);
    int g = o_.grid ? 1 : 0;
    pitch_ = o_.scale + g;
    int factor = std::max(1, pitch_ / 8);
    int step = 1;
    if (o_.line_numbers && p.height > 0) {
        // Label every line when a digit fits in one, else every 2nd, 5th, 10th, 20th, ...
        static const int kSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
        for (int s : kSteps) {
            step = s;
            if (s * pitch_ >= kDigitHeight * factor + 1)
                break;
        }
        margin_ = factor * (2 + kDigitAdvance * digit_count(p.height));
    }
    image_.width = margin_ + p.width * pitch_ + g;
    image_.height = p.height * pitch_ + g;
    image_.rgb.assign(static_cast<size_t>(image_.width) * static_cast<size_t>(image_.height) * 3,
                      0xFF);
    if (o_.grid)
        for (int y = 0; y < image_.height; ++y)
            for (int x = margin_; x < image_.width; ++x)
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
        for (int n = step; n <= p.height; n += step) {
            int y = cell(n - 1, 0).y + std::max(0, (o_.scale - kDigitHeight * factor) / 2);
            int x = margin_ - factor - kDigitAdvance * factor * digit_count(n);
            digits(x, y, n, factor);
        }
    }
}

CellOrigin Picture::cell(int line0, int c) const {
    int g = o_.grid ? 1 : 0;
    return {margin_ + g + c * pitch_, g + line0 * pitch_};
}

void Picture::put(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height)
        return;
    size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(image_.width) + static_cast<size_t>(x)) * 3;
    image_.rgb[i] = colour.r;
    image_.rgb[i + 1] = colour.g;
    image_.rgb[i + 2] = colour.b;
}

void Picture::digits(int x, int y, int number, int factor) {
    std::string text = std::to_string(number);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t *glyph = kDigits[text[i] - '0'];
        int gx = x + static_cast<int>(i) * kDigitAdvance * factor;
        for (int row = 0; row < kDigitHeight; ++row)
            for (int col = 0; col < kDigitWidth; ++col)
                if (glyph[row] & (4 >> col))
                    for (int dy = 0; dy < factor; ++dy)
                        for (int dx = 0; dx < factor; ++dx)
                            put(gx + col * factor + dx, y + row * factor + dy, kDigitColour);
    }
}

#ifndef KOLVAR_PNG_STB  // else png_write_stb.cpp
bool write_png(const std::string &path, const Image &image, std::string *error) {
    if (image.width <= 0 || image.height <= 0) {
        if (error)
            *error = "the pattern has no pixels, so there is no picture to write";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        if (error)
            *error = std::string("cannot write ") + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
#endif

}  // namespace kolvar::inspect
