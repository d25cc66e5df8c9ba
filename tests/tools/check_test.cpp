// The pair check on a converted example and on small damaged copies of it, and the chart and
// diff drawn from the same files.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>
#include <vector>

#include "chain/driver.h"
#include "decode/chart.h"
#include "decode/check.h"
#include "decode/diff.h"
#include "decode/legend.h"
#include "decode/pattern_decode.h"
#include "decode/png_render.h"
#include "example_programs.h"
#include "files/file_io.h"
#include "records/control_record.h"
#include "records/pass_record.h"
#include "support/source_builder.h"

namespace kolvar::inspect {
namespace {

using tarvo::Bytes;

struct Pair {
    Bytes con, dat;
};

// The jacquard example converted with the given machine.
Pair converted_jacquard(int systems, int elastic = 1) {
    tarvo::testing::TempDir dir;
    std::string source = dir.file("j.000");
    kolvar::examples::example_program(kolvar::examples::example_descriptions().front())
        .write(source);
    tarvo::ConvertOptions o;
    o.systems = systems;
    o.elastic_to_machine = elastic;
    std::string log;
    EXPECT_TRUE(tarvo::convert(source.c_str(), o, &log, false)) << log;
    return {tarvo::testing::read_bytes(tarvo::control_path(source)),
            tarvo::testing::read_bytes(tarvo::pattern_path(source))};
}

CheckReport check(const Pair &p) {
    return check_pair(p.con, p.dat, std::nullopt, "j.con", "j.dat");
}

tarvo::ControlRow row(Bytes &con, int n) {
    return tarvo::ControlRow(con.data() + tarvo::control_row_offset(static_cast<size_t>(n - 1)));
}

TEST(InspectCheck, ConvertedExampleSummarisesCleanly) {
    CheckReport r = check(converted_jacquard(2));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.findings.empty()) << check_text(r);
    EXPECT_EQ(r.cast_on.kind, "elastic, press-line replaced");
    ASSERT_EQ(r.loops.size(), 1u);
    EXPECT_TRUE(r.loops[0].loop.resolved);
    EXPECT_EQ(r.loops[0].loop.repeat, 3);
    std::string text = check_text(r);
    for (const char *part :
         {"two-system layout, 25 rows", "carrier 2: in 3, out 25", "consistent\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    Pair board = converted_jacquard(2, 0);
    EXPECT_EQ(check(board).cast_on.kind, "default");
    EXPECT_EQ(check(board).cast_on.last, 2);
}

TEST(InspectCheck, EachDamageIsNamedWithItsRow) {
    const Pair good = converted_jacquard(2);
    const Pair single = converted_jacquard(1);
    const int height = check(good).height;
    struct Case {
        const char *what;
        std::function<void(Pair &)> damage;
        int row;
        std::string finding;
    } cases[] = {
        {"line beyond the height", [&](Pair &p) { row(p.con, 10).set_pattern_line(0, 40); }, 10,
         "s1 bed0 reads pattern line 40, beyond the pattern height " + std::to_string(height)},
        {"no bring-in",
         [](Pair &p) {
             for (int n = 1; n <= 25; ++n)
                 for (int sys : {1, 2})
                     if (row(p.con, n).carriers(sys) & tarvo::carrier_bit(2))
                         row(p.con, n).set_carrier_mode(sys, 0);
         },
         3, "carrier 2 used before it is brought in"},
        {"taken out early",
         [](Pair &p) { row(p.con, 15).set_carrier_mode(2, tarvo::carrier_mode::kTakeOut); }, 16,
         "carrier 2 used after it was taken out in row 15"},
        {"loop start outside", [](Pair &p) { row(p.con, 22).set_loop_back(0); }, 22,
         "loop 0..22 x3 points outside the file (25 rows)"},
        {"loop end elsewhere", [](Pair &p) { row(p.con, 22).set_loop_end_row(18); }, 22,
         "loop 15..18 x3 names row 18 as its end but sits in row 22"},
        {"partial record", [](Pair &p) { p.con.resize(p.con.size() + 5, 0); }, 0,
         "the control file is 3333 bytes, not a whole number of 128-byte records (5 bytes after "
         "the last whole row)"},
        {"no rows", [](Pair &p) { p.con.assign(128, 0); }, 0, "the control file has no rows"},
        {"layouts differ", [&](Pair &p) { p.dat = single.dat; }, 0,
         "layout mismatch: the control file is two-system, the pattern file single-system"},
    };
    for (const Case &k : cases) {
        Pair p = good;
        k.damage(p);
        CheckReport r = check(p);
        ASSERT_TRUE(r.ok) << k.what << ": " << r.error;
        bool found = false;
        for (const Finding &f : r.findings)
            found |= f.row == k.row && f.text.rfind(k.finding, 0) == 0;
        EXPECT_TRUE(found) << k.what << "\n" << check_text(r);
    }
    // The single-system files check clean too, and records take the place of rows.
    CheckReport r = check(single);
    EXPECT_EQ(r.layout, Layout::kSingleSystem);
    EXPECT_EQ(r.cast_on.kind, "elastic, press-line replaced");
    EXPECT_TRUE(r.findings.empty()) << check_text(r);
    EXPECT_EQ(check_text(r).find(" rows"), std::string::npos);
}

// The text names the fields in the words of the table in both layouts, the JSON by its own
// field names.
TEST(InspectDiff, NamesTheFieldsThatMovedAndCountsThem) {
    Pair a = converted_jacquard(2), b = a;
    row(b.con, 5).set_action(0, 10);
    row(b.con, 5).set_select_a(2, 1u << 3 | 1u << 4);
    row(b.con, 6).set_carrier_mode(2, tarvo::carrier_mode::kTakeOut);
    row(b.con, 6).byte(93) = 7;
    row(b.con, 7).byte(83) = 1;  // a byte no field names
    b.con.resize(b.con.size() + 128, 0);

    Pair one = converted_jacquard(1), other = one;
    uint8_t *record = other.con.data() + tarvo::single_control_size(2);
    record[tarvo::pass_record::kPixelRowBed0] = 9;  // its copy stays as it was
    record[tarvo::pass_record::kCarrierMode] = 2;
    record[tarvo::pass_record::kRowSetting108] = 3;

    struct Case {
        const Pair &from, &to;
        std::vector<std::string> text, json;
        size_t differences;
    } cases[] = {
        {a,
         b,
         {"25 rows -> 26 rows\n", "row 5:\n- row 5: s1 bed0 line", "  s1 bed0 act 8/0 -> 10/0\n",
          "  s2 bed0 A: - -> 3,4\n", "row 6:\n", "  carriers s2: 1 -> 1 out\n",
          "  setting 93: 8 -> 7\n", "row 7:\n  bytes outside the named fields differ: 83\n",
          "row 26: only in b.con\n", "4 differences (5 fields)\n"},
         {"\"field\":\"blocks[0].action\"", "\"field\":\"blocks[2].select_a\"",
          "\"field\":\"carriers[1].mode_name\"", "\"field\":\"settings.93\"",
          "\"field\":\"byte 83\""},
         4},
        {one,
         other,
         {"record 3:\n", "  bed0 line 12 -> 9\n", "  carriers: 2 in -> 2 out\n",
          "  setting 161: 1 -> 3\n", "  copies: match -> DIFFER\n", "1 difference (4 fields)\n"},
         {"\"field\":\"beds[1].pattern_line\"", "\"field\":\"carriers.mode_name\"",
          "\"field\":\"copies_match\""},
         1},
    };
    for (const Case &k : cases) {
        DiffResult d = diff_files(FileKind::kControl, k.from.con, &k.from.dat, k.to.con, &k.to.dat,
                                  std::nullopt, "a.con", "b.con");
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.differences, k.differences);
        for (const std::string &part : k.text)
            EXPECT_NE(d.text.find(part), std::string::npos) << part << "\n" << d.text;
        EXPECT_EQ(d.text.find("blocks["), std::string::npos) << d.text;
        std::string json = to_json(d.node);
        for (const std::string &part : k.json)
            EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
    DiffResult same = diff_files(FileKind::kPattern, a.dat, &a.con, a.dat, &a.con, std::nullopt,
                                 "a.dat", "a.dat");
    EXPECT_EQ(same.differences, 0u);
    EXPECT_EQ(same.text.substr(same.text.rfind('\n', same.text.size() - 2) + 1), "equal\n");
}

TEST(InspectChart, RowsGoBottomUpWithChipsAndCastOnShade) {
    Pair p = converted_jacquard(2);
    CheckReport r = check(p);
    ChartOptions o;
    o.legend = false;
    Image up = draw_chart(p.con, p.dat, r, o);
    o.bottom_up = false;
    Image down = draw_chart(p.con, p.dat, r, o);
    ASSERT_EQ(up.width, down.width);
    ASSERT_EQ(up.height, down.height);
    // Row 1 is a cast-on row: its band is shaded at the bottom of the rows in one chart (above
    // the needle axis), at the top in the other, just under the column headings; the last
    // row is not.
    const int band = 2 * o.scale + 1, header = 16, x = 1;
    const Rgb shade = {0xFF, 0xEE, 0xB0};
    EXPECT_EQ(up.at(x, header + (r.rows - 1) * band + 1), shade);
    EXPECT_EQ(down.at(x, header + 1), shade);
    EXPECT_NE(up.at(x, header + 1), shade);
    // Under the rows, the needle axis: ticks and numbers under the beds.
    int axis_ink = 0;
    for (int y = header + r.rows * band; y < up.height; ++y)
        for (int xx = 0; xx < up.width / 2; ++xx)
            axis_ink += up.at(xx, y) == kInkColour;
    EXPECT_GT(axis_ink, 20);
    // The carriers come in: chips in the carriers column, in a colour that no pattern colour
    // has, so that a chip never reads as a stitch.
    int chips = 0;
    for (int y = 0; y < up.height; ++y)
        for (int xx = 0; xx < up.width; ++xx)
            chips += up.at(xx, y) == carrier_colour(2);
    EXPECT_GT(chips, 0);
    // Apart by more than a shade: the distance between two colours of the pattern palette
    // that a knitter tells apart at a glance is well over 64.
    auto distance = [](Rgb a, Rgb b) {
        auto d = [](uint8_t x, uint8_t y) { return (x - y) * (x - y); };
        return std::sqrt(d(a.r, b.r) + d(a.g, b.g) + d(a.b, b.b));
    };
    for (int n = 1; n <= 8; ++n)
        for (int v = 0; v <= 16; ++v)
            EXPECT_GT(distance(carrier_colour(n), colour_of(static_cast<uint8_t>(v))), 64)
                << "carrier " << n << ", colour " << v;
}

// Loop brackets share a column when their rows do not meet, and no more columns are drawn than
// a chart can hold, however many loops overlap.
TEST(InspectChart, LoopBracketsShareColumnsUpToABound) {
    Pair p = converted_jacquard(2);
    const CheckReport r = check(p);
    ASSERT_EQ(r.loops.size(), 1u);
    ChartOptions o;
    o.legend = false;
    auto width_with = [&](std::vector<std::pair<int, int>> extra) {
        CheckReport more = r;
        for (const auto &[first, last] : extra)
            more.loops.push_back({last, {true, true, first, last, 0, 2}});
        return draw_chart(p.con, p.dat, more, o).width;
    };
    const int one = width_with({});
    const int column = width_with({{11, 18}}) - one;  // overlaps rows 15 to 22: a column of its own
    EXPECT_GT(column, 0);
    EXPECT_EQ(width_with({{1, 3}, {24, 25}}), one);  // above and below it: the same column
    std::vector<std::pair<int, int>> deep(40, {2, 24});
    EXPECT_EQ(width_with(deep), one + 23 * column);
}

// The heights of the runs of image rows that hold digits of the number margin, top to bottom.
std::vector<int> number_runs(const Image &im) {
    std::vector<int> runs;
    bool in_run = false;
    for (int y = 0; y < im.height; ++y) {
        bool digits = false;
        for (int x = 0; x < im.width && !digits; ++x)
            digits = im.at(x, y) == kDigitColour;
        if (digits && in_run)
            ++runs.back();
        else if (digits)
            runs.push_back(1);
        in_run = digits;
    }
    return runs;
}

// However thin the rows, every number is whole (one run of its digit height) and apart from
// the next; rows tall enough for their digits are each numbered.
TEST(InspectChart, RowAndLineNumbersNeverTouchAtAnyScale) {
    Pair p = converted_jacquard(2);
    CheckReport r = check(p);
    for (int scale : {1, 2, 3, 4, 8, 20}) {
        for (bool bottom_up : {true, false}) {
            ChartOptions o;
            o.scale = scale;
            o.bottom_up = bottom_up;
            o.legend = false;
            std::vector<int> runs = number_runs(draw_chart(p.con, p.dat, r, o));
            const int band = 2 * scale + 1, digit_h = 5 * std::max(1, band / 10);
            SCOPED_TRACE("chart scale " + std::to_string(scale));
            ASSERT_GE(runs.size(), 5u);
            for (int h : runs)
                EXPECT_EQ(h, digit_h);
            if (band > digit_h) {
                EXPECT_EQ(runs.size(), static_cast<size_t>(r.rows));
            }
        }
    }
    Pattern pattern = decode_pattern(p.dat, Layout::kTwoSystem);
    for (int scale : {1, 2, 3, 8, 20}) {
        for (bool grid : {false, true}) {
            Picture pic(pattern, {scale, grid, true, false, true});
            std::vector<int> runs = number_runs(pic.image());
            const int pitch = scale + grid, digit_h = 5 * std::max(1, pitch / 8);
            SCOPED_TRACE("picture scale " + std::to_string(scale));
            ASSERT_GE(runs.size(), 1u);
            for (int h : runs)
                EXPECT_EQ(h, digit_h);
            if (pitch > digit_h) {
                EXPECT_EQ(runs.size(), static_cast<size_t>(pattern.height));
            }
        }
    }
}

}  // namespace
}  // namespace kolvar::inspect
