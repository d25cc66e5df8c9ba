// The new start of the knitting when the elastic pass replaces the cast-on: the bring-in rows
// that knit every used carrier in over the marker lines at one edge, and the four closing rows
// that follow them. Both select needles by colour in the lines the elastic pass appends, counted
// back from the working height: the elastic line at the working height itself, the stitch line
// one below it, then the right fill, right colour, left fill and left colour marker lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace tarvo {

using RowImage = std::array<uint8_t, 128>;

// The carrier that knits the cast-on: carrier 1 when the program uses it, else carrier 7.
uint8_t cast_on_carrier(uint8_t carriers_used);

// Appends the bring-in rows to the control image `out` and returns how many it appended.
// `carriers_used` and `carriers_init_dir` are the carrier summaries of the translated rows.
size_t write_bring_in_rows(Bytes &out, uint16_t working_height, uint8_t carriers_used,
                           uint8_t carriers_init_dir);

// A row for the new start made from `template_row` (a ControlRow, or nullptr for a zero
// template): its SystemBed blocks 0 to 3 and its system 1 and 2 carrier bytes cleared, the rest
// of the template kept.
RowImage start_row_from(const uint8_t *template_row);

// The four closing rows. start_parity 1 swaps the colours 4 and 5 of the first two.
std::array<RowImage, 4> build_closing_rows(const uint8_t *template_row, uint16_t working_height,
                                           int start_parity, uint8_t carriers_used);

}  // namespace tarvo
