// The pattern lines that the elastic cast-on knits from: the elastic line (the needles that the
// first rows select, in alternating colours 5 and 4 with colour-3 gaps and borders) and the four
// marker lines at the two edges of the knitting that the carrier bring-in rows select from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace tarvo {

// The rows looked at for the needles of the elastic line.
inline constexpr size_t kElasticLineRows = 6;

struct ElasticEdges {
    int left = 0;   // 1-based pixel number of the first selected needle, 0 when there is none
    int right = 0;  // 1-based pixel number of the last selected needle, 0 when there is none
};

// Fills the elastic line. `lines` holds `line_count` lines of width / 2 bytes each; the last of
// them is the extra line that receives the elastic line (all zero on entry) and the others are
// the lines as read. `rows` holds `row_count` ControlRows, of which the first six are looked at.
// A row's pattern_line names one of the `line_count` lines; a larger number selects nothing.
ElasticEdges build_elastic_line(uint8_t *lines, size_t line_count, int width, const uint8_t *rows,
                                size_t row_count);

// The four marker lines, each width / 2 bytes, in the order they are appended to the pattern.
struct MarkerLines {
    Bytes left_colour;
    Bytes left_fill;
    Bytes right_colour;
    Bytes right_fill;
};

// Builds the marker lines for the knitting between the 1-based pixels left and right. Bytes
// that would fall outside the line are left out.
MarkerLines build_marker_lines(int width, int left, int right);

// 1 when the first pixel of value 15 in the line (scanning from the left, high nibble first)
// is an odd pixel, 0 when it is an even pixel or the line has none.
int start_parity(const uint8_t *line, size_t row_bytes);

// The set of pixel values 1 to 15 that occur in the line, as a selection mask (bit v = value v).
uint16_t colour_set(const uint8_t *line, size_t row_bytes);

}  // namespace tarvo
