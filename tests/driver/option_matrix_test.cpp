// Whole conversions in every combination of the four options, on the shipped sample, the
// example programs and generated programs: each converts, the pair check finds them consistent
// (or names the reason below), and the sample's outputs stay what they were when checked: their
// kolvar-inspect text is kept in tests/tools/golden/option-matrix/, one file per combination.
// KOLVAR_UPDATE_GOLDEN=1 rewrites those files from the current conversions; review the diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "chain/driver.h"
#include "decode/check.h"
#include "decode/decode_file.h"
#include "example_programs.h"
#include "files/file_io.h"
#include "records/control_record.h"
#include "support/generated_program.h"
#include "support/output_readers.h"
#include "support/sample_program.h"

namespace tarvo {
namespace {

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

std::string hex64(uint64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

kolvar::inspect::CheckReport check(const Outputs &o) {
    return kolvar::inspect::check_pair(o.con, o.dat, std::nullopt, "prog.con", "prog.dat");
}

// What kolvar-inspect shows of one conversion: the check, the control table and the pattern
// table, headed by a fingerprint of each file so that bytes outside the tables count as well.
std::string inspect_text(const Outputs &o) {
    using namespace kolvar::inspect;
    std::string s = "fingerprints: prog.con " + hex64(testing::fingerprint(o.con)) + ", prog.dat " +
                    hex64(testing::fingerprint(o.dat)) + "\n";
    s += check_text(check(o));
    for (auto [kind, image, companion, name] :
         {std::tuple{FileKind::kControl, &o.con, &o.dat, "prog.con"},
          std::tuple{FileKind::kPattern, &o.dat, &o.con, "prog.dat"}}) {
        InspectResult r = inspect(kind, *image, companion, {}, name);
        s += r.ok ? r.text : "error: " + r.error + "\n";
    }
    return s;
}

std::string golden_path(int bits) {
    char name[64];
    std::snprintf(name, sizeof name, "/tests/tools/golden/option-matrix/sample-%02d.txt", bits);
    return std::string(KOLVAR_SOURCE_DIR) + name;
}

bool updating_goldens() {
    const char *v = std::getenv("KOLVAR_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// The findings a conversion of these programs may have, by the start of their text: the
// sample's source takes carriers 3 to 6 out twice (each on one system, then on the other).
const char *const kKnownFindings[] = {"carrier 3 taken out again", "carrier 4 taken out again",
                                      "carrier 5 taken out again", "carrier 6 taken out again"};

bool known(const std::string &text) {
    for (const char *k : kKnownFindings)
        if (text.rfind(k, 0) == 0)
            return true;
    return false;
}

// Generated programs are random in their pattern lines and carriers: their rows may read lines
// beyond the pattern block and use carriers they never bring in, and the check says so. Record
// counts and layouts must still check clean. With the elastic start, a loop whose start row fell
// among the replaced cast-on rows, or before the first row, is resolved outside the file: the
// loop spans count the rows as read, before the new start replaced the first rows, so the start
// becomes 0 in the single-system layout and wraps below 1 in the 16-bit field of the two-system
// one. That is what the loop passes are to write, and the check names it.
bool generated_finding(const std::string &text) {
    if (text.rfind("loop ", 0) == 0 && text.find("points outside the file") != std::string::npos)
        return true;
    for (const char *k : {"reads pattern line", "used before it is brought in",
                          "used after it was taken out", "taken out again"})
        if (text.find(k) != std::string::npos && text.rfind("loop", 0) != 0)
            return true;
    return false;
}

TEST(OptionMatrix, SampleConvertsInEveryCombinationAsItsGoldenTextSays) {
    testing::TempDir dir;
    Bytes sample = testing::sample_program().bytes();
    for (int bits = 0; bits < 16; ++bits) {
        Outputs o = convert_in(dir, sample, bits);
        EXPECT_NE(o.result, 0) << describe(bits);
        std::string text = inspect_text(o);
        if (updating_goldens()) {
            std::ofstream(golden_path(bits), std::ios::binary) << text;
            continue;
        }
        std::ifstream in(golden_path(bits), std::ios::binary);
        std::stringstream want;
        want << in.rdbuf();
        EXPECT_EQ(text, want.str()) << describe(bits) << ": " << golden_path(bits);
        kolvar::inspect::CheckReport r = check(o);
        EXPECT_EQ(r.findings.size(), 4u) << describe(bits);
        for (const auto &f : r.findings)
            EXPECT_TRUE(known(f.text)) << describe(bits) << ": " << f.text;
    }
}

TEST(OptionMatrix, ExamplesConvertAndCheckCleanInEveryCombination) {
    testing::TempDir dir;
    for (const auto &d : kolvar::examples::example_descriptions()) {
        Bytes source = kolvar::examples::example_program(d).bytes();
        for (int bits = 0; bits < 16; ++bits) {
            Outputs o = convert_in(dir, source, bits);
            EXPECT_NE(o.result, 0) << d.name << " " << describe(bits);
            kolvar::inspect::CheckReport r = check(o);
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(kolvar::inspect::check_text(r).find("inconsisten"), std::string::npos)
                << d.name << " " << describe(bits) << "\n"
                << kolvar::inspect::check_text(r);
        }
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
            for (int bits = 0; bits < 16; ++bits) {
                Outputs o = convert_in(dir, source, bits);
                EXPECT_NE(o.result, 0) << describe(bits) << " rows of " << len << " seed " << seed;
                kolvar::inspect::CheckReport r = check(o);
                EXPECT_TRUE(r.ok) << r.error;
                for (const auto &f : r.findings)
                    EXPECT_TRUE(generated_finding(f.text))
                        << describe(bits) << " rows of " << len << " seed " << seed << ": row "
                        << f.row << ": " << f.text;
            }
        }
}

}  // namespace
}  // namespace tarvo
