/*
 * Takes one conversion from its options and source path to a result that is nonzero on success.
 * `convert` packs the options into the option word, refuses a source that an output would
 * overwrite, then runs stage one and the passes, each only when the step before it succeeded. All
 * of them work on one shared Conversion, which holds the options, paths and log, and report
 * through `say`.
 */
#include "driver/driver.h"

#include <cstdio>

#include "caston/cast_on_default.h"
#include "caston/cast_on_elastic.h"
#include "caston/cast_on_no_board.h"
#include "control/convert_to_cnt.h"
#include "driver/file_io.h"
#include "passes/carrier_entry_pass.h"
#include "passes/loop_link_pass.h"
#include "passes/pattern_trim_pass.h"
#include "passes/single_system_pass.h"
#include "pattern/pattern_stage.h"
#include "source/block_scanner.h"

namespace tarvo {

// Each field is cleared before its new value goes in, so bits of `previous` outside these fields
// survive.
uint32_t build_option_word(uint32_t previous, int elastic_to_machine, int systems, int no_board,
                           int keep_press_line) {
    uint32_t w = previous;
    w = (w & ~option::kElasticToMachine) | (static_cast<uint32_t>(elastic_to_machine) & 1u);
    // The count is stored less one in three bits: 2 systems are stored as 1, and 1 to 8 fit.
    w = (w & ~option::kSystemsMask) |
        ((static_cast<uint32_t>(systems - 1) & 7u) << option::kSystemsShift);
    w = (w & ~option::kNoBoard) | ((static_cast<uint32_t>(no_board) & 1u) << 16);
    // Tests the no-board bit just written, so it must follow that step: no-board forces 1,
    // otherwise the low four bits of keep_press_line count.
    uint32_t press = (w & option::kNoBoard) ? 1u : (static_cast<uint32_t>(keep_press_line) & 15u);
    w = (w & ~option::kPressLineMask) | (press << option::kPressLineShift);
    w &= ~option::kLoopCounterMask;
    return w;
}

void say(Conversion &c, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The first vsnprintf uses up `ap`; formatting a second time needs this copy, taken
    // beforehand.
    va_list again;
    va_copy(again, ap);
    // Most lines fit the local buffer and are formatted once; a longer one (a long path) is
    // formatted again at its full length.
    char local[256];
    int n = std::vsnprintf(local, sizeof local, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t start = c.log.size();
        if (static_cast<size_t>(n) < sizeof local) {
            c.log.append(local, static_cast<size_t>(n));
        } else {
            // `n` leaves out the terminating zero: a 300-character line grows the log by 301, and
            // pop_back drops the zero again.
            c.log.resize(start + static_cast<size_t>(n) + 1);
            std::vsnprintf(c.log.data() + start, static_cast<size_t>(n) + 1, fmt, again);
            c.log.pop_back();
        }
        if (c.echo) {
            // Starts at `start`, so lines already in the log are not echoed again.
            std::fputs(c.log.c_str() + start, stdout);
            std::fflush(stdout);
        }
    }
    va_end(again);
}

namespace {

// Refuses a conversion whose outputs would overwrite the source itself.
bool outputs_spare_source(Conversion &c) {
    // A source named x.con or x.dat is its own output path and is refused here, before any stage
    // runs.
    for (const std::string &out : {control_path(c.working_path), pattern_path(c.working_path)}) {
        if (same_file(out, c.source_path)) {
            say(c, "output file %s is the source file\n", out.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int stage_one(Conversion &c) {
    c.control.merge_state = kMergeNone;
    auto source = load_source(c, c.source_path);
    if (!source) {
        say(c, "open file %s failed\n", c.source_path.c_str());
        return 0;
    }
    if (!convert_to_cnt(c, *source)) {
        say(c, "convert to cnt failed\n");
        return 0;
    }
    int pattern_ok = convert_to_pat(c, *source);
    // The source is released before the cast-on pass, whether or not the pattern stage succeeded.
    source.reset();
    if (!pattern_ok) {
        say(c, "convert to pat failed\n");
        return 0;
    }
    int ok;
    // No-board wins when both options are set.
    if (c.options.no_board())
        ok = cast_on_no_board(c);
    else if (c.options.elastic_to_machine())
        ok = cast_on_elastic(c);
    else
        ok = cast_on_default(c);
    return ok ? 1 : 0;
}

int convert(Conversion &c, const char *path, const ConvertOptions &o) {
    int result = 0;
    if (!path) {
        say(c, "no input file\n");
    } else {
        c.options.option_word = build_option_word(c.options.option_word, o.elastic_to_machine,
                                                  o.systems, o.no_board, o.keep_press_line);
        c.options.systems = o.systems;
        c.source_path = path;
        c.working_path = path;
        say(c, "%s\n", c.working_path.c_str());
        if (outputs_spare_source(c)) {
            result = stage_one(c);
            if (result)
                result = carrier_entry_pass(c);
            if (result)
                result = loop_link_pass(c);
            if (result)
                result = pattern_trim_pass(c);
            if (result && o.systems == 1)
                result = single_system_pass(c);
        }
    }
    // Reached on every path, also after a null path, a refusal or a failed pass.
    c.release_tables();
    return result;
}

int convert(const char *path, const ConvertOptions &options, std::string *log, bool echo) {
    Conversion c;
    c.echo = echo;
    int result = convert(c, path, options);
    // The log is handed over after a failure too, since it holds the reason.
    if (log)
        *log = std::move(c.log);
    return result;
}

}  // namespace tarvo
