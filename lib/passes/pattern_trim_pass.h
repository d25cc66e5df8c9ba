// The pattern trim pass: removes empty leading byte columns of the pattern.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "caston/caston_tables.h"

namespace tarvo {

// Works on a whole pattern file image. Finds the first byte column with a pixel in a pixel row
// that counts (every row, or with a present UsedLineTable only the rows it marks), drops the
// columns before it from every pixel row and narrows the width. Only the header's width and
// height and the pixel rows change; the image never gets shorter, so the bytes after the
// narrowed rows keep their old values. An image shorter than its header says is damaged and
// left as it was (kDamaged); a width or height below 1 leaves nothing to trim (kEmpty). Without
// an empty leading column, or without a column with a pixel at all, the image stays as it is.
StageStatus trim_pattern_image(const UsedLineTable &used, Bytes &image);

// Runs the trim over the conversion's pattern image with the used-line table that the elastic
// cast-on made and the carrier entry pass marked (or none). On failure the image is left as it
// was. Prints a line only for a pattern without pixels or a damaged one.
StageStatus pattern_trim_pass(Conversion &c, const UsedLineTable &used_lines);

}  // namespace tarvo
