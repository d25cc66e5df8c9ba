// The conversion driver: option word, working path, the stage chain (one table) and the
// clean-up at the end of every call.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/conversion.h"

namespace tarvo {

struct ConvertOptions {
    int elastic_to_machine = 1;
    int systems = 2;
    int no_board = 0;
    int keep_press_line = 0;
    // A conversion that printed a warning fails before its outputs are written, leaving the old
    // pair (kolvar-convert --strict). The library's entry never sets it.
    bool warnings_fail = false;
};

// The outcome of a stage or of the whole chain. Stages return nonzero for kOk and 0 otherwise
// at their edge; the driver turns an allocation failure into kOutOfMemory.
enum class StageStatus { kOk, kFailed, kOutOfMemory };
inline constexpr const char *kStageStatusNames[] = {"ok", "failed", "out of memory"};
inline const char *stage_status_name(StageStatus s) {
    return kStageStatusNames[static_cast<int>(s)];
}

// The steps of a conversion, in calling order.
enum class Step {
    kSourceLoad,
    kControlFileStage,
    kPatternStage,
    kCastOnPass,  // the one chosen by the options
    kCarrierEntryPass,
    kLoopLinkPass,
    kPatternTrimPass,
    kSingleSystemPass,
    kPublish,
};

// One step of the chain: its name, the stage, whether only a single-system conversion runs it,
// and the line the driver prints after the stage's own lines when it fails (printf format with
// the source path, or nullptr).
struct StageEntry {
    const char *name;
    Step step;
    bool single_system_only;
    const char *failure_line;
};

// Runs one step over the conversion record; nonzero on success.
int run_step(Step step, Conversion &c);

// Every step in calling order: the four of stage one (source load, control file stage, pattern
// stage, one cast-on pass), the refinement passes and, last, the publish of both outputs.
std::span<const StageEntry> conversion_stages();

// Stage one: source load, control file stage, pattern stage and one cast-on pass, over the
// images in the record.
int stage_one(Conversion &c);

// One whole conversion on a fresh Conversion record: what VcExecConvert does. When `log` is
// given it receives every diagnostic line; `echo` sends them to standard output as well.
int convert(const char *path, const ConvertOptions &options, std::string *log = nullptr,
            bool echo = true);

// The same on a record the caller made (tests inspect it afterwards). The record must be fresh.
int convert(Conversion &c, const char *path, const ConvertOptions &options);

// The same, with the chain's outcome.
StageStatus run_conversion(Conversion &c, const char *path, const ConvertOptions &options);

// Every stage of a conversion over source bytes held in memory, as a conversion of a file runs
// them, without reading a file and without publishing: on kOk both output images are left in
// the record (control_image, pattern_image). The record must be fresh. Nothing on the disk is
// read or written.
StageStatus convert_in_memory(Conversion &c, std::span<const uint8_t> source,
                              const ConvertOptions &options);

}  // namespace tarvo
