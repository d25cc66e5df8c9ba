// The conversion driver: the option word, the working path, the stage chain (written once, in
// lib/chain/driver.cpp) and the clean-up at the end of every call.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/conversion.h"
#include "base/row_origins.h"
#include "base/status.h"
#include "caston/caston_tables.h"
#include "control/control_state.h"

namespace tarvo {

struct ConvertOptions {
    int elastic_to_machine = 1;
    int systems = 2;
    int no_board = 0;
    int keep_press_line = 0;
    // A conversion that printed a warning fails before its outputs are written, leaving the old
    // pair (kolvar-convert --strict). The library's entry never sets it.
    bool warnings_fail = false;
};

// One whole conversion on a fresh Conversion record: what VcExecConvert does. When `log` is
// given it receives every diagnostic line; `echo` sends them to standard output as well.
int convert(const char *path, const ConvertOptions &options, std::string *log = nullptr,
            bool echo = true);

// The same on a record the caller made (tests inspect it afterwards). The record must be fresh.
int convert(Conversion &c, const char *path, const ConvertOptions &options);

// The same, with the chain's outcome.
StageStatus run_conversion(Conversion &c, const char *path, const ConvertOptions &options);

// Every stage of a conversion over source bytes already in memory, as a conversion of a file
// runs them after reading its source: the same lines from the control file stage on, the same
// images. Reads no file and publishes nothing (so warnings_fail, which only keeps a publish from
// replacing the old pair, changes nothing here); on success the control and pattern images stay
// in the record, on failure no image does. The record must be fresh; its paths name the outputs
// in the lines printed. With `origins` the stages record where each row of the control image
// came from (one origin per record of the image the conversion leaves) and which rows they
// dropped; without it they do no work for it.
StageStatus convert_in_memory(Conversion &c, std::span<const uint8_t> source,
                              const ConvertOptions &options, RowOrigins *origins = nullptr);

// The chain entered part way, over images already in the record, for harnesses that feed the
// later stages images of their own: the cast-on pass the options choose and the refinement
// passes after it, with what the control file stage would have handed on...
StageStatus run_from_cast_on(Conversion &c, ControlHandOn &control);

// ...or the refinement passes alone, with what the cast-on pass would have handed on too.
StageStatus run_refinement_passes(Conversion &c, CastOnTables &cast_on, LoopIdLists &loop_lists);

// Stage one from the source file at c.source_path: the source load, the control file and
// pattern stages and the cast-on pass, leaving their images in the record (the tables they
// hand on are dropped). Nonzero on success. What the fuzz seed maker starts from.
int stage_one(Conversion &c);

}  // namespace tarvo
