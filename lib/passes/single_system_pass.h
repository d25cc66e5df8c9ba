// The single-system pass: rewrites both files in the single-system layout (passes/pass_record.h)
// for a machine with one knitting system. Every control row gives up to two PassRecords, one
// for the work of system 1 and then one for system 2; blank records keep every record of a row
// that moves carriers on the parity of the row; slot rows get a pixel row of their own
// (passes/colour_split.h); resolved loops are carried over from row numbers to record numbers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/row_origins.h"
#include "base/status.h"
#include "records/pass_record.h"

namespace tarvo {

// The pattern unpacked to one byte per pixel; pixel rows appended by the pass follow the
// pattern's own rows.
struct PixelGrid {
    uint16_t width = 0;
    uint16_t own_height = 0;      // rows of the pattern file
    uint32_t height = 0;          // own rows plus appended rows
    std::vector<uint8_t> pixels;  // height rows of width bytes

    // Pixel row of pattern line `line` (1-based) among the pattern's own rows; empty when the
    // line lies outside them.
    std::span<const uint8_t> own_line(uint32_t line) const;
    // Appends a pixel row and returns its 1-based line number.
    uint32_t append(std::span<const uint8_t> row);
    // Appends a pixel row of colour 0 and returns its 1-based line number.
    uint32_t append_zero_row();
    // Pixel row of line n (1-based) among all rows; empty when there is none.
    std::span<uint8_t> line(uint32_t n);
};

// Unpacks a two-system pattern file image; false when the image is shorter than its header
// says.
bool unpack_pattern(std::span<const uint8_t> image, PixelGrid &grid);

// Builds the records for the control rows of a two-system control file image (header
// included), appending the slot rows' pixel rows to the grid. `source_rows` gets the 1-based
// control row of every record, 0 for blank records. Stops early, with the records made so far,
// at more records than the file can count (kTooManyRecords) or pixel rows than the pattern
// can hold (kPatternTooLarge).
StageStatus build_single_records(std::span<const uint8_t> control, PixelGrid &grid,
                                 std::vector<PassRecord> &records,
                                 std::vector<uint32_t> &source_rows);

// Carries every resolved loop of the control rows (start row S, end row E, repeat count C, all
// 1-based) over to record numbers: the last record before the first record of a row later
// than E gets C, its own number and the number of the first record of row S (0 when S gives
// no record before it). A loop after which no later row gives a record, or whose first later
// record is the first record of all, is not carried over. Each record's own control row is read
// from `source_rows`, so one loop's result never moves another's.
void carry_loops_over(std::span<const uint8_t> control, const std::vector<uint32_t> &source_rows,
                      std::vector<PassRecord> &records);

StageStatus single_system_images(Conversion &c, std::span<const uint8_t> control,
                                 std::span<const uint8_t> pattern, Bytes &control_out,
                                 Bytes &pattern_out, RowOrigins *origins = nullptr);

// Rewrites the pattern image and then the control image in place, without shortening either.
// With `origins` each record gets the origin of its two-system row, or is a blank.
StageStatus single_system_pass(Conversion &c, RowOrigins *origins = nullptr);

}  // namespace tarvo
