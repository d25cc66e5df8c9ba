// The no-board cast-on pass: widens the selections of rows with carriers.
#pragma once

#include "driver/bytes.h"
#include "driver/conversion.h"

namespace tarvo {

// Returns nonzero on success, 0 on failure; prints its own diagnostics.
int cast_on_no_board(Conversion &c);

}  // namespace tarvo
