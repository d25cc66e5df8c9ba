#include "passes/carrier_entry_pass.h"

#include <array>
#include <cstring>

#include "files/file_io.h"
#include "records/control_record.h"

namespace tarvo {

namespace {

// Which of carriers 1 to 8 are in work, by their mask bits. One record serves both systems:
// a carrier brought in on system 1 is in for system 2 as well.
class CarriersInWork {
  public:
    // Updates the carrier mode of system s of the row from the carriers it names.
    void enter(const ControlRow &r, int s) {
        const uint8_t mask = r.carriers(s);
        const uint8_t mode = r.carrier_mode(s);
        if (mode & carrier_mode::kBringInBit) {
            // A bring-in of carriers that are all in already becomes a plain marked use.
            if ((mask & ~in_) == 0)
                r.set_carrier_mode(s, carrier_mode::kPlainMarked);
            in_ |= mask;
        } else if (mode & carrier_mode::kTakeOutBit) {
            in_ &= static_cast<uint8_t>(~mask);
        } else if ((mask & ~in_) != 0) {
            // The first use of a carrier that is not in work brings it in.
            r.set_carrier_mode(s, carrier_mode::kBringIn);
            in_ |= mask;
        }
    }

  private:
    uint8_t in_ = 0;  // bit 0x80 >> (n - 1) set while carrier n is in work
};

// A row with no action on either bed of systems 1 and 2 and none of the settings that make a
// row worth knitting on its own.
bool is_empty_row(const ConstControlRow &r) {
    for (int k = block_of(1, 0); k <= block_of(2, 1); ++k)
        if (r.action(k) != 0 || r.action_copy(k) != 0)
            return false;
    return r.byte(row::kSetting105) == 0 && r.byte(row::kSetting106) == 0 &&
           r.byte(row::kSetting110) == 0;
}

void mark_used_lines(UsedLineTable &used, const ConstControlRow &r) {
    for (int k = block_of(1, 0); k <= block_of(2, 1); ++k) {
        const uint16_t line = r.pattern_line(k);
        if (line > 0 && line <= used.used.size())
            used.used[line - 1] = 1;
    }
}

}  // namespace

bool carrier_entry_in_place(Conversion &c, Bytes &file, UsedLineTable &used_lines,
                            RowOrigins *origins) {
    const size_t rows = control_row_count(file.size());
    if (rows < 2)
        return false;
    auto row_at = [&](size_t i) { return ControlRow(file.data() + control_row_offset(i)); };
    row_at(rows - 1).byte(row::kKeptMark116) = stamp::kLastRow116;  // end mark of the last row
    // The carriers of every row are entered in order, also of the empty rows that are dropped,
    // in the same walk that drops them: a row's fate does not hang on its carrier modes.
    const bool enters = !c.options.no_board();
    CarriersInWork carriers;
    auto enter = [&](size_t i) {
        if (enters) {
            carriers.enter(row_at(i), 1);
            carriers.enter(row_at(i), 2);
        }
    };

    // Kept rows move up over the dropped ones; a row is moved only after the rows below it
    // that decide its fate have been looked at, and never onto a row not yet looked at.
    UsedLineTable *used = used_lines.present ? &used_lines : nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < rows;) {
        const ControlRow r = row_at(i);
        enter(i);
        // Empty rows go in pairs only, so a run of odd length keeps its last row.
        if (i + 1 < rows && is_empty_row(ConstControlRow(r.data())) &&
            is_empty_row(ConstControlRow(row_at(i + 1).data()))) {
            enter(i + 1);
            if (origins && i + 1 < origins->rows.size()) [[unlikely]] {
                origins->drop(origins->rows[i], DropReason::kEmpty);
                origins->drop(origins->rows[i + 1], DropReason::kEmpty);
            }
            i += 2;
            continue;
        }
        if (used)
            mark_used_lines(*used, ConstControlRow(r.data()));
        r.byte(row::kKeptMark98) = stamp::kKeptRow98;
        r.byte(row::kKeptMark116) |= stamp::kKeptRow116;
        // A kept row moves at least a whole record up: the two places never overlap.
        if (kept != i) {
            std::memcpy(file.data() + control_row_offset(kept), r.data(), kControlRecordSize);
            if (origins && i < origins->rows.size()) [[unlikely]]
                origins->rows[kept] = origins->rows[i];
        }
        ++kept;
        ++i;
    }
    // The header goes back zeroed; a trailing partial record is not written back.
    std::memset(file.data(), 0, kControlHeaderSize);
    file.resize(control_row_offset(kept));
    if (origins && kept < origins->rows.size()) [[unlikely]]
        origins->rows.resize(kept);
    return true;
}

bool carrier_entry_image(Conversion &c, const Bytes &file, Bytes &out, UsedLineTable &used_lines) {
    out = file;
    return carrier_entry_in_place(c, out, used_lines);
}

StageStatus carrier_entry_pass(Conversion &c, UsedLineTable &used_lines, RowOrigins *origins) {
    // The kept rows become the whole control image.
    if (!carrier_entry_in_place(c, c.control_image, used_lines, origins)) {
        say<Diag::kControlFewerThanTwoRows>(c, control_path(c.working_path));
        return StageStatus::kTooFewRows;
    }
    return StageStatus::kOk;
}

}  // namespace tarvo
