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

void take_options(Conversion &c, const ConvertOptions &o) {
    c.options.option_word = build_option_word(c.options.option_word, o.elastic_to_machine,
                                              o.systems, o.no_board, o.keep_press_line);
    c.options.systems = o.systems;
    c.options.warnings_fail = o.warnings_fail;
}

// The cast-on pass that ends stage one, chosen by the option word.
StageStatus cast_on_pass(Conversion &c, const CarrierSummary &carriers, CastOnTables &cast_on,
                         RowOrigins *origins) {
    if (c.options.no_board())
        return cast_on_no_board(c, cast_on.loop_links);
    if (c.options.elastic_to_machine())
        return cast_on_elastic(c, carriers, cast_on, origins);
    return cast_on_default(c, origins);
}

// What in the source the later stages' failures follow from. The end of the source cuts one
// block short, the last it reads: a cut pattern block explains an empty pattern and the rows
// that then knit nothing; a cut before the pattern block explains its absence, and a cut main
// row run the rows that are missing. Else a source without a pattern block explains an empty
// pattern.
std::optional<Conversion::SourceCause> cause_in_source(const Conversion &c,
                                                       const ControlHandOn &control,
                                                       PatternBlockFound pattern,
                                                       size_t source_size) {
    using Cause = Conversion::SourceCause;
    if (pattern == PatternBlockFound::kCutShort)
        return Cause{DiagLine{Diag::kCutInPattern, {c.source_path, std::to_string(source_size)}},
                     true, true};
    if (control.source_cut) {
        const bool rows = control.source_cut->block == BlockKind::kMainRun;
        if (pattern == PatternBlockFound::kNone || rows)
            return Cause{cut_short_line(c.source_path, *control.source_cut),
                         pattern == PatternBlockFound::kNone, rows};
    }
    if (pattern == PatternBlockFound::kNone)
        return Cause{DiagLine{Diag::kNoPatternToKnit, {c.source_path}}, true, false};
    return std::nullopt;
}

// The chain. Every stage takes the images from the record and leaves its result there; what a
// stage hands on to a later one besides the images is a local of these functions, passed on
// by name. The chain stops at the first stage that fails, with that stage's status.
//
// Stage one after the source load: the control file stage, the pattern stage, and the cast-on
// pass. The source image is released once the pattern stage is over, whatever it gave.
//
// `origins`, when a caller traces the rows, goes to every stage that adds, drops, moves or
// rewrites rows; the loop link and trim passes change fields only.
StageStatus run_stage_one(Conversion &c, ControlHandOn &control, CastOnTables &cast_on,
                          RowOrigins *origins) {
    StageStatus s = convert_to_cnt(c, c.source_image, control, origins);
    if (!succeeded(s)) {
        Bytes().swap(c.source_image);
        say<Diag::kConvertToCntFailed>(c);
        return s;
    }
    PatternBlockFound pattern = PatternBlockFound::kWhole;
    s = convert_to_pat(c, c.source_image, pattern);
    const size_t source_size = c.source_image.size();
    Bytes().swap(c.source_image);
    if (!succeeded(s)) {
        say<Diag::kConvertToPatFailed>(c);
        return s;
    }
    c.source_cause = cause_in_source(c, control, pattern, source_size);
    return cast_on_pass(c, control.carriers, cast_on, origins);
}

// The refinement passes: the used-line table of the elastic cast-on is marked by the carrier
// entry pass and read by the trim; the loop link pass ends the loop bookkeeping of the cast-on
// and the control file stage.
StageStatus refinement_passes(Conversion &c, CastOnTables &cast_on, LoopIdLists &loop_lists,
                              RowOrigins *origins = nullptr) {
    StageStatus s = carrier_entry_pass(c, cast_on.used_lines, origins);
    if (succeeded(s))
        s = loop_link_pass(c, cast_on.loop_links, loop_lists);
    if (succeeded(s))
        s = pattern_trim_pass(c, cast_on.used_lines);
    if (succeeded(s) && c.options.systems == 1)
        s = single_system_pass(c, origins);
    return s;
}

// Everything between reading the source and publishing the outputs.
StageStatus run_stages(Conversion &c, RowOrigins *origins = nullptr) {
    ControlHandOn control;
    CastOnTables cast_on;
    const StageStatus s = run_stage_one(c, control, cast_on, origins);
    if (!succeeded(s))
        return s;
    return refinement_passes(c, cast_on, control.loop_lists, origins);
}

// A whole conversion of the file at c.source_path.
StageStatus run_file_conversion(Conversion &c) {
    StageStatus s = load_source(c);
    if (!succeeded(s)) {
        say<Diag::kOpenFileFailed>(c, c.source_path);
        return s;
    }
    s = run_stages(c);
    if (succeeded(s))
        s = publish_outputs(c);
    return s;
}

// What every call does at its end: the images go; the tables the stages handed on went with
// the chain's locals.
void clean_up(Conversion &c, StageStatus status) {
    Bytes().swap(c.source_image);
    Bytes().swap(c.control_image);
    Bytes().swap(c.pattern_image);
    if (status == StageStatus::kOutOfMemory) {
        try {
            say<Diag::kOutOfMemory>(c);
        } catch (const std::bad_alloc &) {
        }
    }
}

}  // namespace

StageStatus run_conversion(Conversion &c, const char *path, const ConvertOptions &o) {
    StageStatus status = StageStatus::kNoSource;
    try {
        if (!path) {
            say<Diag::kNoSourceGiven>(c);
            say<Diag::kNoInputFile>(c);
        } else {
            take_options(c, o);
            c.source_path = path;
            c.working_path = path;
            say<Diag::kWorkingPath>(c, c.working_path);
            status = StageStatus::kOutputIsSource;
            if (o.systems != 1 && o.systems != 2) {
                // A machine has one system or two: any other count would give the two-system
                // layout and report success for a layout nobody asked for.
                say<Diag::kSystemsOutOfRange>(c, o.systems);
                status = StageStatus::kBadOptions;
            } else if (outputs_spare_source(c)) {
                // A pair left half replaced by a conversion killed while it published is made
                // whole first, so that even a conversion that fails leaves one whole pair.
                settle_interrupted_publish(c.working_path);
                status = run_file_conversion(c);
            }
        }
    } catch (const std::bad_alloc &) {
        status = StageStatus::kOutOfMemory;
    }
    clean_up(c, status);
    return status;
}

StageStatus convert_in_memory(Conversion &c, std::span<const uint8_t> source,
                              const ConvertOptions &o, RowOrigins *origins) {
    StageStatus status = StageStatus::kOutOfMemory;
    try {
        take_options(c, o);
        c.source_image.assign(source.begin(), source.end());
        status = run_stages(c, origins);
    } catch (const std::bad_alloc &) {
        status = StageStatus::kOutOfMemory;
    }
    if (succeeded(status)) {
        Bytes().swap(c.source_image);
        return status;
    }
    clean_up(c, status);
    return status;
}

StageStatus run_from_cast_on(Conversion &c, ControlHandOn &control) {
    CastOnTables cast_on;
    const StageStatus s = cast_on_pass(c, control.carriers, cast_on, nullptr);
    if (!succeeded(s))
        return s;
    return refinement_passes(c, cast_on, control.loop_lists);
}

StageStatus run_refinement_passes(Conversion &c, CastOnTables &cast_on, LoopIdLists &loop_lists) {
    return refinement_passes(c, cast_on, loop_lists);
}

int stage_one(Conversion &c) {
    ControlHandOn control;
    CastOnTables cast_on;
    StageStatus s = load_source(c);
    if (succeeded(s))
        s = run_stage_one(c, control, cast_on, nullptr);
    else
        say<Diag::kOpenFileFailed>(c, c.source_path);
    return succeeded(s) ? 1 : 0;
}

int convert(Conversion &c, const char *path, const ConvertOptions &o) {
    return succeeded(run_conversion(c, path, o)) ? 1 : 0;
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
