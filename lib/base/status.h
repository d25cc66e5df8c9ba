// What a stage, and the whole chain, gives back: kOk, or why the conversion stops there. A stage
// prints its own lines for a failure; the status tells the chain, the tests and the tools which
// failure it was without reading the lines back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tarvo {

enum class StageStatus : uint8_t {
    kOk,
    kNoSource,          // no source path given
    kBadOptions,        // an option value the conversion cannot take (systems other than 1, 2)
    kOutputIsSource,    // an output would replace the source itself
    kSourceUnreadable,  // cannot be opened or read, no regular file, too large, changed meanwhile
    kSourceRefused,     // the block scanner refuses it: carrier blocks of different record sizes
    kNoRows,            // the row walk wrote fewer than two control rows
    kEmpty,             // nothing to work on: an empty source, a pattern of width or height 0
    kDamaged,           // a pattern file shorter than its header says, or a header cut short
    kPatternTooLarge,   // the new pattern would have more lines or pixels than its file counts
    kTooFewRows,        // a control file of fewer than two rows reaches a refinement pass
    kTooManyRecords,    // more single-system records than the control file can count
    kWarningsFail,      // warnings were printed and the caller lets them fail the conversion
    kPublishFailed,     // the outputs could not replace the old pair
    kOutOfMemory,
};

inline constexpr const char *kStageStatusNames[] = {
    "ok",
    "no source",
    "bad options",
    "output is the source",
    "source unreadable",
    "source refused",
    "no rows",
    "empty",
    "damaged",
    "pattern too large",
    "too few rows",
    "too many records",
    "warnings fail",
    "publish failed",
    "out of memory",
};
static_assert(std::size(kStageStatusNames) == static_cast<size_t>(StageStatus::kOutOfMemory) + 1,
              "one name per status");

inline constexpr const char *stage_status_name(StageStatus s) {
    return kStageStatusNames[static_cast<size_t>(s)];
}

inline constexpr bool succeeded(StageStatus s) {
    return s == StageStatus::kOk;
}

}  // namespace tarvo
