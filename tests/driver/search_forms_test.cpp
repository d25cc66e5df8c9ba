// Whole conversions of generated programs with the indexed searches and with the
// straightforward ones (Conversion::reference_scans) must give the same bytes in every output.
#include <gtest/gtest.h>

#include <string>

#include "control/control_record.h"
#include "driver/conversion.h"
#include "driver/driver.h"
#include "driver/file_io.h"
#include "passes/pass_record.h"
#include "support/generated_program.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::GeneratedProgramShape;
using testing::TempDir;

struct Outputs {
    int result = 0;
    std::string log;
    Bytes control, pattern;
};

Outputs convert_with(const std::string &src, const ConvertOptions &o, bool reference) {
    Conversion c;
    c.echo = false;
    c.reference_scans = reference;
    Outputs out;
    out.result = convert(c, src.c_str(), o);
    out.log = c.log;
    out.control = testing::read_bytes(control_path(src));
    out.pattern = testing::read_bytes(pattern_path(src));
    return out;
}

// How many loops the outputs carry resolved: two-system rows that name themselves as the loop
// end, or single-system records with a repeat count.
int resolved_loops(const Bytes &control, int systems) {
    int n = 0;
    if (systems == 2) {
        for (size_t i = 0; i < control_row_count(control.size()); ++i) {
            ConstControlRow r(control.data() + control_row_offset(i));
            n += r.loop_back() != 0 && r.loop_end_row() == i + 1;
        }
        return n;
    }
    for (size_t at = 4; at + kPassRecordSize <= control.size(); at += kPassRecordSize)
        n += u16le(control.data() + at + pass_record::kLoopRepeat) != 0;
    return n;
}

struct Family {
    const char *name;
    ConvertOptions options;
};

const Family kFamilies[] = {
    {"default", {0, 2, 0, 0}},         {"default 1sys", {0, 1, 0, 0}},
    {"elastic keep", {1, 2, 0, 1}},    {"elastic keep 1sys", {1, 1, 0, 1}},
    {"elastic replace", {1, 2, 0, 0}}, {"elastic replace 1sys", {1, 1, 0, 0}},
    {"no-board", {1, 2, 1, 1}},        {"no-board 1sys", {1, 1, 1, 1}},
};

struct Shape {
    const char *name;
    GeneratedProgramShape shape;
};

Shape make_shape(const char *name, int rows, int row_length, int loop_every, uint32_t seed,
                 bool module_loops = false, int merge_at = 0, int skip_every = 0) {
    GeneratedProgramShape s;
    s.total_rows = rows;
    s.row_length = row_length;
    s.loop_every = loop_every;
    s.seed = seed;
    s.module_loops = module_loops;
    s.merge_at = merge_at;
    s.skip_every = skip_every;
    return {name, s};
}

TEST(SearchForms, IndexedAndStraightforwardSearchesGiveTheSameOutputs) {
    const Shape shapes[] = {
        make_shape("the benchmark's shape", 1024, 66, 16, 1),
        // Loops close together: more than 255 loops, so no-board loop ids wrap and repeat.
        make_shape("dense loops, ids wrap", 2048, 44, 3, 7),
        // Module rows end loops too, a merge drops a written record, skipped pairs.
        make_shape("module loops, merge, skips", 1536, 88, 5, 11, true, 40, 13),
        make_shape("merge after a module row", 600, 66, 2, 3, true, 17, 0),
        make_shape("every row ends a loop", 400, 66, 1, 5, true),
    };
    TempDir dir;
    for (const Shape &s : shapes) {
        const std::string src = dir.file("prog.000");
        testing::generated_program(s.shape).write(src);
        for (const Family &f : kFamilies) {
            SCOPED_TRACE(std::string(s.name) + ", " + f.name);
            const Outputs fast = convert_with(src, f.options, false);
            const Outputs reference = convert_with(src, f.options, true);
            ASSERT_NE(reference.result, 0) << reference.log;
            EXPECT_EQ(fast.result, reference.result);
            EXPECT_EQ(fast.log, reference.log);
            EXPECT_TRUE(fast.control == reference.control);
            EXPECT_TRUE(fast.pattern == reference.pattern);
            // The comparison means something only when loops came through; a default
            // conversion leaves its loops as distances, which no pass resolves.
            if (f.options.no_board || f.options.elastic_to_machine) {
                EXPECT_GT(resolved_loops(reference.control, f.options.systems), 0);
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
