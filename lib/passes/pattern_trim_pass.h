// The pattern trim pass: removes empty leading byte columns of the pattern.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int pattern_trim_pass(Conversion &c);

}  // namespace tarvo
