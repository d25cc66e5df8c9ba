// What the control file stage and the row translator keep from row to row while the stage runs,
// and what the stage hands on to the later passes (carrier summaries, loop id lists).
#pragma once

#include <cstdint>
#include <vector>

#include "base/row_origins.h"
#include "source/source_tables.h"

namespace tarvo {

enum MergeState : int32_t {
    kMergeNone = 0,
    kMergeFirstTakeOut8 = 1,  // the first take-out of carrier 8 has been seen
    kMergeRequested = 2,
    kMergeDone = 3,
};

// The loop ids of the no-board loops that start at one main row. A row refers to its list
// through a nonzero loop_list_ref: the list's index in LoopIdLists::lists plus 1.
struct LoopIdList {
    std::vector<int32_t> ids;
};

struct LoopIdLists {
    std::vector<LoopIdList> lists;
    // The list named by ref, or nullptr when ref names none.
    LoopIdList *find(uint32_t ref) {
        if (ref == 0 || ref > lists.size())
            return nullptr;
        return &lists[ref - 1];
    }
    uint32_t add() {
        lists.emplace_back();
        return static_cast<uint32_t>(lists.size());
    }
    void release() { lists = {}; }
};

struct ControlState {
    int32_t rows_written = 0;
    int32_t main_rows = 0;
    int32_t merge_state = kMergeNone;
    uint32_t pending_bits = 0;
    int32_t g_dat_valid_line = 0;
    uint8_t carriers_used = 0;
    uint8_t carriers_init_dir = 0;
    int32_t line_pointer_a = 0;
    int32_t line_pointer_b = 0;
    uint8_t last_carrier_mask = 0;
    // Row settings held over from an earlier row when the source leaves them 0.
    uint8_t held_setting_92 = 0;
    uint8_t held_setting_94 = 0;
    uint16_t held_word_100 = 0;
    uint8_t held_setting_107 = 0;
    // No-board mode: the id of the last loop given one; every conversion starts it at 0.
    uint8_t loop_counter = 0;
    LoopIdLists loop_lists;  // no-board mode: handed on to the loop link pass

    // Adds 1 to the loop counter, 255 wrapping to 0, and returns the new value: the next loop id.
    uint8_t next_loop_id() { return ++loop_counter; }
};

// Everything the control file stage works with while it runs, made fresh by each run: the
// tables the block scanner finds in the source and the running state from row to row.
struct ControlWork {
    SourceTables source;
    ControlState control;
    // Where each written record came from, when the caller traces the rows; else nullptr.
    RowOrigins *origins = nullptr;
};

// The carriers the translated rows use (bit 0x80 >> (n - 1) for carrier n), and those of them
// first used on an odd record position.
struct CarrierSummary {
    uint8_t used = 0;
    uint8_t init_dir = 0;
};

// What the control file stage hands on besides the control image: the carrier summaries, read
// by the elastic cast-on's bring-in rows, and in no-board mode the loop id lists of the loop
// start rows, read by the loop link pass.
struct ControlHandOn {
    CarrierSummary carriers;
    LoopIdLists loop_lists;
    std::optional<SourceCut> source_cut;  // the block the end of the source cuts short
};

}  // namespace tarvo
