// The control file stage: writes the .con file from the source rows.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"
#include "control/control_state.h"

namespace tarvo {

// Leaves the control image in c.control_image (what it wrote so far, also when it fails) and
// what the later passes read in `handed_on`; prints its own diagnostics. With `origins` it
// records where each record came from and which source rows it dropped.
StageStatus convert_to_cnt(Conversion &c, Bytes &source, ControlHandOn &handed_on,
                           RowOrigins *origins = nullptr);

}  // namespace tarvo
