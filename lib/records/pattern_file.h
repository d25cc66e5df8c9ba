// The pattern file (.dat): a 16-byte PatternHeader (width, height, 12 reserved zero bytes)
// followed by `height` pixel rows of width / 2 bytes, two 4-bit pixels per byte (even pixel in
// the high four bits). Pattern line n is pixel row n - 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace tarvo {

inline constexpr size_t kPatternHeaderSize = 16;
namespace pattern_header {
inline constexpr size_t kWidth = 0;   // 16-bit LE, pixels per row (even)
inline constexpr size_t kHeight = 2;  // 16-bit LE, pixel rows
}  // namespace pattern_header
static_assert(pattern_header::kHeight + 2 <= kPatternHeaderSize,
              "width and height lie in the 16-byte header");

// The largest width or height that the later passes, which read both as signed 16-bit
// numbers, can take.
inline constexpr int kMaxPatternExtent = 32767;

inline uint16_t pattern_width(const uint8_t *header) {
    return u16le(header + pattern_header::kWidth);
}
inline uint16_t pattern_height(const uint8_t *header) {
    return u16le(header + pattern_header::kHeight);
}
inline void set_pattern_width(uint8_t *header, uint16_t v) {
    put_u16le(header + pattern_header::kWidth, v);
}
inline void set_pattern_height(uint8_t *header, uint16_t v) {
    put_u16le(header + pattern_header::kHeight, v);
}

// Pixel values with a meaning of their own: 0 is empty, 15 holds no stitch, and the cast-on
// lines mark their needles with colours 4 and 5 (odd and even pixels, counted from 1) and
// their borders with colour 3.
namespace pixel {
inline constexpr uint8_t kEmpty = 0;
inline constexpr uint8_t kNoStitch = 15;
inline constexpr uint8_t kOddStitch = 4;
inline constexpr uint8_t kEvenStitch = 5;
inline constexpr uint8_t kBorder = 3;
}  // namespace pixel

// A stitch pixel holds a colour from 1 to 14.
inline constexpr bool is_stitch_pixel(uint8_t v) {
    return v > pixel::kEmpty && v < pixel::kNoStitch;
}

// Pixel c of a pixel row (even c in the high four bits of byte c / 2).
inline uint8_t pixel_at(const uint8_t *row, size_t c) {
    uint8_t b = row[c / 2];
    return (c % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}
inline void set_pixel(uint8_t *row, size_t c, uint8_t v) {
    uint8_t &b = row[c / 2];
    if (c % 2 == 0)
        b = static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
    else
        b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
}

}  // namespace tarvo
