// The stitch line: a pattern line that marks every needle that a given line knits, with
// colour 4 on odd pixels and colour 5 on even pixels (pixels counted from 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/pattern_file.h"

namespace tarvo {

struct StitchEdges {
    int first = 0;  // 1-based pixel number of the first stitch pixel, 0 when there is none
    int last = 0;   // 1-based pixel number of the last stitch pixel, 0 when there is none
};

// ORs the stitch line of `line` (row_bytes bytes) into `out` (row_bytes bytes) and returns the
// first and last stitch pixel of `line`.
StitchEdges build_stitch_line(const uint8_t *line, size_t row_bytes, uint8_t *out);

}  // namespace tarvo
