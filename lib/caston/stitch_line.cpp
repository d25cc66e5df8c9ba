#include "caston/stitch_line.h"

namespace tarvo {

namespace {
// Byte j holds pixels 2j + 1 (odd, high half) and 2j + 2 (even, low half).
constexpr uint8_t kOddStitchHigh = pixel::kOddStitch << 4;
}  // namespace

StitchEdges build_stitch_line(const uint8_t *line, size_t row_bytes, uint8_t *out) {
    StitchEdges e;
    for (size_t j = 0; j < row_bytes; ++j) {
        const uint8_t pixels[2] = {static_cast<uint8_t>(line[j] >> 4),
                                   static_cast<uint8_t>(line[j] & 0x0F)};
        for (int half = 0; half < 2; ++half) {
            if (!is_stitch_pixel(pixels[half]))
                continue;
            out[j] |= half == 0 ? kOddStitchHigh : pixel::kEvenStitch;
            int pixel = static_cast<int>(2 * j) + half + 1;
            if (e.first == 0)
                e.first = pixel;
            e.last = pixel;
        }
    }
    return e;
}

}  // namespace tarvo
