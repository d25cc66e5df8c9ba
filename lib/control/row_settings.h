// Row settings (bytes 92 to 120) and loop fields (bytes 113-114, 122-127) of a ControlRow.
#pragma once

#include <cstdint>
#include <span>

#include "base/conversion.h"
#include "control/control_image.h"
#include "control/control_state.h"
#include "records/control_record.h"

namespace tarvo {

// Bytes 92 to 120 from the row's setting bytes, with the values held over from earlier rows
// where the row leaves a setting 0. Runs the first take-out rule for carrier 8 among them.
void translate_row_settings(ControlWork &w, std::span<const uint8_t> row, ControlRow rec);

// The loop-back distance of a loop that ends at the row (13 bits) and its repeat count from
// the parameter table (0 when the row ends no loop).
uint16_t loop_distance(std::span<const uint8_t> row);
uint16_t loop_repeat_count(const ControlWork &w, std::span<const uint8_t> row);

// The loop fields. Standard mode writes the distance and the repeat count. No-board mode
// gives the loop the next loop id, adds it to the id list of the loop's start row (already in
// the control file, patched there) and marks this row with the id and the repeat count; a
// distance of 0 or one beyond the first main row names no start row, and the loop is left
// unlinked with a line that says so.
void translate_loop_fields(Conversion &c, ControlWork &w, ControlImage &file,
                           std::span<const uint8_t> row, ControlRow rec);

// Finds main row n (from 0; main rows are the records whose byte 122 is 0 in no-board mode)
// among the whole records after the header and copies it into `record`, leaving the position
// just behind it. Past the last main row the record is zeroed and the position is the end of
// the image, as a search reading on to the end would leave them. Nothing happens for n < 0.
// The row comes from the image's index of main rows, so a search costs no re-reading of the
// rows before it.
void find_main_row(ControlImage &file, int32_t n, uint8_t *record);

// The loop list reference of the record find_main_row would copy (0 past the last main row and
// for n < 0), leaving the position where find_main_row leaves it; it comes from the image's
// index of main rows, without a read of the row.
uint32_t main_row_list_ref(ControlImage &file, int32_t n);

// Before a row is translated: when it ends a no-board loop whose start row is in the image, has
// the processor fetch the image's index entry of that row (its record and list reference)
// while the rest of the row is translated. A start row lies anywhere in the last 8,191 main
// rows, its entry mostly outside the caches. Changes nothing but the timing.
void expect_loop_start(const ControlWork &w, const ControlImage &file,
                       std::span<const uint8_t> row);

}  // namespace tarvo
