// The pattern stage: measures the pattern block of the source and writes the .dat file.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int convert_to_pat(Conversion &c, const Bytes &source);

}  // namespace tarvo
