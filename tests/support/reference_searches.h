// The straightforward forms of the library's searches: each does what its library counterpart
// does in the plainest way (re-reading from the first row, scanning every row above an end row,
// walking all records once per loop), slow but easy to check by eye. Tests run them beside the
// library's indexed forms and compare whole results.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "caston/caston_tables.h"
#include "control/control_image.h"
#include "control/control_state.h"
#include "records/pass_record.h"

namespace tarvo::testing {

// find_main_row: reads records from the first row on into `record`, counting the main rows
// (byte 122 = 0), until main row n (from 0) has been read; the position is then just behind
// it. A read past the end counts as a zeroed record, so the search always ends. Nothing is
// read for n < 0.
void reference_find_main_row(ControlImage &file, int32_t n, uint8_t *record);

// link_no_board_loops: bottom up, each row drops its own list and then, when it ends a loop,
// scans every row from the top down to itself for the first whose list holds its loop id.
void reference_link_no_board_loops(LoopIdLists &lists, std::span<uint8_t> file);

// carry_loops_over: for every resolved loop, one walk over all records.
void reference_carry_loops_over(std::span<const uint8_t> control,
                                const std::vector<uint32_t> &source_rows,
                                std::vector<PassRecord> &records);

// The elastic filter's loop link entries: for every row from the fifth on that ends a loop, a
// walk back row by row, down to row 1, to the nearest earlier row with the start row's number
// (its number minus the loop-back distance). Without one, the entry spans the distance in main
// rows measured from the row's index.
std::vector<LoopLinkEntry> reference_elastic_loop_links(std::span<const uint8_t> control);

}  // namespace tarvo::testing
