// What the control file stage and the row translator keep from row to row while the stage runs,
// and what the stage hands on to the later passes (carrier summaries, loop id lists).
#pragma once

#include <cstddef>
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

// The loop ids of the no-board loops that start at each loop start row. A row refers to its
// list through a nonzero loop_list_ref: the list's number, from 1. Every list's ids lie in one
// array, each list a chain through it from its first id to its last, so that a start row costs
// no allocation of its own however many rows start loops.
class LoopIdLists {
  public:
    size_t size() const { return lists_.size(); }
    bool empty() const { return lists_.empty(); }
    // Whether ref names a list.
    bool names(uint32_t ref) const { return ref != 0 && ref <= lists_.size(); }
    // A new empty list, and its reference.
    uint32_t add() {
        lists_.emplace_back();
        return static_cast<uint32_t>(lists_.size());
    }
    // Puts id at the end of the list named by ref (which must name one).
    void append(uint32_t ref, int32_t id) {
        links_.push_back({id, 0});
        const uint32_t at = static_cast<uint32_t>(links_.size());
        Chain &l = lists_[ref - 1];
        if (l.last != 0)
            links_[l.last - 1].next = at;
        else
            l.first = at;
        l.last = at;
    }
    // Calls f with each id of the list named by ref (which must name one), first added first.
    template <class F>
    void for_each_id(uint32_t ref, F f) const {
        for (uint32_t i = lists_[ref - 1].first; i != 0; i = links_[i - 1].next)
            f(links_[i - 1].id);
    }
    // The ids of the list named by ref, in order; none when ref names no list.
    std::vector<int32_t> ids(uint32_t ref) const {
        std::vector<int32_t> v;
        if (names(ref))
            for_each_id(ref, [&](int32_t id) { v.push_back(id); });
        return v;
    }
    // Empties the list named by ref (which must name one); its reference stays valid.
    void clear(uint32_t ref) { lists_[ref - 1] = {}; }
    void release() {
        lists_ = {};
        links_ = {};
    }

  private:
    struct Link {
        int32_t id;
        uint32_t next;  // the index of the list's next id plus 1; 0 after its last
    };
    struct Chain {
        uint32_t first = 0, last = 0;  // indices in links_ plus 1; 0 when the list is empty
    };
    std::vector<Chain> lists_;
    std::vector<Link> links_;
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
