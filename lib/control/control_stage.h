// The parts of the control file stage: the row walk over the main row run, the expansion of
// called modules, and the whole stage over an in-memory control file.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "control/control_image.h"
#include "control/control_state.h"

namespace tarvo {

// Builds the control file in `file` from the source: header, main rows with their modules,
// the merge of dropped row pairs, and the summary diagnostics. `w` is the stage's fresh working
// state and holds, afterwards, what the stage found and leaves to the later passes. Whatever the
// result, `file` holds what the stage has written so far. kSourceRefused when the block scanner
// refuses the source; kNoRows for no main row run, a failed module call or fewer than 2 records.
StageStatus build_control_file(Conversion &c, ControlWork &w, Bytes &source, ControlImage &file);

// The row walk: translates and writes the main rows, following module calls, skips and
// merges. `record` is a 128-byte work record. True when at least 2 records were written.
bool write_main_rows(Conversion &c, ControlWork &w, ControlImage &file, Bytes &source,
                     uint8_t *record);

// Translates and writes the rows of module m (1 to 31). False for a module outside 1 to 31
// or one without rows.
bool expand_module(Conversion &c, ControlWork &w, ControlImage &file, int m, uint8_t *record);

}  // namespace tarvo
