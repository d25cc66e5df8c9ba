// The carrier entry and empty-row pass over the control file.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int carrier_entry_pass(Conversion &c);

}  // namespace tarvo
