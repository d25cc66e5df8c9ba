// The loop link pass: resolves loop end rows to absolute row numbers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "caston/caston_tables.h"
#include "control/control_state.h"

namespace tarvo {

// Works on a whole control file image: applies the bed overlap rule to every row, turns the
// loop links of the loop end rows (from `loop_links`, the cast-on's table, or in no-board mode
// from `loop_lists`, the control file stage's loop id lists) into the numbers of their start row
// and of the row itself with the repeat count, and clears bytes 113 and 114 of every row. In
// no-board mode it empties each loop id list as the walk reaches the row that holds it, and gives a
// warning line for each loop end row whose start row it cannot find. `out` becomes the new file: a
// zero header and every byte after the old header. Returns false, leaving `out` and the tables
// alone, when the image holds fewer than a header and two rows.
bool loop_link_image(Conversion &c, const Bytes &file, Bytes &out, const LoopLinkTable &loop_links,
                     LoopIdLists &loop_lists);

// The same, over the image as read, which becomes the image to write.
bool loop_link_in_place(Conversion &c, Bytes &file, const LoopLinkTable &loop_links,
                        LoopIdLists &loop_lists);

// No-board mode: links every loop end row (byte 113 its loop id, byte 114 its repeat count) of
// a whole control file image to its start row through the loop id lists. The rows are taken
// bottom up: a row first drops its own list (the list is emptied and the row's reference
// cleared), then an end row links to the topmost row above it whose list still holds its id,
// so a list is seen whole only by end rows below every row that refers to it. A linked row gets
// the 1-based numbers of its start row and of itself in bytes 122-125 and its repeat count in
// 126-127; bytes 113 and 114 are cleared on every row. Returns the 0-based rows of the loop
// end rows for which no start row was found (they keep no link).
std::vector<size_t> link_no_board_loops(LoopIdLists &lists, std::span<uint8_t> file);

// Runs the pass over the conversion's control image and then releases the loop link table and
// every loop id list: the loop bookkeeping ends here. Fails, with its error line, only for an
// image with fewer than two rows (kTooFewRows), leaving the image and the tables as they were.
StageStatus loop_link_pass(Conversion &c, LoopLinkTable &loop_links, LoopIdLists &loop_lists);

}  // namespace tarvo
