// The control file stage: writes the .con file from the source rows.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int convert_to_cnt(Conversion &c, Bytes &source);

}  // namespace tarvo
