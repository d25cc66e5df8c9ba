#include "passes/loop_link_pass.h"

#include <algorithm>

#include "control/control_record.h"
#include "driver/file_io.h"

namespace tarvo {

namespace {

// The selection actions for which the two beds of a system are checked for overlap.
bool is_selection_action(uint8_t a) {
    return a == action::kSelectBOnly || a == action::kSelectAOnly || a == action::kCode12 ||
           a == action::kMode0Both;
}

// Actions on bed 0 of system 1 or 2 that exempt the row from the overlap rule.
bool keeps_row_word(uint8_t a) {
    return a == action::kKnit || a == action::kTransferA || a == action::kBothBeds ||
           a == action::kBothSelections || a == action::kKnitMeets;
}

// Colours 1 to 14 count for an overlap; colour 0 (empty) and colour 15 (no stitch) do not.
constexpr uint16_t kOverlapColours = 0x7FFE;

bool system_overlaps(const ControlRow &r, int s) {
    const int b0 = block_of(s, 0), b1 = block_of(s, 1);
    if (!is_selection_action(r.effective_action(b0)) ||
        !is_selection_action(r.effective_action(b1)))
        return false;
    const uint16_t bed0 = r.select_a(b0) | r.select_b(b0);
    const uint16_t bed1 = r.select_a(b1) | r.select_b(b1);
    return (bed0 & bed1 & kOverlapColours) != 0;
}

// When both beds of system 1 or 2 do a selection action on a shared colour, the low four bits
// of the row word's high byte are cleared. Rows whose row word has a nonzero low nibble, and
// rows in which bed 0 of system 1 or 2 knits or transfers, keep their row word.
void apply_bed_overlap(const ControlRow &r) {
    if ((r.byte(row::kRowWordLow) & 0x0F) != 0)
        return;
    if (!system_overlaps(r, 1) && !system_overlaps(r, 2))
        return;
    if (keeps_row_word(r.effective_action(block_of(1, 0))) ||
        keeps_row_word(r.effective_action(block_of(2, 0))))
        return;
    r.byte(row::kRowWordHigh) &= 0xF0;
}

void write_link(const ControlRow &r, size_t start_index, size_t end_index, uint16_t repeat) {
    r.set_loop_back(static_cast<uint16_t>(start_index + 1));
    r.set_loop_end_row(static_cast<uint16_t>(end_index + 1));
    r.set_repeat_count(repeat);
}

// Standard mode: bytes 122-123 of an end row name the 1-based entry of the loop link table,
// whose distance was counted before empty rows were dropped. Rows without an entry keep their
// loop fields.
void link_from_table(const LoopLinkTable &t, const ControlRow &r, size_t i) {
    const int16_t v = static_cast<int16_t>(r.loop_back());
    const size_t entries = std::min(static_cast<size_t>(std::max(t.count, 0)), t.entries.size());
    if (t.present && v > 0 && static_cast<size_t>(v) <= entries) {
        const LoopLinkEntry &e = t.entries[static_cast<size_t>(v) - 1];
        write_link(r, i - e.span, i, e.repeat_count);
    }
}

bool list_holds(LoopIdLists &lists, uint32_t ref, int32_t id) {
    const LoopIdList *list = lists.find(ref);
    return list && std::find(list->ids.begin(), list->ids.end(), id) != list->ids.end();
}

}  // namespace

bool loop_link_image(Conversion &c, const Bytes &file, Bytes &out) {
    const size_t rows = control_row_count(file.size());
    if (rows < 2)
        return false;

    // Every byte after the header goes back, a trailing partial record included.
    Bytes image(file.begin() + kControlHeaderSize, file.end());
    auto row_at = [&](size_t i) { return ControlRow(image.data() + kControlRecordSize * i); };
    const bool no_board = c.no_board();

    for (size_t i = 0; i < rows; ++i) {
        const ControlRow r = row_at(i);
        apply_bed_overlap(r);
        if (no_board) {
            r.byte(row::kModuleRowFlag) = 0;
        } else {
            link_from_table(c.caston.loop_links, r, i);
            r.set_row_number(0);
        }
    }

    if (no_board) {
        // Bottom up, so that the list of a start row is still whole when the end rows below it
        // look for their loop id; a row that both starts and ends loops drops its own list
        // first and then looks above itself.
        LoopIdLists &lists = c.control.loop_lists;
        for (size_t k = rows; k-- > 0;) {
            const ControlRow r = row_at(k);
            if (const uint32_t ref = r.loop_list_ref(); ref != 0) {
                if (LoopIdList *list = lists.find(ref))
                    list->ids = {};
                r.set_loop_list_ref(0);
            }
            const uint8_t id = r.byte(row::kLoopId);
            // The topmost row above that holds the id starts the loop.
            for (size_t j = 0; id != 0 && j < k; ++j) {
                if (list_holds(lists, row_at(j).loop_list_ref(), id)) {
                    write_link(r, j, k, r.byte(row::kLoopCountLow));
                    break;
                }
            }
            r.byte(row::kLoopId) = 0;
            r.byte(row::kLoopCountLow) = 0;
        }
    }

    out.assign(kControlHeaderSize, 0);
    out.insert(out.end(), image.begin(), image.end());
    return true;
}

int loop_link_pass(Conversion &c) {
    const std::string path = control_path(c.working_path);
    auto file = read_file(path);
    if (!file)
        return 0;
    Bytes out;
    if (!loop_link_image(c, *file, out)) {
        // Without this line a conversion whose rows were all dropped would fail unexplained.
        say(c, "control file %s holds fewer than two rows\n", path.c_str());
        return 0;
    }
    if (!create_file(path, out))
        return 0;
    // The loop bookkeeping ends here, lists of rows dropped before this pass included.
    c.caston.loop_links.release();
    c.control.loop_lists.release();
    return 1;
}

}  // namespace tarvo
