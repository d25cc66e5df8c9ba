// The single-system pass: rewrites both files in the single-system layout.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int single_system_pass(Conversion &c);

}  // namespace tarvo
