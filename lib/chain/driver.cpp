#include "chain/driver.h"

#include <cstdio>
#include <new>

#include "caston/cast_on_default.h"
#include "caston/cast_on_elastic.h"
#include "caston/cast_on_no_board.h"
#include "control/convert_to_cnt.h"
#include "files/file_io.h"
#include "files/publish.h"
#include "passes/carrier_entry_pass.h"
#include "passes/loop_link_pass.h"
#include "passes/pattern_trim_pass.h"
#include "passes/single_system_pass.h"
#include "pattern/pattern_stage.h"
#include "source/block_scanner.h"

namespace tarvo {

uint32_t build_option_word(uint32_t previous, int elastic_to_machine, int systems, int no_board,
                           int keep_press_line) {
    uint32_t w = previous;
    w = (w & ~option::kElasticToMachine) | (static_cast<uint32_t>(elastic_to_machine) & 1u);
    w = (w & ~option::kSystemsMask) |
        ((static_cast<uint32_t>(systems - 1) & 7u) << option::kSystemsShift);
    w = (w & ~option::kNoBoard) | ((static_cast<uint32_t>(no_board) & 1u) << 16);
    uint32_t press = (w & option::kNoBoard) ? 1u : (static_cast<uint32_t>(keep_press_line) & 15u);
    w = (w & ~option::kPressLineMask) | (press << option::kPressLineShift);
    w &= ~option::kLoopCounterMask;
    return w;
}

namespace {

// Refuses a conversion whose outputs would replace the source itself.
bool outputs_spare_source(Conversion &c) {
    for (const std::string &out : {control_path(c.working_path), pattern_path(c.working_path)}) {
        if (same_file(out, c.source_path)) {
            say<Diag::kOutputIsSource>(c, out);
            return false;
        }
    }
    return true;
}

int control_file_stage(Conversion &c) {
    return convert_to_cnt(c, c.source_image);
}

int pattern_file_stage(Conversion &c) {
    const int ok = convert_to_pat(c, c.source_image);
    // The source is of no further use, whatever the pattern stage gave.
    Bytes().swap(c.source_image);
    return ok;
}

int cast_on_pass(Conversion &c) {
    if (c.options.no_board())
        return cast_on_no_board(c);
    if (c.options.elastic_to_machine())
        return cast_on_elastic(c);
    return cast_on_default(c);
}

constexpr StageEntry kStages[] = {
    {"source load", Step::kSourceLoad, false, Diag::kOpenFileFailed},
    {"control file stage", Step::kControlFileStage, false, Diag::kConvertToCntFailed},
    {"pattern stage", Step::kPatternStage, false, Diag::kConvertToPatFailed},
    {"cast-on pass", Step::kCastOnPass, false, std::nullopt},
    {"carrier entry pass", Step::kCarrierEntryPass, false, std::nullopt},
    {"loop link pass", Step::kLoopLinkPass, false, std::nullopt},
    {"pattern trim pass", Step::kPatternTrimPass, false, std::nullopt},
    {"single-system pass", Step::kSingleSystemPass, true, std::nullopt},
    {"publish", Step::kPublish, false, std::nullopt},
};
constexpr size_t kStageOneSteps = 4;

// Runs the steps in order until one fails; the result of the last step that ran.
int run_steps(Conversion &c, std::span<const StageEntry> steps) {
    int result = 1;
    for (const StageEntry &s : steps) {
        if (s.single_system_only && c.options.systems != 1)
            continue;
        result = run_step(s.step, c);
        if (!result) {
            c.failed_stage = s.name;
            if (s.failure_line)
                say_line(c, *s.failure_line, {c.source_path});
            break;
        }
    }
    return result;
}

}  // namespace

int run_step(Step step, Conversion &c) {
    // A switch rather than a table of function pointers: the library makes no indirect calls.
    switch (step) {
        case Step::kSourceLoad:
            return load_source(c);
        case Step::kControlFileStage:
            return control_file_stage(c);
        case Step::kPatternStage:
            return pattern_file_stage(c);
        case Step::kCastOnPass:
            return cast_on_pass(c);
        case Step::kCarrierEntryPass:
            return carrier_entry_pass(c);
        case Step::kLoopLinkPass:
            return loop_link_pass(c);
        case Step::kPatternTrimPass:
            return pattern_trim_pass(c);
        case Step::kSingleSystemPass:
            return single_system_pass(c);
        case Step::kPublish:
            return publish_outputs(c);
    }
    return 0;
}

std::span<const StageEntry> conversion_stages() {
    return kStages;
}

int stage_one(Conversion &c) {
    c.control.merge_state = kMergeNone;
    return run_steps(c, std::span<const StageEntry>(kStages).first(kStageOneSteps));
}

StageStatus run_conversion(Conversion &c, const char *path, const ConvertOptions &o) {
    StageStatus status = StageStatus::kFailed;
    try {
        if (!path) {
            say<Diag::kNoSourceGiven>(c);
            say<Diag::kNoInputFile>(c);
        } else {
            c.options.option_word = build_option_word(c.options.option_word, o.elastic_to_machine,
                                                      o.systems, o.no_board, o.keep_press_line);
            c.options.systems = o.systems;
            c.options.warnings_fail = o.warnings_fail;
            c.source_path = path;
            c.working_path = path;
            say<Diag::kWorkingPath>(c, c.working_path);
            if (outputs_spare_source(c)) {
                // A pair left half replaced by a conversion killed while it published is made
                // whole first, so that even a conversion that fails leaves one whole pair.
                settle_interrupted_publish(c.working_path);
                c.control.merge_state = kMergeNone;
                if (run_steps(c, kStages))
                    status = StageStatus::kOk;
            }
        }
    } catch (const std::bad_alloc &) {
        status = StageStatus::kOutOfMemory;
    }
    c.release_tables();
    Bytes().swap(c.source_image);
    Bytes().swap(c.control_image);
    Bytes().swap(c.pattern_image);
    if (status == StageStatus::kOutOfMemory) {
        try {
            say<Diag::kOutOfMemory>(c);
        } catch (const std::bad_alloc &) {
        }
    }
    return status;
}

int convert(Conversion &c, const char *path, const ConvertOptions &o) {
    return run_conversion(c, path, o) == StageStatus::kOk ? 1 : 0;
}

int convert(const char *path, const ConvertOptions &options, std::string *log, bool echo) {
    Conversion c;
    c.echo = echo;
    int result = convert(c, path, options);
    if (log)
        *log = std::move(c.log);
    return result;
}

}  // namespace tarvo
