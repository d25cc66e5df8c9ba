// The default cast-on pass: appends the stitch line to the pattern and points the first two
// rows at it, so that the cast-on knits the needles of line 1 on alternate beds: in row 1
// system 2 takes colour 4 (odd needles) on bed 0 and colour 5 (even needles) on bed 1, in row 2
// system 1 takes colour 5 on bed 0 and colour 4 on bed 1.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/row_origins.h"
#include "base/status.h"

namespace tarvo {

// Prints a line only for a damaged pattern file or one that cannot take another line.
StageStatus cast_on_default(Conversion &c, RowOrigins *origins = nullptr);

// kDamaged for a header cut short, a negative width or height, or pixel rows missing;
// kPatternTooLarge when one more line would not fit in the 16-bit height.
struct StitchLineResult {
    StageStatus status = StageStatus::kOk;
    uint16_t line = 0;  // the pattern line just appended (the new height)
};

// Appends the stitch line of line 1 to a pattern file image and raises its height by one;
// width, reserved bytes and the existing lines stay as they were. A pattern without lines
// gets an empty stitch line. On failure the image is left unchanged.
StitchLineResult append_stitch_line(Bytes &pattern);

// Points rows 1 and 2 of a control file image at pattern line `line` with the cast-on
// selections. Only `pattern_line` and the low byte of `select_b` of blocks 0 to 3 change;
// a file with fewer than two rows has only the rows it holds rewritten.
void point_cast_on_rows(Bytes &control, uint16_t line);

}  // namespace tarvo
