/*
 * Clears the control header, adds colour 15 to the bed 0 selections of systems with carriers, then
 * sizes the loop link table by the row count this returns.
 */
#include "caston/cast_on_no_board.h"

#include <algorithm>
#include <new>

#include "files/file_io.h"
#include "records/control_record.h"

namespace tarvo {

namespace {

void select_colour_15(ControlRow row, int block) {
    row.set_select_b(block, static_cast<uint16_t>(row.select_b(block) | colour_bit(15)));
}

}  // namespace

size_t widen_no_board_selections(Bytes &control) {
    // An image shorter than a header is grown first, so the fill stays inside the buffer.
    if (control.size() < kControlHeaderSize)
        control.resize(kControlHeaderSize);
    std::fill(control.begin(), control.begin() + kControlHeaderSize, 0);
    const size_t rows = control_row_count(control.size());
    for (size_t i = 0; i < rows; ++i) {
        ControlRow row(control.data() + control_row_offset(i));
        if (row.carriers(1) != 0)
            select_colour_15(row, block_of(1, 0));
        if (row.carriers(2) != 0)
            select_colour_15(row, block_of(2, 0));
    }
    return rows;
}

StageStatus cast_on_no_board(Conversion &c, LoopLinkTable &links) {
    // The control image is rewritten where it lies.
    const size_t rows = widen_no_board_selections(c.control_image);

    // Released before allocating, so a failure leaves the table marked absent, though the control
    // image is already rewritten.
    links.release();
    try {
        // One zeroed entry per whole row is only room: `count` 0 means none is in use.
        links.entries.assign(rows, LoopLinkEntry{});
    } catch (const std::bad_alloc &) {
        say<Diag::kOutOfMemory>(c);
        return StageStatus::kOutOfMemory;
    }
    links.count = 0;
    links.present = true;
    return StageStatus::kOk;
}

}  // namespace tarvo
