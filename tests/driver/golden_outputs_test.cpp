// Whole conversions of generated programs of several shapes and row lengths, also cut short
// by the end of the file, in all 16 option combinations: the result and both outputs must stay
// byte for byte what they were when the table was taken (one fingerprint per file).
// A deliberate change of output takes a new table: run this test with KOLVAR_GOLDEN_OUT set to
// a file name, and it writes the table there instead of checking it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chain/driver.h"
#include "files/file_io.h"
#include "support/generated_program.h"
#include "support/output_readers.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

struct Golden {
    int result;
    uint64_t con, dat;
};

struct Shape {
    const char *name;
    int rows, row_length, loop_every;
    uint32_t seed;
    bool module_loops;
    int merge_at, skip_every;
    size_t cut;  // bytes taken off the end of the program
};

const Shape kShapes[] = {
    {"44, loops", 300, 44, 16, 1, false, 0, 0, 0},
    {"66, dense loops", 400, 66, 3, 2, false, 0, 0, 0},
    {"88, module loops, merge, skips", 500, 88, 5, 3, true, 40, 13, 0},
    {"66, merge after a module row", 300, 66, 2, 4, true, 17, 0, 0},
    {"44, no loops, skips", 200, 44, 0, 5, false, 0, 7, 0},
    {"88, pattern block cut short", 300, 88, 16, 6, false, 0, 0, 37},
    {"66, pattern block end marker cut off", 300, 66, 9, 7, true, 0, 0, 1},
};
constexpr size_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

const Golden kExpected[kShapeCount][16] = {
#include "golden_outputs.inc"
};

ConvertOptions options_of(int bits) {
    return ConvertOptions{bits & 1, (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1};
}

TEST(GoldenOutputs, GeneratedProgramsGiveTheBytesTheyGaveBefore) {
    testing::TempDir dir;
    const std::string src = dir.file("prog.000");
    const char *out_name = std::getenv("KOLVAR_GOLDEN_OUT");
    std::string table;
    for (size_t s = 0; s < kShapeCount; ++s) {
        const Shape &shape = kShapes[s];
        testing::GeneratedProgramShape g;
        g.total_rows = shape.rows;
        g.row_length = shape.row_length;
        g.loop_every = shape.loop_every;
        g.seed = shape.seed;
        g.module_loops = shape.module_loops;
        g.merge_at = shape.merge_at;
        g.skip_every = shape.skip_every;
        Bytes source = testing::generated_program(g).bytes();
        source.resize(source.size() - shape.cut);
        testing::write_bytes(src, source);
        table += "{\n";
        for (int bits = 0; bits < 16; ++bits) {
            std::remove(control_path(src).c_str());
            std::remove(pattern_path(src).c_str());
            std::string log;
            const int result = convert(src.c_str(), options_of(bits), &log, false);
            const Golden got{result != 0,
                             testing::fingerprint(testing::read_bytes(control_path(src))),
                             testing::fingerprint(testing::read_bytes(pattern_path(src)))};
            char line[128];
            std::snprintf(line, sizeof line, "    {%d, %lluull, %lluull},  // %d\n", got.result,
                          static_cast<unsigned long long>(got.con),
                          static_cast<unsigned long long>(got.dat), bits);
            table += line;
            if (out_name)
                continue;
            SCOPED_TRACE(std::string(shape.name) + ", option bits " + std::to_string(bits));
            const Golden &want = kExpected[s][bits];
            EXPECT_EQ(got.result, want.result) << log;
            EXPECT_EQ(got.con, want.con);
            EXPECT_EQ(got.dat, want.dat);
        }
        table += "},  // " + std::string(shape.name) + "\n";
    }
    if (out_name) {
        FILE *f = std::fopen(out_name, "w");
        ASSERT_NE(f, nullptr);
        std::fputs(table.c_str(), f);
        std::fclose(f);
    }
}

}  // namespace
}  // namespace tarvo
