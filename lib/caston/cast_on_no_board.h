// The no-board cast-on pass: without a cast-on board the machine needs no cast-on rows; the pass
// only widens the bed 0 selection of every system that has carriers to colour 15, and leaves an
// empty LoopLinkTable for the loop link pass. The pattern file is not touched.
#pragma once

#include <cstddef>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "caston/caston_tables.h"

namespace tarvo {

// Widens the selections of the conversion's control image and makes `links` the empty loop link
// table that the loop link pass reads. Prints nothing but an allocation failure.
StageStatus cast_on_no_board(Conversion &c, LoopLinkTable &links);

// Rewrites a control file image: the header becomes 128 zero bytes, and in every whole row
// bit 15 of block 0's select_b is set when system 1 has carriers and bit 15 of block 2's when
// system 2 has. A trailing partial record stays as it is. Returns the number of whole rows.
size_t widen_no_board_selections(Bytes &control);

}  // namespace tarvo
