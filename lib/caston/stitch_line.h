// The stitch line: a pattern line that marks every needle that a given line knits, with
// colour 4 on odd pixels and colour 5 on even pixels (pixels counted from 1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

struct StitchEdges {
    int first = 0;  // 1-based pixel number of the first stitch pixel, 0 when there is none
    int last = 0;   // 1-based pixel number of the last stitch pixel, 0 when there is none
};

// A stitch pixel holds a colour from 1 to 14: 0 is empty and 15 is no stitch.
inline constexpr bool is_stitch_pixel(uint8_t v) {
    return v >= 1 && v <= 14;
}

// ORs the stitch line of `line` (row_bytes bytes) into `out` (row_bytes bytes) and returns the
// first and last stitch pixel of `line`.
StitchEdges build_stitch_line(const uint8_t *line, size_t row_bytes, uint8_t *out);

}  // namespace tarvo
