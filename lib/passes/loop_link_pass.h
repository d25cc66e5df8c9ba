// The loop link pass: resolves loop end rows to absolute row numbers.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int loop_link_pass(Conversion &c);

}  // namespace tarvo
