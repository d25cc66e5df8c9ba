#include "control/convert_to_cnt.h"

#include <algorithm>

#include "control/control_stage.h"
#include "control/row_translator.h"
#include "records/control_record.h"
#include "records/source_row.h"
#include "source/block_scanner.h"

namespace tarvo {

static_assert(row::kLoopListRef + 4 == kControlRecordSize, "the list reference ends the row");

namespace {

// A merge carries the low 4 bits of the bytes this far after the merge row's start over to
// the next written row: with 44-byte rows, byte 2 of each of the two rows that follow.
constexpr size_t kMergeBitOffsets[] = {46, 90};

// What every conversion starts the control file from.
void reset_for_conversion(Conversion &c) {
    ControlState &s = c.control;
    s.rows_written = 0;
    s.main_rows = 0;
    s.g_dat_valid_line = 0;
    s.carriers_used = 0;
    s.carriers_init_dir = 0;
    s.line_pointer_a = 0;
    s.line_pointer_b = 0;
    s.loop_counter = 0;
    c.source.variant = RowRunVariant::F0;
    c.source.module_count = 0;
    c.source.has_main_run = false;
    c.source.release_modules();
    c.source.release_carriers();
}

// How many records the row walk writes at most: every row of the main run with the rows of
// the module it calls (skipped and merged rows counted too).
size_t expected_records(const Conversion &c, ByteSlice src, size_t p, size_t len) {
    size_t n = 0;
    for (; src.has(p, len); p += len) {
        ++n;
        const int m = src.at_or_zero(p + src::kModuleCall) & src::kModuleMask;
        if (m >= 1 && m <= kMaxModules && c.source.modules[static_cast<size_t>(m)].has_rows)
            n += static_cast<size_t>(
                std::max(c.source.modules[static_cast<size_t>(m)].row_count, 0));
        if (src.at_or_zero(p + len) != kRowMarker)
            break;
    }
    return n;
}

void write_record(Conversion &c, ControlImage &file, const uint8_t *record) {
    file.write(record, kControlRecordSize);
    ++c.control.rows_written;
}

// The reason of a row walk that wrote no control file: the first cause that applies.
void say_walk_failure(Conversion &c, const Bytes &source) {
    const char *src = c.source_path.c_str();
    if (source.empty())
        say<Diag::kSourceEmpty>(c, src);
    else if (!c.source.has_main_run)
        say<Diag::kNoKnittingRows>(c, src);
    else
        say<Diag::kFewerThanTwoKnittingRows>(c, src);
}

}  // namespace

bool expand_module(Conversion &c, ControlImage &file, int m, uint8_t *record) {
    if (m < 1 || m > kMaxModules || !record)
        return false;
    ModuleEntry &module = c.source.modules[static_cast<size_t>(m)];
    if (!module.has_rows) {
        say<Diag::kModuleNotHeld>(c, c.source_path, m);
        return false;
    }
    say<Diag::kModuleCalled>(c, m);
    say<Diag::kModuleRows>(c, module.row_count);
    // Module rows are read with the main row run's length; only rows wholly inside the copy
    // are taken.
    size_t len = static_cast<size_t>(c.source.row_length);
    for (int32_t i = 0; i < module.row_count; ++i) {
        size_t at = static_cast<size_t>(i) * len;
        if (at + len > module.rows.size())
            break;
        if (!translate_row(c, file, std::span<uint8_t>(module.rows.data() + at, len), record))
            return false;
        if (c.options.no_board())
            record[row::kModuleRowFlag] = 1;
        write_record(c, file, record);
    }
    return true;
}

bool write_main_rows(Conversion &c, ControlImage &file, Bytes &source, uint8_t *record) {
    if (!record || !c.source.has_main_run)
        return false;
    ByteSlice src(source);
    size_t p = static_cast<size_t>(c.source.main_run_offset);
    if (p >= src.size())
        return false;
    c.source.row_length = row_length_of(source.data() + p, src.size() - p);
    ControlState &s = c.control;
    s.rows_written = 0;
    s.main_rows = 0;
    s.g_dat_valid_line = 0;
    const size_t len = static_cast<size_t>(c.source.row_length);
    file.reserve(file.size() +
                 kControlRecordSize * (expected_records(c, src, p, len) + kNewStartRoom));

    // A row that runs past the end of the source ends the walk before it.
    while (src.has(p, len)) {
        std::span<uint8_t> row(source.data() + p, len);
        int m = row[src::kModuleCall] & src::kModuleMask;
        if (row[src::kSkipAndSetting106] & src::kSkipBit) {
            // This row and the next one are not knitted.
            p += 2 * len;
        } else {
            if (!translate_row(c, file, row, record))
                return false;
            if (s.merge_state == kMergeRequested) {
                // The merge row is dropped together with the record written last, which the
                // next record overwrites; the bits of the rows after it go to that record.
                s.merge_state = kMergeDone;
                for (size_t off : kMergeBitOffsets)
                    s.pending_bits |= src.at_or_zero(p + off) & 0x0F;
                --s.main_rows;
                file.seek_back(kControlRecordSize);
                p += len;
            } else {
                ControlRow rec(record);
                ++s.main_rows;
                if (!c.options.no_board())
                    rec.set_row_number(static_cast<uint16_t>(s.main_rows));
                if (s.pending_bits) {
                    rec.byte(row::kSetting106) |= static_cast<uint8_t>(s.pending_bits & 0xFF);
                    s.pending_bits = 0;
                }
                write_record(c, file, record);
                if (m != 0 && !expand_module(c, file, m, record))
                    return false;
                p += len;
            }
        }
        if (src.at_or_zero(p) != kRowMarker)
            break;
    }
    // A row that opens but does not end before the end of the source: a file cut short.
    if (p < src.size() && src.at_or_zero(p) == kRowMarker && !src.has(p, len))
        say<Diag::kLastRowCutOff>(c, p);
    return s.rows_written >= 2;
}

ControlStageResult build_control_file(Conversion &c, Bytes &source, ControlImage &file) {
    uint8_t header[kControlHeaderSize] = {};
    file.write(header, sizeof header);
    reset_for_conversion(c);
    if (!scan_blocks(c, ByteSlice(source))) {
        say<Diag::kVisitCntFailed>(c);
        return ControlStageResult::kScanFailed;
    }
    uint8_t record[kControlRecordSize] = {};
    if (!write_main_rows(c, file, source, record)) {
        say_walk_failure(c, source);
        say<Diag::kConvertToCntFailed>(c);
        return ControlStageResult::kWalkFailed;
    }
    say<Diag::kCarriersUsed>(c, c.control.carriers_used);
    say<Diag::kCarriersInitDir>(c, c.control.carriers_init_dir);
    say<Diag::kValidPatternLines>(c, c.control.g_dat_valid_line);
    c.source.release_modules();
    c.source.release_carriers();
    return ControlStageResult::kOk;
}

int convert_to_cnt(Conversion &c, Bytes &source) {
    ControlImage file;
    ControlStageResult result = build_control_file(c, source, file);
    // Whatever the stage wrote is the control image, also when it failed.
    c.control_image = file.take();
    return result == ControlStageResult::kOk ? 1 : 0;
}

}  // namespace tarvo
