// The elastic pass: rebuilds the start of both files when the elastic method is left to the
// machine.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int cast_on_elastic(Conversion &c);

}  // namespace tarvo
