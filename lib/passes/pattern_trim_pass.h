// The pattern trim pass: removes empty leading byte columns of the pattern.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "caston/caston_tables.h"

namespace tarvo {

enum class TrimResult {
    kFailed,     // width or height below 1
    kDamaged,    // the file holds fewer pixel rows than its header says
    kUnchanged,  // no empty leading column, or no column with a pixel at all
    kTrimmed,
};

// Works on a whole pattern file image. Finds the first byte column with a pixel in a pixel row
// that counts (every row, or with a present UsedLineTable only the rows it marks), drops the
// columns before it from every pixel row and narrows the width. Only the header's width and
// height and the pixel rows change; the image never gets shorter, so the bytes after the
// narrowed rows keep their old values. An image shorter than its header says is damaged and
// left as it was.
TrimResult trim_pattern_image(const UsedLineTable &used, Bytes &image);

// Runs the trim over the pattern file and rewrites it in place when a column was trimmed.
// Returns nonzero on success, 0 on failure (the file is then left as it was). Prints a line only
// for a damaged file.
int pattern_trim_pass(Conversion &c);

}  // namespace tarvo
