// The row translator: turns one source row into one ControlRow. It fills the SystemBed blocks
// (pattern lines, actions, selections), runs the carrier step, the row settings and the loop
// fields, and keeps the running line pointers in the control file stage's running state.
#pragma once

#include <cstdint>
#include <span>

#include "base/conversion.h"
#include "control/control_image.h"
#include "control/control_state.h"

namespace tarvo {

// The smaller of a and b when that is not 0, else a + b: the smallest nonzero of the two, or 0.
int32_t min_nonzero(int32_t a, int32_t b);

// Fills the 128-byte record from one source row of w.source.row_length bytes. The row is
// mutable: with a cast-on board, the first written row gets its system-1 "no carriers" flag
// set in the source buffer when it names a carrier record. The control file is handed in
// because a no-board loop end patches the loop's start row, which is already written. False
// only when there is no record or the row is shorter than w.source.row_length.
bool translate_row(Conversion &c, ControlWork &w, ControlImage &file, std::span<uint8_t> row,
                   uint8_t *record);

}  // namespace tarvo
