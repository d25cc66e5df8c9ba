#include "control/convert_to_cnt.h"

#include <algorithm>

#include "control/control_stage.h"
#include "control/row_translator.h"
#include "records/control_record.h"
#include "records/source_row.h"
#include "source/block_scanner.h"

namespace tarvo {

namespace {

// A merge carries the low 4 bits of the bytes this far after the merge row's start over to
// the next written row: with 44-byte rows, setting 106 of each of the two rows that follow.
constexpr size_t kMergeBitOffsets[] = {kShortRow + src::kSetting106,
                                       2 * kShortRow + src::kSetting106};

// How many records the row walk writes at most: every row of the main run with the rows of
// the module it calls (skipped and merged rows counted too).
size_t expected_records(const ControlWork &w, ByteSlice src, size_t p, size_t len) {
    size_t n = 0;
    for (; src.has(p, len); p += len) {
        ++n;
        const int m = src.at_or_zero(p + src::kModuleCall) & src::kModuleMask;
        if (m >= 1 && m <= kMaxModules && w.source.modules[static_cast<size_t>(m)].has_rows)
            n += static_cast<size_t>(
                std::max(w.source.modules[static_cast<size_t>(m)].row_count, 0));
        if (src.at_or_zero(p + len) != kRowMarker)
            break;
    }
    return n;
}

void write_record(ControlWork &w, ControlImage &file, const uint8_t *record,
                  const RowOrigin &origin = {}) {
    if (w.origins) [[unlikely]] {
        // A record written over one already there (after a merge) takes that one away.
        const size_t at = (file.position() - kControlHeaderSize) / kControlRecordSize;
        std::vector<RowOrigin> &rows = w.origins->rows;
        if (at < rows.size())
            w.origins->drop(rows[at], DropReason::kMerged);
        rows.resize(std::max(rows.size(), at + 1));
        rows[at] = origin;
    }
    file.write(record, kControlRecordSize);
    ++w.control.rows_written;
}

// The origin of the main row at p.
RowOrigin main_row_origin(const ControlWork &w, size_t p, size_t len) {
    RowOrigin o;
    o.source_row =
        static_cast<int32_t>((p - static_cast<size_t>(w.source.main_run_offset)) / len + 1);
    o.source_byte = static_cast<uint32_t>(p);
    return o;
}

// The reason of a row walk that wrote no control file: the first cause that applies.
// The reason of a failed row walk: where the source is cut short when the missing rows follow
// from that (the main row run is the block cut, or none was read before the cut), else what
// is missing.
void say_walk_failure(Conversion &c, const ControlWork &w, const Bytes &source) {
    const char *src = c.source_path.c_str();
    if (w.source.cut_short &&
        (w.source.cut_short->block == BlockKind::kMainRun || !w.source.has_main_run))
        say_line(c, cut_short_line(c.source_path, *w.source.cut_short));
    else if (source.empty())
        say<Diag::kSourceEmpty>(c, src);
    else if (!w.source.has_main_run)
        say<Diag::kNoKnittingRows>(c, src);
    else
        say<Diag::kFewerThanTwoKnittingRows>(c, src);
}

}  // namespace

namespace {

bool expand_module_of(Conversion &c, ControlWork &w, ControlImage &file, int m, uint8_t *record,
                      int32_t calling_row) {
    if (m < 1 || m > kMaxModules || !record)
        return false;
    ModuleEntry &module = w.source.modules[static_cast<size_t>(m)];
    if (!module.has_rows) {
        // A module numbered beyond those read may lie beyond the end that cuts the source.
        if (w.source.cut_short && m > w.source.module_count)
            say_line(c, cut_short_line(c.source_path, *w.source.cut_short));
        say<Diag::kModuleNotHeld>(c, c.source_path, m);
        return false;
    }
    say<Diag::kModuleCalled>(c, m);
    say<Diag::kModuleRows>(c, module.row_count);
    // Module rows are read with the main row run's length; only rows wholly inside the copy
    // are taken.
    size_t len = static_cast<size_t>(w.source.row_length);
    for (int32_t i = 0; i < module.row_count; ++i) {
        size_t at = static_cast<size_t>(i) * len;
        if (at + len > module.rows.size())
            break;
        if (!translate_row(c, w, file, std::span<uint8_t>(module.rows.data() + at, len), record))
            return false;
        if (c.options.no_board())
            record[row::kModuleRowFlag] = 1;
        RowOrigin o;
        if (w.origins) [[unlikely]] {
            o.maker = RowMaker::kModuleRow;
            o.source_row = calling_row;
            o.source_byte = module.offset + static_cast<uint32_t>(at);
            o.module = m;
            o.module_row = i + 1;
        }
        write_record(w, file, record, o);
    }
    return true;
}

}  // namespace

bool expand_module(Conversion &c, ControlWork &w, ControlImage &file, int m, uint8_t *record) {
    return expand_module_of(c, w, file, m, record, 0);
}

bool write_main_rows(Conversion &c, ControlWork &w, ControlImage &file, Bytes &source,
                     uint8_t *record) {
    if (!record || !w.source.has_main_run)
        return false;
    ByteSlice src(source);
    size_t p = static_cast<size_t>(w.source.main_run_offset);
    if (p >= src.size())
        return false;
    w.source.row_length = row_length_of(source.data() + p, src.size() - p);
    ControlState &s = w.control;
    s.rows_written = 0;
    s.main_rows = 0;
    s.g_dat_valid_line = 0;
    const size_t len = static_cast<size_t>(w.source.row_length);
    file.reserve(file.size() +
                 kControlRecordSize * (expected_records(w, src, p, len) + kNewStartRoom));

    // A row that runs past the end of the source ends the walk before it.
    while (src.has(p, len)) {
        std::span<uint8_t> row(source.data() + p, len);
        int m = row[src::kModuleCall] & src::kModuleMask;
        if (row[src::kSkipTwoRows] & src::kSkipBit) {
            // This row and the next one are not knitted.
            if (w.origins) [[unlikely]] {
                w.origins->drop(main_row_origin(w, p, len), DropReason::kSkipped);
                if (src.has(p + len, len))
                    w.origins->drop(main_row_origin(w, p + len, len), DropReason::kSkipped);
            }
            p += 2 * len;
        } else {
            if (!translate_row(c, w, file, row, record))
                return false;
            if (s.merge_state == kMergeRequested) {
                // The merge row is dropped together with the record written last, which the
                // next record overwrites; the bits of the rows after it go to that record.
                s.merge_state = kMergeDone;
                for (size_t off : kMergeBitOffsets)
                    s.pending_bits |= src.at_or_zero(p + off) & 0x0F;
                --s.main_rows;
                if (w.origins) [[unlikely]]
                    w.origins->drop(main_row_origin(w, p, len), DropReason::kMerged);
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
                const RowOrigin o = w.origins ? main_row_origin(w, p, len) : RowOrigin{};
                write_record(w, file, record, o);
                if (m != 0 && !expand_module_of(c, w, file, m, record, o.source_row))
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

StageStatus build_control_file(Conversion &c, ControlWork &w, Bytes &source, ControlImage &file) {
    uint8_t header[kControlHeaderSize] = {};
    file.write(header, sizeof header);
    if (!scan_blocks(c, ByteSlice(source), w.source)) {
        say<Diag::kVisitCntFailed>(c);
        return StageStatus::kSourceRefused;
    }
    uint8_t record[kControlRecordSize] = {};
    if (!write_main_rows(c, w, file, source, record)) {
        say_walk_failure(c, w, source);
        say<Diag::kConvertToCntFailed>(c);
        return StageStatus::kNoRows;
    }
    say<Diag::kCarriersUsed>(c, w.control.carriers_used);
    say<Diag::kCarriersInitDir>(c, w.control.carriers_init_dir);
    say<Diag::kValidPatternLines>(c, w.control.g_dat_valid_line);
    return StageStatus::kOk;
}

StageStatus convert_to_cnt(Conversion &c, Bytes &source, ControlHandOn &handed_on,
                           RowOrigins *origins) {
    ControlImage file;
    ControlWork w;
    w.origins = origins;
    const StageStatus status = build_control_file(c, w, source, file);
    // Whatever the stage wrote is the control image, also when it failed.
    c.control_image = file.take();
    handed_on.carriers = {w.control.carriers_used, w.control.carriers_init_dir};
    handed_on.loop_lists = std::move(w.control.loop_lists);
    handed_on.source_cut = w.source.cut_short;
    return status;
}

}  // namespace tarvo
