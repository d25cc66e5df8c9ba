// The range pass and the pattern writer: measure the first pattern block of a source and turn
// its block lines into the pixel rows of the pattern file.
//
// A pattern block opens with 80 00 02 E1 FC E3; every block line opens with the marker 03 03 and
// runs to the next marker; 03 03 01 ends the block. Each data byte of a block line carries one
// stitch of two pixel rows: bits 7, 6, 5 (or code 15 by bit 1) for the upper row and bits 4, 3, 2
// (or code 15 by bit 0) for the lower row, each three-bit field read lowest code bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace tarvo {

struct PixelCodes {
    uint8_t upper = 0;
    uint8_t lower = 0;
};

// The two pixel codes (0 to 7, or 15) that one data byte of a block line gives.
constexpr PixelCodes pixel_codes(uint8_t b) {
    auto field = [](uint8_t high, uint8_t mid, uint8_t low) {
        return static_cast<uint8_t>(high | (mid << 1) | (low << 2));
    };
    auto bit = [b](int n) { return static_cast<uint8_t>((b >> n) & 1); };
    PixelCodes p;
    p.upper = bit(1) ? 15 : field(bit(7), bit(6), bit(5));
    p.lower = bit(0) ? 15 : field(bit(4), bit(3), bit(2));
    return p;
}

// The range of a pattern block: W, the longest block line in data bytes, and H, two pixel
// rows per block line. Both are 0 when the source holds no pattern block.
struct PatternRange {
    size_t width = 0;
    size_t height = 0;
    bool has_block = false;       // the source holds a pattern block signature
    bool has_end_marker = false;  // the block ends with its end marker, not at the end of the file
    size_t signature_at = 0;      // where the block's signature starts (with has_block)
};

// Measures the first pattern block of the source. Nothing when there is no source at all
// (an empty buffer); otherwise it always yields a range, whatever the source holds.
std::optional<PatternRange> measure_pattern(ByteSlice source);

// The `width` field of the pattern file for a range: W rounded up to an even pixel count.
inline size_t pattern_file_width(const PatternRange &r) {
    return (r.width + 1) / 2 * 2;
}

// True when the pattern file's header can hold the range: the later passes read `width` and
// `height` as signed 16-bit numbers.
bool pattern_range_fits(const PatternRange &r);

// The whole pattern file for the range measured over the same source: the 16-byte header and
// H pixel rows of (W + 1) / 2 bytes. Block line L fills pixel rows 2L (upper) and 2L + 1
// (lower); a block line shorter than W leaves its missing stitches 0 (empty), and a block
// without end marker ends at the end of the source. Nothing when the range does not fit.
std::optional<Bytes> build_pattern_image(ByteSlice source, const PatternRange &range);

}  // namespace tarvo
