// The carrier entry and empty-row pass over the control file.
#pragma once

#include "driver/conversion.h"
#include "driver/bytes.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int carrier_entry_pass(Conversion &c);

}  // namespace tarvo
