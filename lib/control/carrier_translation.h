// Carrier part of the row translator: carrier masks and in/out codes of systems 1 to 3, the
// carrier slot lists of systems 1 and 2, the merge request, carrier usage tracking and the
// first take-out of carrier 8.
#pragma once

#include <cstdint>
#include <span>

#include "base/conversion.h"
#include "control/control_state.h"
#include "records/control_record.h"

namespace tarvo {

// Fills the carrier masks, in/out codes, slot lists and slot summary of the record from the
// row's carrier record, or repeats the last carrier mask when the row names none.
void translate_carriers(Conversion &c, ControlWork &w, std::span<uint8_t> row, ControlRow rec);

// Adds the carriers of the mask that were not used before to carriers_used, and to
// carriers_init_dir as well when they are first used on an odd record position.
void track_carriers(ControlState &s, uint8_t mask);

// The first row that takes carrier 8 out: moves the merge state on from "none" and, when no
// other carrier has been used yet, marks the row in byte 111.
void mark_first_take_out_8(ControlState &s, ControlRow rec);

}  // namespace tarvo
