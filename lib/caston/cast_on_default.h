// The default cast-on pass: appends the stitch line and points the first two rows at it.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int cast_on_default(Conversion &c);

}  // namespace tarvo
