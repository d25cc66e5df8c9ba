// Where each row of the control file came from, kept only when a caller asks for it (the
// inspector's trace): one origin per record of the control image, in the image's order, and
// the rows that were dropped on the way with the reason. The chain hands the table to every
// stage that adds, drops, moves or rewrites rows; a conversion without it pays one test per
// stage.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {

enum class RowMaker : uint8_t {
    kSourceRow,    // a main row of the source, translated
    kModuleRow,    // a row of a module, expanded after its calling row
    kBringIn,      // the elastic cast-on: a carrier bring-in row
    kClosing,      // the elastic cast-on: a closing row of the new start
    kKeep,         // the elastic cast-on in keep mode: a short row on the elastic line
    kSingleBlank,  // the single-system layout: a blank record that sets a carrier direction
};

enum class DropReason : uint8_t {
    kSkipped,           // a skip mark on the row before it, or on the row itself
    kMerged,            // taken away by a merge with the row after it
    kEmpty,             // an empty row of an empty pair
    kReplacedByCastOn,  // before the end of the start section, replaced by the new start
};

struct RowOrigin {
    RowMaker maker = RowMaker::kSourceRow;
    int32_t source_row = 0;    // main row from 1 (the calling row for a module row); 0 for none
    uint32_t source_byte = 0;  // byte offset in the source of the row itself
    int32_t module = 0;        // module rows: the module (1 to 31) and its row from 1
    int32_t module_row = 0;
    bool pointed_at_stitch_line = false;  // the default cast-on set its lines to the stitch line
    // The single-system layout: the two-system row (from 1) and system this record knits.
    int32_t layout_row = 0;
    int32_t layout_system = 0;
};

struct DroppedRow {
    RowOrigin origin;
    DropReason reason = DropReason::kSkipped;
};

struct RowOrigins {
    std::vector<RowOrigin> rows;
    std::vector<DroppedRow> dropped;

    void drop(const RowOrigin &o, DropReason why) { dropped.push_back({o, why}); }
};

}  // namespace tarvo
