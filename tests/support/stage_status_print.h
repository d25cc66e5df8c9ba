// Test failures name a stage's status by its name, not by its number.
#pragma once

#include <ostream>

#include "base/status.h"

namespace tarvo {

inline void PrintTo(StageStatus s, std::ostream *os) {
    *os << stage_status_name(s);
}

}  // namespace tarvo
