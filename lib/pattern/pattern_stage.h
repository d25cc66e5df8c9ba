// The pattern stage: measures the pattern block of the source and writes the .dat file.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"

namespace tarvo {

// Leaves the pattern image in c.pattern_image; prints its own diagnostics.
StageStatus convert_to_pat(Conversion &c, const Bytes &source);

// The one-line diagnostic of every stage that would write a pattern whose width or height the
// pattern file cannot hold.
void say_pattern_too_large(Conversion &c, size_t width, size_t height);

}  // namespace tarvo
