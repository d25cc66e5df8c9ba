#include "passes/loop_link_pass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/file_io.h"
#include "records/control_record.h"

namespace tarvo {

namespace {

// The selection actions for which the two beds of a system are checked for overlap.
bool is_selection_action(uint8_t a) {
    return a == action::kSelectBOnly || a == action::kSelectAOnly || a == action::kSelectReserved ||
           a == action::kSelectBoth;
}

// Actions on bed 0 of system 1 or 2 that exempt the row from the overlap rule.
bool keeps_row_word(uint8_t a) {
    return a == action::kKnit || a == action::kSelectAFacingKnit || a == action::kKnitBothBeds ||
           a == action::kSelectBothFacingKnit || a == action::kKnitFacingSelect;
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

constexpr size_t kNoRow = SIZE_MAX;

// The topmost and the bottom row that refer to one list.
struct ListSpan {
    size_t first = kNoRow, last = 0;
};

}  // namespace

// An end row at k sees a list whole only when every row referring to it lies above k; then the
// topmost of those rows is its start row. Going down, each list becomes visible just below the
// last row that refers to it, and for every loop id the topmost start row among the visible
// lists holding it is kept: one walk down the rows instead of a scan above every end row.
namespace {

// link_no_board_loops, which also hands each row to `each_row` as the walk reaches it, before
// the row is linked: the pass does its own work on every row in the same walk.
template <class EachRow>
std::vector<size_t> link_no_board_loops_with(LoopIdLists &lists, std::span<uint8_t> file,
                                             EachRow each_row) {
    const size_t rows = control_row_count(file.size());
    auto row_at = [&](size_t i) { return ControlRow(file.data() + control_row_offset(i)); };
    constexpr size_t kNone = kNoRow;
    std::vector<ListSpan> spans(lists.size());
    for (size_t j = 0; j < rows; ++j) {
        const uint32_t ref = row_at(j).loop_list_ref();
        if (!lists.names(ref))
            continue;
        ListSpan &s = spans[ref - 1];
        if (s.first == kNone)
            s.first = j;
        s.last = j;
    }
    // The lists that become visible below each row, chained by the row of their last reference.
    std::vector<uint32_t> visible_below(rows, 0), next_list(spans.size(), 0);
    for (size_t l = 0; l < spans.size(); ++l) {
        if (spans[l].first == kNone)
            continue;
        next_list[l] = visible_below[spans[l].last];
        visible_below[spans[l].last] = static_cast<uint32_t>(l + 1);
    }

    std::vector<size_t> unlinked;
    std::array<size_t, 256> topmost;
    topmost.fill(kNone);
    for (size_t k = 0; k < rows; ++k) {
        const ControlRow r = row_at(k);
        each_row(r);
        const uint8_t id = r.byte(row::kLoopId);
        if (id != 0 && topmost[id] != kNone) {
            write_link(r, topmost[id], k, r.byte(row::kLoopCountLow));
        } else {
            // A loop end whose start row is gone (dropped with an empty pair of rows, say)
            // keeps no link.
            if (id != 0)
                unlinked.push_back(k);
            if (r.loop_list_ref() != 0)
                r.set_loop_list_ref(0);
        }
        r.byte(row::kLoopId) = 0;
        r.byte(row::kLoopCountLow) = 0;
        for (uint32_t l = visible_below[k]; l != 0; l = next_list[l - 1]) {
            const size_t first = spans[l - 1].first;
            lists.for_each_id(l, [&](int32_t held) {
                if (held > 0 && held < 256 && first < topmost[held])
                    topmost[held] = first;
            });
        }
    }
    // Every list a row referred to is emptied, as if each row had dropped its list in turn.
    for (size_t l = 0; l < spans.size(); ++l)
        if (spans[l].first != kNone)
            lists.clear(static_cast<uint32_t>(l + 1));
    return unlinked;
}

}  // namespace

std::vector<size_t> link_no_board_loops(LoopIdLists &lists, std::span<uint8_t> file) {
    return link_no_board_loops_with(lists, file, [](const ControlRow &) {});
}

bool loop_link_in_place(Conversion &c, Bytes &file, const LoopLinkTable &loop_links,
                        LoopIdLists &loop_lists) {
    const size_t rows = control_row_count(file.size());
    if (rows < 2)
        return false;

    // Every byte after the header goes back, a trailing partial record included; the header
    // goes back zeroed.
    std::memset(file.data(), 0, kControlHeaderSize);
    auto row_at = [&](size_t i) { return ControlRow(file.data() + control_row_offset(i)); };
    const bool no_board = c.options.no_board();

    if (!no_board) {
        for (size_t i = 0; i < rows; ++i) {
            const ControlRow r = row_at(i);
            apply_bed_overlap(r);
            link_from_table(loop_links, r, i);
            r.set_row_number(0);
        }
        return true;
    }
    // No-board mode: the overlap rule and the clearing of the module row flag touch no byte the
    // links are found by, and the link of a row is written after them (it shares byte 122 with
    // the flag), so they are done in the walk that links the rows.
    const auto each_row = [](const ControlRow &r) {
        apply_bed_overlap(r);
        r.byte(row::kModuleRowFlag) = 0;
    };
    for (size_t k : link_no_board_loops_with(loop_lists, file, each_row))
        say<Diag::kLoopStartNotFound>(c, k + 1);
    return true;
}

bool loop_link_image(Conversion &c, const Bytes &file, Bytes &out, const LoopLinkTable &loop_links,
                     LoopIdLists &loop_lists) {
    out = file;
    return loop_link_in_place(c, out, loop_links, loop_lists);
}

StageStatus loop_link_pass(Conversion &c, LoopLinkTable &loop_links, LoopIdLists &loop_lists) {
    if (!loop_link_in_place(c, c.control_image, loop_links, loop_lists)) {
        say<Diag::kControlFewerThanTwoRows>(c, control_path(c.working_path));
        return StageStatus::kTooFewRows;
    }
    // The loop bookkeeping ends here, lists of rows dropped before this pass included.
    loop_links.release();
    loop_lists.release();
    return StageStatus::kOk;
}

}  // namespace tarvo
