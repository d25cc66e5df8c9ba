/*
 * Finds main rows, links loop ends to their starts, carries loops over to pass records and
 * collects loop links, each by scanning anew without an index. The functions do not call one
 * another, but the loop fields that the linking writes into control rows are the ones the carrying
 * over reads. Rows are indexed from 0 here while those stored fields count from 1, so that 0 can
 * mean no loop. The elastic links instead read the loop-back field as a distance.
 */
#include "support/reference_searches.h"

#include <algorithm>
#include <cstring>

#include "records/control_record.h"

namespace tarvo::testing {

void reference_find_main_row(ControlImage &file, int32_t n, uint8_t *record) {
    if (n < 0)
        return;
    file.seek(kControlHeaderSize);
    // The loop ends once n + 1 main rows are counted. With n = 2 and flags 0, 1, 0, 0 it reads
    // four records and leaves the fourth in the buffer.
    for (int32_t found = 0; found <= n;) {
        record[row::kModuleRowFlag] = 0;
        if (file.read(record, kControlRecordSize) < kControlRecordSize)
            std::memset(record, 0, kControlRecordSize);
        if (record[row::kModuleRowFlag] == 0)
            ++found;
    }
}

namespace {

bool list_holds(const LoopIdLists &lists, uint32_t ref, int32_t id) {
    const std::vector<int32_t> ids = lists.ids(ref);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void reference_link_no_board_loops(LoopIdLists &lists, std::span<uint8_t> file) {
    const size_t rows = control_row_count(file.size());
    auto row_at = [&](size_t i) { return ControlRow(file.data() + control_row_offset(i)); };
    // Going upwards keeps the lists of the rows above in place until every row below has searched
    // them. The test before the decrement lets the unsigned index reach row 0 without wrapping.
    for (size_t k = rows; k-- > 0;) {
        const ControlRow r = row_at(k);
        if (const uint32_t ref = r.loop_list_ref(); ref != 0) {
            if (lists.names(ref))
                lists.clear(ref);
            r.set_loop_list_ref(0);
        }
        const uint8_t id = r.byte(row::kLoopId);
        for (size_t j = 0; id != 0 && j < k; ++j) {
            if (list_holds(lists, row_at(j).loop_list_ref(), id)) {
                // The topmost match wins and ends the scan. An end at index 9 whose id is found at
                // index 2 stores 3 as the start and 10 as the end.
                r.set_loop_back(static_cast<uint16_t>(j + 1));
                r.set_loop_end_row(static_cast<uint16_t>(k + 1));
                r.set_repeat_count(r.byte(row::kLoopCountLow));
                break;
            }
        }
        // Cleared in every row, matched or not, and only after the count has been copied above.
        r.byte(row::kLoopId) = 0;
        r.byte(row::kLoopCountLow) = 0;
    }
}

void reference_carry_loops_over(std::span<const uint8_t> control,
                                const std::vector<uint32_t> &source_rows,
                                std::vector<PassRecord> &records) {
    for (size_t r = 0; r < control_row_count(control.size()); ++r) {
        ConstControlRow row(control.data() + control_row_offset(r));
        const uint32_t start = row.loop_back(), end = row.loop_end_row(),
                       count = row.repeat_count();
        if (start == 0 || end == 0 || count == 0)
            continue;
        uint32_t first_record = 0;
        size_t stop = records.size();
        for (size_t i = 0; i < records.size(); ++i) {
            // Source rows must be ascending and run parallel to the records. For rows 1, 2, 2, 3,
            // 5 and a loop from 2 to 3, stop becomes 4 and first_record 2, so the fourth record
            // gets start 2 and end 4.
            if (source_rows[i] > end) {
                stop = i;
                break;
            }
            if (first_record == 0 && source_rows[i] == start)
                first_record = static_cast<uint32_t>(i + 1);
        }
        // A loop is carried over only when some record lies behind its end row and at least one
        // lies before that.
        if (stop == records.size() || stop == 0)
            continue;
        PassRecord &last = records[stop - 1];
        last.set_loop_start(static_cast<uint16_t>(first_record));
        last.set_loop_end(static_cast<uint16_t>(stop));
        last.set_loop_repeat(static_cast<uint16_t>(count));
    }
}

std::vector<LoopLinkEntry> reference_elastic_loop_links(std::span<const uint8_t> control) {
    std::vector<LoopLinkEntry> links;
    const size_t rows = control_row_count(control.size());
    auto row_at = [&](size_t i) { return ConstControlRow(control.data() + control_row_offset(i)); };
    for (size_t i = 4; i < rows; ++i) {
        const ConstControlRow r = row_at(i);
        if (r.loop_back() == 0)
            continue;
        // With index 10, row number 9 and distance 3 the start number is 6. Found at index 7 the
        // span is 3; not found, it stays 10 - 6 = 4.
        const int start_number = static_cast<int>(r.row_number()) - r.loop_back();
        int span = static_cast<int>(i) - start_number;
        for (size_t j = i - 1; j >= 1; --j) {
            if (row_at(j).row_number() == start_number) {
                span = static_cast<int>(i - j);
                break;
            }
        }
        LoopLinkEntry e;
        e.span = static_cast<uint16_t>(span);
        e.end_index = static_cast<uint16_t>(i);
        e.repeat_count = r.repeat_count();
        links.push_back(e);
    }
    return links;
}

}  // namespace tarvo::testing
