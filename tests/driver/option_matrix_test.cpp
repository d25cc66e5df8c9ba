// Whole conversions in every combination of the four options, on the shipped sample and on
// generated programs: each converts, and the outputs stay byte for byte what they were when
// checked (the fingerprints below; a deliberate change of output updates them).
#include <gtest/gtest.h>

#include <cstdio>

#include "control/control_record.h"
#include "driver/driver.h"
#include "driver/file_io.h"
#include "support/generated_program.h"
#include "support/sample_program.h"

namespace tarvo {
namespace {

uint64_t fingerprint(const Bytes &b) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t x : b)
        h = (h ^ x) * 1099511628211ull;
    return h;
}

ConvertOptions options_of(int bits) {
    return ConvertOptions{bits & 1, (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1};
}

std::string describe(int bits) {
    char s[64];
    std::snprintf(s, sizeof s, "elastic %d systems %d no_board %d keep %d", bits & 1,
                  (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1);
    return s;
}

struct Outputs {
    int result;
    Bytes con, dat;
};

Outputs convert_in(const testing::TempDir &dir, const Bytes &source, int bits) {
    std::string src = dir.file("prog.000");
    testing::write_bytes(src, source);
    std::remove(control_path(src).c_str());
    std::remove(pattern_path(src).c_str());
    std::string log;
    Outputs o{convert(src.c_str(), options_of(bits), &log, false), {}, {}};
    o.con = testing::read_bytes(control_path(src));
    o.dat = testing::read_bytes(pattern_path(src));
    return o;
}

TEST(OptionMatrix, SampleConvertsInEveryCombination) {
    // Fingerprints of (control file, pattern file) for option bits 0 to 15.
    const uint64_t expected[16][2] = {
#include "option_matrix_fingerprints.inc"
    };
    testing::TempDir dir;
    Bytes sample = testing::sample_program().bytes();
    for (int bits = 0; bits < 16; ++bits) {
        Outputs o = convert_in(dir, sample, bits);
        EXPECT_NE(o.result, 0) << describe(bits);
        if (!(bits & 2)) {
            EXPECT_EQ(o.con.size() % kControlRecordSize, 0u) << describe(bits);
        }
        EXPECT_EQ(fingerprint(o.con), expected[bits][0]) << describe(bits);
        EXPECT_EQ(fingerprint(o.dat), expected[bits][1]) << describe(bits);
    }
}

TEST(OptionMatrix, GeneratedProgramsConvertInEveryCombination) {
    testing::TempDir dir;
    for (int len : {44, 66, 88})
        for (uint32_t seed : {1u, 2u}) {
            testing::GeneratedProgramShape shape;
            shape.total_rows = 300;
            shape.row_length = len;
            shape.seed = seed;
            Bytes source = testing::generated_program(shape).bytes();
            for (int bits = 0; bits < 16; ++bits)
                EXPECT_NE(convert_in(dir, source, bits).result, 0)
                    << describe(bits) << " rows of " << len << " seed " << seed;
        }
}

}  // namespace
}  // namespace tarvo
