// The pattern stage: measures the pattern block of the source and writes the .dat file.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"

namespace tarvo {

// What the pattern stage found of the source's pattern block: the reason of a later failure
// when the block is missing or cut short by the end of the source.
enum class PatternBlockFound : uint8_t { kWhole, kNone, kCutShort };

// Leaves the pattern image in c.pattern_image and what it found of the block in `found`;
// prints its own diagnostics.
StageStatus convert_to_pat(Conversion &c, const Bytes &source, PatternBlockFound &found);

// The one-line diagnostic of every stage that would write a pattern whose width or height the
// pattern file cannot hold.
void say_pattern_too_large(Conversion &c, size_t width, size_t height);

}  // namespace tarvo
