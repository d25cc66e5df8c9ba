// Tables that the cast-on passes leave for the refinement passes of the same conversion.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {

// One byte per pattern line (entry n - 1 for pattern line n), built by the elastic pass, marked by
// the carrier entry pass for the lines that kept rows read, read by the pattern trim pass.
struct UsedLineTable {
    bool present = false;
    std::vector<uint8_t> used;
    void release() {
        present = false;
        used = {};
    }
};

// A loop found by the elastic pass: rows from its start row down to its end row, the end
// row's index when the entry was made, and the repeat count.
struct LoopLinkEntry {
    uint16_t span = 0;
    uint16_t end_index = 0;
    uint16_t repeat_count = 0;
};

struct LoopLinkTable {
    bool present = false;
    std::vector<LoopLinkEntry> entries;  // allocated size
    int32_t count = 0;                   // entries in use
    void release() {
        present = false;
        entries = {};
        count = 0;
    }
};

// What the cast-on pass hands on to the refinement passes: the used-line table (elastic pass
// only) for the carrier entry and pattern trim passes, the loop link table (elastic and
// no-board passes) for the loop link pass.
struct CastOnTables {
    UsedLineTable used_lines;
    LoopLinkTable loop_links;
};

}  // namespace tarvo
