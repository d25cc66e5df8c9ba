// Whole conversions in every combination of the four options, on the shipped sample, the
// example programs and generated programs: each converts, and the pair check finds exactly what
// is known of each program and explained below (the example programs: nothing). The sample's
// outputs stay what they were when checked: their kolvar-inspect text is kept in
// tests/tools/golden/option-matrix/, one file per combination, beside one file per generated
// program with the findings of its 16 conversions. KOLVAR_UPDATE_GOLDEN=1 rewrites those files
// from the current conversions; review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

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

std::string golden_path(const std::string &name) {
    return std::string(KOLVAR_SOURCE_DIR) + "/tests/tools/golden/option-matrix/" + name;
}

std::string golden_path(int bits) {
    char name[64];
    std::snprintf(name, sizeof name, "sample-%02d.txt", bits);
    return golden_path(name);
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool updating_goldens() {
    const char *v = std::getenv("KOLVAR_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// The findings every conversion of the sample has, by the start of their text: the sample's
// source takes carriers 3 to 6 out twice (each on one system, then on the other).
const std::vector<std::string> kSampleFindings = {
    "carrier 3 taken out again", "carrier 4 taken out again", "carrier 5 taken out again",
    "carrier 6 taken out again"};

// The known start of each finding's text (the whole text when none fits), in order.
std::vector<std::string> known_starts(const kolvar::inspect::CheckReport &r) {
    std::vector<std::string> starts;
    for (const auto &f : r.findings) {
        starts.push_back(f.text);
        for (const std::string &k : kSampleFindings)
            if (f.text.rfind(k, 0) == 0)
                starts.back() = k;
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

// The findings of one conversion, under a heading that names its options; a generated
// program's golden file holds its 16 in the order of the option bits.
std::string findings_text(int bits, const kolvar::inspect::CheckReport &r) {
    std::string s = describe(bits) + "\n";
    for (const auto &f : r.findings)
        s += "  " + std::string(r.unit()) + " " + std::to_string(f.row) + ": " + f.text + "\n";
    if (r.findings.empty())
        s += "  none\n";
    return s;
}

// The findings of each conversion in a golden file, split at the headings.
std::vector<std::string> findings_by_options(const std::string &text) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[at] != ' ' || parts.empty())
            parts.emplace_back();
        parts.back() += text.substr(at, end - at);
        at = end;
    }
    return parts;
}

// Generated programs are random in their pattern lines and carriers: their rows may read lines
// beyond the pattern block and use carriers they never bring in, and the check says so. Record
// counts and layouts must still check clean. With the elastic start, a loop whose start row fell
// among the replaced cast-on rows, or before the first row, is resolved outside the file: the
// loop spans count the rows as read, before the new start replaced the first rows, so the start
// becomes 0 in the single-system layout and wraps below 1 in the 16-bit field of the two-system
// one. That is what the loop passes are to write, and the check names it.
bool generated_finding(const std::string &text, int bits) {
    const bool elastic = (bits & 1) != 0;
    if (text.rfind("loop ", 0) == 0 && text.find("points outside the file") != std::string::npos)
        return elastic;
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
        EXPECT_EQ(text, read_text(golden_path(bits)))
            << describe(bits) << ": " << golden_path(bits);
        // Whatever the golden text says, the check finds each of the four and nothing else.
        EXPECT_EQ(known_starts(check(o)), kSampleFindings) << describe(bits);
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
            EXPECT_TRUE(r.findings.empty()) << d.name << " " << findings_text(bits, r);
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
            const std::string golden = golden_path("generated-" + std::to_string(len) + "-" +
                                                   std::to_string(seed) + ".txt");
            std::string findings;
            const std::vector<std::string> want = findings_by_options(read_text(golden));
            if (!updating_goldens()) {
                ASSERT_EQ(want.size(), 16u) << golden;
            }
            for (int bits = 0; bits < 16; ++bits) {
                Outputs o = convert_in(dir, source, bits);
                EXPECT_NE(o.result, 0) << describe(bits) << " rows of " << len << " seed " << seed;
                kolvar::inspect::CheckReport r = check(o);
                EXPECT_TRUE(r.ok) << r.error;
                // Even a rewritten golden file holds only findings of the kinds explained above.
                for (const auto &f : r.findings)
                    EXPECT_TRUE(generated_finding(f.text, bits))
                        << describe(bits) << " rows of " << len << " seed " << seed << ": row "
                        << f.row << ": " << f.text;
                findings += findings_text(bits, r);
                if (!updating_goldens()) {
                    EXPECT_EQ(findings_text(bits, r), want[static_cast<size_t>(bits)]) << golden;
                }
            }
            if (updating_goldens())
                std::ofstream(golden, std::ios::binary) << findings;
        }
}

}  // namespace
}  // namespace tarvo
