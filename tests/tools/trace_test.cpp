// The trace of a conversion: the row origins the stages record, checked against the outputs
// they describe in every combination of the four options, and the trace text of both examples
// kept in tests/tools/golden/trace/ (KOLVAR_UPDATE_GOLDEN=1 rewrites those files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "chain/driver.h"
#include "decode/check.h"
#include "decode/trace.h"
#include "example_programs.h"
#include "records/control_record.h"
#include "records/pass_record.h"
#include "records/source_row.h"
#include "support/generated_program.h"
#include "support/source_builder.h"

namespace kolvar::inspect {
namespace {

using tarvo::DropReason;
using tarvo::RowMaker;
using tarvo::RowOrigin;

tarvo::ConvertOptions options_of(int bits) {
    return tarvo::ConvertOptions{bits & 1, (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1};
}

bool same_origin(const RowOrigin &a, const RowOrigin &b) {
    return a.maker == b.maker && a.source_row == b.source_row && a.source_byte == b.source_byte &&
           a.module == b.module && a.module_row == b.module_row &&
           a.pointed_at_stitch_line == b.pointed_at_stitch_line;
}

// The main rows of the source's main run: where each starts, by its number from 1.
std::vector<size_t> main_row_starts(const tarvo::Bytes &src, const TraceReport &r) {
    // The first traced main row gives the run's start and row length.
    size_t first = 0, len = 0;
    auto consider = [&](const RowOrigin &o) {
        if (o.maker == RowMaker::kSourceRow && o.source_row >= 1 && !len) {
            len = tarvo::row_length_of(src.data() + o.source_byte, src.size() - o.source_byte);
            first = o.source_byte - static_cast<size_t>(o.source_row - 1) * len;
        }
    };
    for (const RowOrigin &o : r.origins.rows)
        consider(o);
    for (const auto &d : r.origins.dropped)
        consider(d.origin);
    std::vector<size_t> starts;
    for (size_t p = first; len && p + len <= src.size() && src[p] == tarvo::kRowMarker; p += len)
        starts.push_back(p);
    return starts;
}

struct Program {
    std::string name;
    tarvo::Bytes bytes;
};

std::vector<Program> programs() {
    std::vector<Program> p;
    for (const auto &d : kolvar::examples::example_descriptions())
        p.push_back({d.name, kolvar::examples::example_program(d).bytes()});
    // Noise rows with modules, loops, a merge and skipped pairs: settings of every value, and
    // every way a row can be dropped.
    tarvo::testing::GeneratedProgramShape shape;
    shape.total_rows = 90;
    shape.row_length = 44;
    shape.merge_at = 30;
    shape.skip_every = 7;
    shape.seed = 11;
    p.push_back({"generated", tarvo::testing::generated_program(shape).bytes()});
    shape.row_length = 66;
    shape.merge_at = 0;
    shape.skip_every = 0;
    shape.seed = 12;
    p.push_back({"generated-66", tarvo::testing::generated_program(shape).bytes()});
    // The same with an empty pair of rows among them, which the carrier entry pass drops.
    Program emptied{"generated-empty", p.back().bytes};
    const TraceReport r = trace_conversion(emptied.bytes, {}, "x.000");
    const std::vector<size_t> starts = main_row_starts(emptied.bytes, r);
    for (size_t row : {size_t{45}, size_t{46}}) {
        // A row that knits nothing and carries no yarn: every field 0 but the row's markers.
        uint8_t *b = emptied.bytes.data() + starts.at(row);
        std::fill(b + 1, b + tarvo::src::kExtensionMarker, 0);
        std::fill(b + tarvo::src::kExtensionMarker + 1, b + 66, 0);
        b[tarvo::src::kCarrierFlags] = tarvo::src::kSys1NoCarriers | tarvo::src::kSys2NoCarriers;
    }
    p.push_back(std::move(emptied));
    return p;
}

// What the row settings of a translated row must be, from its source row.
void expect_settings_from_source(const uint8_t *row, tarvo::ConstControlRow rec,
                                 const std::string &where) {
    namespace src = tarvo::src;
    namespace row_field = tarvo::row;
    const bool both_one = (row[src::kSettings93And110] & src::kForce105And110) != 0;
    const int s105 = both_one ? 1 : row[src::kSetting105] & src::kSetting105Mask;
    const int s110 = both_one ? 1 : (row[src::kSettings93And110] >> 1) & 3;
    const int s106 = row[src::kSetting106] & src::kSetting106Mask;
    EXPECT_EQ(rec.byte(row_field::kSetting105), s105) << where;
    EXPECT_EQ(rec.byte(row_field::kSetting110), s110) << where;
    // A merge adds bits to the row after it; the row's own stay.
    EXPECT_EQ(rec.byte(row_field::kSetting106) & s106, s106) << where;
}

TEST(Trace, OriginsAgreeWithTheOutputsInEveryOptionCombination) {
    for (const Program &p : programs()) {
        for (int bits = 0; bits < 16; ++bits) {
            const tarvo::ConvertOptions o = options_of(bits);
            SCOPED_TRACE(p.name + " options " + std::to_string(bits));
            const TraceReport r = trace_conversion(p.bytes, o, p.name + ".000");
            ASSERT_TRUE(r.ok) << r.error;

            // Tracing changes nothing: the same images and lines as a plain conversion.
            tarvo::Conversion plain;
            plain.echo = false;
            plain.source_path = plain.working_path = p.name + ".000";
            ASSERT_TRUE(tarvo::succeeded(tarvo::convert_in_memory(plain, p.bytes, o)));
            EXPECT_TRUE(plain.control_image == r.control);
            EXPECT_TRUE(plain.pattern_image == r.pattern);
            EXPECT_EQ(plain.log, r.log);

            const size_t records =
                o.systems == 1
                    ? static_cast<size_t>(r.control[tarvo::single_file::kRecordCount]) |
                          static_cast<size_t>(r.control[tarvo::single_file::kRecordCount + 1]) << 8
                    : tarvo::control_row_count(r.control.size());
            ASSERT_EQ(r.origins.rows.size(), records);

            // Every main row of the source is traced once: to a row, or to why it is none.
            const std::vector<size_t> starts = main_row_starts(p.bytes, r);
            ASSERT_FALSE(starts.empty());
            std::map<int, int> seen;
            std::map<int, int> seen_as_row;
            auto count = [&](const RowOrigin &o, std::map<int, int> &m) {
                if (o.maker != RowMaker::kSourceRow)
                    return;
                ASSERT_GE(o.source_row, 1);
                ASSERT_LE(static_cast<size_t>(o.source_row), starts.size());
                EXPECT_EQ(o.source_byte, starts[static_cast<size_t>(o.source_row - 1)]);
                ++m[o.source_row];
            };
            for (const RowOrigin &o : r.origins.rows)
                if (o.layout_system != 2)  // a row knitting both systems gives two records
                    count(o, seen_as_row);
            for (const auto &d : r.origins.dropped)
                count(d.origin, seen);
            for (const auto &[row, n] : seen_as_row)
                seen[row] += n;
            for (size_t i = 1; i <= starts.size(); ++i)
                EXPECT_EQ(seen[static_cast<int>(i)], 1) << "source row " << i;

            if (o.systems == 1) {
                // Each record carries the origin of the two-system row it was laid out from.
                tarvo::ConvertOptions two = o;
                two.systems = 2;
                const TraceReport t = trace_conversion(p.bytes, two, p.name + ".000");
                for (size_t i = 0; i < r.origins.rows.size(); ++i) {
                    const RowOrigin &rec = r.origins.rows[i];
                    if (rec.maker == RowMaker::kSingleBlank)
                        continue;
                    ASSERT_GE(rec.layout_row, 1);
                    ASSERT_LE(static_cast<size_t>(rec.layout_row), t.origins.rows.size());
                    EXPECT_TRUE(
                        same_origin(rec, t.origins.rows[static_cast<size_t>(rec.layout_row - 1)]))
                        << "record " << i + 1;
                }
                continue;
            }
            // The row settings of each translated row are its source row's.
            for (size_t i = 0; i < r.origins.rows.size(); ++i) {
                const RowOrigin &row = r.origins.rows[i];
                if (row.maker != RowMaker::kSourceRow && row.maker != RowMaker::kModuleRow)
                    continue;
                expect_settings_from_source(
                    p.bytes.data() + row.source_byte,
                    tarvo::ConstControlRow(r.control.data() + tarvo::control_row_offset(i)),
                    "row " + std::to_string(i + 1));
            }
        }
    }
}

// The shipped examples knit every line of their motif, whatever the options.
TEST(Trace, ExamplesKnitEveryMotifLineUnderEveryOption) {
    for (const auto &d : kolvar::examples::example_descriptions()) {
        const tarvo::Bytes source = kolvar::examples::example_program(d).bytes();
        for (int bits = 0; bits < 16; ++bits) {
            SCOPED_TRACE(d.name + " options " + std::to_string(bits));
            const TraceReport r = trace_conversion(source, options_of(bits), d.name + ".000");
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.log.find("warning: "), std::string::npos) << r.log;
            // The motif lines the kept rows knit, read from the source rows they came from.
            std::set<int> knitted;
            for (const RowOrigin &o : r.origins.rows) {
                if (o.maker != RowMaker::kSourceRow && o.maker != RowMaker::kModuleRow)
                    continue;
                const uint8_t *row = source.data() + o.source_byte;
                for (size_t at : {tarvo::src::kLineBed0, tarvo::src::kLineBed1})
                    knitted.insert(row[at] | row[at + 1] << 8);
            }
            for (int m = 0; m < static_cast<int>(d.motif.size()); ++m)
                EXPECT_TRUE(knitted.count(kolvar::examples::kFirstMotifLine + m))
                    << "motif line " << kolvar::examples::kFirstMotifLine + m;
        }
    }
}

bool updating_goldens() {
    const char *v = std::getenv("KOLVAR_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

TEST(Trace, TextOfBothExamplesInEveryOptionCombination) {
    for (const auto &d : kolvar::examples::example_descriptions()) {
        const tarvo::Bytes source = kolvar::examples::example_program(d).bytes();
        for (int bits = 0; bits < 16; ++bits) {
            char name[96];
            std::snprintf(name, sizeof name, "%s-%02d.txt", d.name.c_str(), bits);
            SCOPED_TRACE(name);
            const std::string text =
                trace_text(trace_conversion(source, options_of(bits), d.name + ".000"));
            const std::string path =
                std::string(KOLVAR_SOURCE_DIR) + "/tests/tools/golden/trace/" + name;
            if (updating_goldens()) {
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                std::ofstream(path, std::ios::binary) << text;
                continue;
            }
            std::ifstream in(path, std::ios::binary);
            ASSERT_TRUE(in) << path << " is missing; run with KOLVAR_UPDATE_GOLDEN=1";
            std::stringstream want;
            want << in.rdbuf();
            EXPECT_EQ(text, want.str());
        }
    }
}

}  // namespace
}  // namespace kolvar::inspect

namespace kolvar::inspect {
namespace {

std::string readme() {
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/README.md", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The paragraph's words, one space between them wherever the lines break.
    std::string text;
    for (char ch : s.str())
        if (!(ch == ' ' || ch == '\n') || (!text.empty() && text.back() != ' '))
            text += ch == '\n' ? ' ' : ch;
    return text;
}

// The README's words about the examples' carriers and systems, checked against the rows of
// their conversions that come from the programs' own rows, under every option.
TEST(Trace, ReadmeSaysWhichCarrierKnitsOnWhichSystem) {
    const std::string text = readme();
    for (const char *claim :
         {"then four rows of carrier 8, which goes out again before the rib",
          "After the start section, the program's rows knit carrier 1 on system 1 (the ground) "
          "and carrier 2 on system 2 (the contrast).",
          "so `--check` lists both carriers under each system",
          "after the same start section, it is knitted with carrier 1 alone"})
        ASSERT_NE(text.find(claim), std::string::npos) << claim;

    const auto &examples = kolvar::examples::example_descriptions();
    constexpr int kStartEnd = 6;  // the rows without yarn and of carrier 8
    for (size_t e = 0; e < examples.size(); ++e) {
        const tarvo::Bytes source = kolvar::examples::example_program(examples[e]).bytes();
        const bool jacquard = e == 0;
        for (int bits = 0; bits < 16; ++bits) {
            if (bits & 2)
                continue;  // the systems of the two-system layout
            SCOPED_TRACE(examples[e].name + " options " + std::to_string(bits));
            const TraceReport r = trace_conversion(source, options_of(bits), "x.000");
            ASSERT_TRUE(r.ok) << r.error;
            for (size_t i = 0; i < r.origins.rows.size(); ++i) {
                const RowOrigin &o = r.origins.rows[i];
                if (o.maker != RowMaker::kSourceRow)
                    continue;
                const tarvo::ConstControlRow row(r.control.data() + tarvo::control_row_offset(i));
                const bool start = o.source_row <= kStartEnd;
                const uint8_t s1 = start ? tarvo::carrier_bit(8) : tarvo::carrier_bit(1);
                const uint8_t s2 = start || !jacquard ? 0 : tarvo::carrier_bit(2);
                EXPECT_EQ(row.carriers(1) & ~s1, 0) << "row " << i + 1;
                EXPECT_EQ(row.carriers(2) & ~s2, 0) << "row " << i + 1;
                if (o.source_row > 2 && o.source_row <= kStartEnd) {
                    EXPECT_EQ(row.carriers(1), tarvo::carrier_bit(8)) << "row " << i + 1;
                }
            }
        }
        // With the elastic cast-on, whose bring-in rows bring each carrier in on both systems.
        if (jacquard) {
            const TraceReport r = trace_conversion(source, {}, "x.000");
            const CheckReport c = check_pair(r.control, r.pattern, std::nullopt, "x.con", "x.dat");
            const uint8_t both = tarvo::carrier_bit(1) | tarvo::carrier_bit(2);
            EXPECT_EQ(c.system_carriers[1], both);
            EXPECT_EQ(c.system_carriers[2], both);
        }
    }
}

}  // namespace
}  // namespace kolvar::inspect

namespace kolvar::inspect {
namespace {

// The jacquard with some rows set to knit other lines (rows from 1; both beds).
tarvo::Bytes jacquard_knitting(const std::vector<std::pair<int, uint16_t>> &row_lines) {
    tarvo::Bytes b =
        kolvar::examples::example_program(kolvar::examples::example_descriptions().front()).bytes();
    const TraceReport r = trace_conversion(b, {}, "x.000");
    const std::vector<size_t> starts = main_row_starts(b, r);
    for (auto [row, line] : row_lines)
        for (size_t at : {tarvo::src::kLineBed0, tarvo::src::kLineBed1}) {
            b[starts.at(static_cast<size_t>(row - 1)) + at] = static_cast<uint8_t>(line);
            b[starts.at(static_cast<size_t>(row - 1)) + at + 1] = 0;
        }
    return b;
}

// The cast-on warns of the lines that only the rows it replaced knit, and of no other.
TEST(Trace, CastOnWarnsOfTheLinesOnlyReplacedRowsKnit) {
    std::vector<std::pair<int, uint16_t>> rib_on_ground;  // the rib rows, source rows 7-12
    for (int row = 7; row <= 12; ++row)
        rib_on_ground.push_back({row, 2});
    std::vector<std::pair<int, uint16_t>> and_line_3 = rib_on_ground;
    and_line_3.push_back({4, 3});   // a start row on the motif's first line...
    and_line_3.push_back({13, 4});  // ...which its own row no longer knits
    struct Case {
        std::vector<std::pair<int, uint16_t>> rows;
        std::string warning;  // in the conversion with the default options
    } cases[] = {
        {{}, ""},
        {rib_on_ground,
         "warning: the cast-on replaced rows 1-6, which knit pattern line 1 that no other row "
         "knits\n"},
        {and_line_3,
         "warning: the cast-on replaced rows 1-6, which knit pattern lines 1, 3 that no other "
         "row knits\n"},
    };
    for (const Case &k : cases) {
        const TraceReport r = trace_conversion(jacquard_knitting(k.rows), {}, "x.000");
        ASSERT_TRUE(r.ok) << r.error;
        std::string warnings;
        for (size_t at = r.log.find("warning: "); at != std::string::npos;
             at = r.log.find("warning: ", at + 1))
            warnings += r.log.substr(at, r.log.find('\n', at) + 1 - at);
        EXPECT_EQ(warnings, k.warning);
        // The outputs are those of the same conversion without the table.
        tarvo::Conversion plain;
        plain.echo = false;
        ASSERT_TRUE(tarvo::succeeded(
            tarvo::convert_in_memory(plain, jacquard_knitting(k.rows), tarvo::ConvertOptions{})));
        EXPECT_TRUE(plain.control_image == r.control);
    }
}

}  // namespace
}  // namespace kolvar::inspect
