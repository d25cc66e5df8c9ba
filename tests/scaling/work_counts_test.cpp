// The work of every step of a conversion, counted rather than timed: the library is built once
// more with a call at every branch it takes (tests/CMakeLists.txt), and this program counts the
// calls while each step runs. Four times the rows must take at most 4.2 times the branches in
// every step, plus the branches of the same step on a program of a few rows. The two programs'
// rows differ a little (the records a row gives, where a growing table's copies fall), which
// moves a linear step's ratio by about a percent either way; a step that works n log n would
// show about 4.7, and a search per row or per loop that walks a distance growing with the
// program about 16.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/conversion.h"
#include "caston/cast_on_default.h"
#include "caston/cast_on_elastic.h"
#include "caston/cast_on_no_board.h"
#include "chain/driver.h"
#include "control/convert_to_cnt.h"
#include "files/publish.h"
#include "passes/carrier_entry_pass.h"
#include "passes/loop_link_pass.h"
#include "passes/pattern_trim_pass.h"
#include "passes/single_system_pass.h"
#include "pattern/pattern_stage.h"
#include "source/block_scanner.h"
#include "support/chain_record.h"
#include "support/generated_program.h"
#include "support/source_builder.h"

namespace {

uint64_t g_branches = 0;

}  // namespace

// Called by the compiler at every branch of the counted library.
extern "C" void __sanitizer_cov_trace_pc() {
    ++g_branches;
}

namespace tarvo {
namespace {

using testing::GeneratedProgramShape;
using testing::TempDir;

struct Family {
    const char *name;
    ConvertOptions options;
};

// ConvertOptions: elastic_to_machine, systems, no_board, keep_press_line.
const Family kFamilies[] = {
    {"default, 2 systems", {0, 2, 0, 0}},         {"default, 1 system", {0, 1, 0, 0}},
    {"elastic keep, 2 systems", {1, 2, 0, 1}},    {"elastic keep, 1 system", {1, 1, 0, 1}},
    {"elastic replace, 2 systems", {1, 2, 0, 0}}, {"elastic replace, 1 system", {1, 1, 0, 0}},
    {"no board, 2 systems", {1, 2, 1, 1}},        {"no board, 1 system", {1, 1, 1, 1}},
};

// The branches each step of one whole conversion took, by step name. The steps are called one
// by one, in the chain's order and with what each hands the next, so that each is counted alone.
std::map<std::string, uint64_t> branches_per_step(const std::string &path,
                                                  const ConvertOptions &o) {
    testing::ChainRecord c;
    c.echo = false;
    c.options.option_word = build_option_word(c.options.option_word, o.elastic_to_machine,
                                              o.systems, o.no_board, o.keep_press_line);
    c.options.systems = o.systems;
    c.source_path = path;
    c.working_path = path;
    std::map<std::string, uint64_t> counts;
    bool going = true;
    auto step = [&](const char *name, auto &&run) {
        if (!going)
            return;
        const uint64_t before = g_branches;
        const StageStatus s = run();
        counts[name] = g_branches - before;
        going = succeeded(s);
        EXPECT_TRUE(going) << name << ": " << stage_status_name(s) << "\n" << c.log;
    };
    step("source load", [&] { return load_source(c); });
    step("control file stage", [&] { return convert_to_cnt(c, c.source_image, c.control); });
    step("pattern stage", [&] {
        PatternBlockFound found = PatternBlockFound::kWhole;
        return convert_to_pat(c, c.source_image, found);
    });
    step("cast-on pass", [&] {
        if (c.options.no_board())
            return cast_on_no_board(c, c.caston.loop_links);
        if (c.options.elastic_to_machine())
            return cast_on_elastic(c, c.control.carriers, c.caston);
        return cast_on_default(c);
    });
    step("carrier entry pass", [&] { return carrier_entry_pass(c, c.caston.used_lines); });
    step("loop link pass",
         [&] { return loop_link_pass(c, c.caston.loop_links, c.control.loop_lists); });
    step("pattern trim pass", [&] { return pattern_trim_pass(c, c.caston.used_lines); });
    if (o.systems == 1)
        step("single-system pass", [&] { return single_system_pass(c); });
    step("publish", [&] { return publish_outputs(c); });
    return counts;
}

std::string program(TempDir &dir, const GeneratedProgramShape &shape) {
    const std::string path = dir.file("gen" + std::to_string(shape.total_rows) + ".000");
    testing::generated_program(shape).write(path);
    return path;
}

struct Shape {
    const char *name;
    GeneratedProgramShape (*make)(int rows);
};

const Shape kShapes[] = {
    {"long loops", testing::long_loop_shape},
    {"short loops",
     [](int rows) {
         GeneratedProgramShape s;
         s.total_rows = rows;
         return s;
     }},
};

// The larger program stays below the longest loop a row can name, so that its long loops reach
// as far back, measured in the program's length, as those of the smaller one.
constexpr int kFewRows = 64, kRows = 2048;
constexpr double kMostGrowth = 4.2;

TEST(WorkCounts, FourTimesTheRowsTakeAboutFourTimesTheWorkInEveryStep) {
    for (const Shape &shape : kShapes) {
        TempDir dir;
        const std::string few = program(dir, shape.make(kFewRows));
        const std::string some = program(dir, shape.make(kRows));
        const std::string more = program(dir, shape.make(4 * kRows));
        for (const Family &f : kFamilies) {
            const auto base = branches_per_step(few, f.options);
            const auto a = branches_per_step(some, f.options);
            const auto b = branches_per_step(more, f.options);
            for (const auto &[step, work] : b) {
                SCOPED_TRACE(std::string(shape.name) + ", " + f.name + ", " + step);
                ASSERT_TRUE(a.count(step) && base.count(step));
                EXPECT_LE(static_cast<double>(work), kMostGrowth * static_cast<double>(a.at(step)) +
                                                         static_cast<double>(base.at(step)))
                    << "ratio " << static_cast<double>(work) / static_cast<double>(a.at(step));
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
