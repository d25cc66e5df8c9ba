// Small harnesses for the control file tests: one row translated on its own, or the whole
// control file stage run over a built source, both without files.
#pragma once

#include <cstring>
#include <vector>

#include "base/conversion.h"
#include "control/control_image.h"
#include "control/control_stage.h"
#include "control/row_translator.h"
#include "records/control_record.h"
#include "support/output_readers.h"
#include "support/source_builder.h"
#include "support/stage_status_print.h"

namespace tarvo::testing {

// Translates single rows as a row in the middle of a program (not the first written one).
struct Translator {
    Conversion c;
    ControlWork w;
    ControlImage file;
    uint8_t record[kControlRecordSize] = {};

    explicit Translator(int row_length = 44, bool no_board = false) {
        c.echo = false;
        w.source.row_length = row_length;
        w.control.rows_written = 1;
        if (no_board)
            c.options.option_word |= option::kNoBoard;
    }
    void carriers(const std::vector<CarrierRecordBuilder> &records) {
        w.source.release_carriers();
        for (const auto &r : records) {
            w.source.record_size = static_cast<int32_t>(r.bytes().size());
            w.source.carrier_records.insert(w.source.carrier_records.end(), r.bytes().begin(),
                                            r.bytes().end());
            ++w.source.record_count;
        }
    }
    ConstControlRow run(RowBuilder &r) {
        tarvo::Bytes bytes = r.bytes();
        bool ok = translate_row(c, w, file, bytes, record);
        if (!ok)
            std::memset(record, 0xEE, sizeof record);
        // Hand back what the translator did to the row itself.
        for (size_t i = 0; i < bytes.size(); ++i)
            r.set(i, bytes[i]);
        return ConstControlRow(record);
    }
};

struct StageRun {
    Conversion c;
    ControlWork w;
    tarvo::Bytes source;
    ControlImage file;
    StageStatus result = StageStatus::kNoRows;
    ControlFile out() { return ControlFile{file.bytes()}; }
};

inline StageRun run_stage(const SourceBuilder &b, bool no_board = false) {
    StageRun s;
    s.c.echo = false;
    s.c.source_path = "prog.000";
    if (no_board)
        s.c.options.option_word |= option::kNoBoard;
    s.source = b.bytes();
    s.result = build_control_file(s.c, s.w, s.source, s.file);
    return s;
}

}  // namespace tarvo::testing
