// The elastic pass over whole images: keep and replace mode, the row filter, the loop link
// entries, the tables it leaves, its failures and its file behaviour.
#include <gtest/gtest.h>

#include "caston/bring_in_rows.h"
#include "caston/cast_on_elastic.h"
#include "caston/elastic_lines.h"
#include "elastic_fixture.h"
#include "files/file_io.h"
#include "support/output_readers.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::ControlImage;
using testing::elastic_conversion;
using testing::knit;
using testing::pixels_at;

// Sixteen pixels are eight bytes a line, the length of the two expected lines below.
constexpr int kWidth = 16;
constexpr int kHeight = 4;
// Keep mode appends the elastic line directly after the pattern. Replace mode puts four marker
// lines and the stitch line first, so there it is line kHeight + 6.
constexpr uint16_t kElasticLine = kHeight + 1;  // keep mode
// Built from needles 5, 6 and 9: selected odd needles hold 5 and even ones 4, with 3 between them
// and as a border, here from pixel 3 to pixel 12.
const Bytes kElastic{0x00, 0x33, 0x54, 0x33, 0x53, 0x33, 0x00, 0x00};
// The same needles as a stitch line, with the colours the other way round: odd needles hold 4,
// even ones 5, and the rest stays 0.
const Bytes kStitch{0x00, 0x00, 0x45, 0x00, 0x40, 0x00, 0x00, 0x00};

// Line 1 knits needles 5, 6 and 9 in colour 2 and has colour 15 at `fifteen` (0 = none);
// line 2 holds colours 2 and 3, line 3 colours 2 and 15, line 4 nothing.
Bytes pattern(int fifteen = 0) {
    auto line1 = pixels_at(kWidth, {5, 6, 9}, 2);
    if (fifteen)
        line1[static_cast<size_t>(fifteen - 1)] = 15;
    auto line2 = pixels_at(kWidth, {1, 2}, 2);
    line2[7] = 3;
    auto line3 = pixels_at(kWidth, {4}, 2);
    line3[10] = 15;
    return testing::pattern_image(kWidth, {line1, line2, line3, pixels_at(kWidth, {}, 0)});
}

// Rows numbered 1, 2, ... whose row 0 knits needles 5, 6 and 9 of line 1 with carrier 1, so
// that the elastic line is kElastic; every row carries a few settings from stage one.
ControlImage rows(size_t count) {
    ControlImage img(count);
    for (size_t i = 0; i < count; ++i) {
        ControlRow r = img.row(i);
        // Numbers start at 1, so a kept row can be traced to its index as read: index i carries
        // number i + 1.
        r.set_row_number(static_cast<uint16_t>(i + 1));
        // Non-zero settings make it visible whether a newly made row took row 0 as its template or
        // started from zeros.
        r.byte(row::kSetting92Sys1) = 7;
        r.byte(row::kSetting105) = 3;
        r.byte(block_offset(4) + block::kAction) = 13;
        // Both bytes of the word are non-zero, so a cleared bit shows and so does one that was
        // wrongly cleared.
        r.set_row_word(0x0101);
    }
    // An image without rows has no row 0, and writing to it would run past the end of the buffer.
    if (count > 0) {
        img.row(0).set_carriers(1, 0x80);
        knit(img.row(0), 0, 1, 1u << 2);
    }
    return img;
}

// Runs the pass in memory. A bad status is reported but does not stop the test, and the tables are
// copied into the conversion so that tests can read them where later stages would.
ElasticImages run(testing::ChainRecord &c, const Bytes &pat, const ControlImage &ctl) {
    ElasticImages out;
    EXPECT_EQ(elastic_pass(c, c.control.carriers, pat, ctl.image, out), StageStatus::kOk);
    c.caston = out.tables;  // what the pass hands on
    return out;
}

testing::ControlFile as_control(const ElasticImages &out) {
    return {out.control};
}
testing::PatternFile as_pattern(const ElasticImages &out) {
    return {out.pattern};
}

Bytes line_of(const testing::PatternFile &p, int n) {
    const size_t b = static_cast<size_t>(p.width() / 2);
    auto start = p.image.begin() + static_cast<long>(kPatternHeaderSize + b * (n - 1));
    return Bytes(start, start + static_cast<long>(b));
}

// Mode 0 replaces the cast-on and adds seven lines: four markers, the stitch line and the elastic
// line twice. The other modes tried keep the cast-on and add the elastic line alone, though their
// used-line table is one longer than the new height.
TEST(ElasticPass, PatternLinesAndTablesOfBothModes) {
    struct Case {
        uint32_t mode;
        int height;
        size_t used_lines;
    } cases[] = {{0, kHeight + 7, kHeight + 7},
                 {1, kHeight + 1, kHeight + 2},
                 {2, kHeight + 1, kHeight + 2},
                 {15, kHeight + 1, kHeight + 2}};
    const Bytes pat = pattern();
    for (const Case &t : cases) {
        testing::ChainRecord c = elastic_conversion(t.mode);
        const ElasticImages out = run(c, pat, rows(10));
        const testing::PatternFile p = as_pattern(out);
        ASSERT_EQ(p.height(), t.height) << "mode " << t.mode;
        EXPECT_EQ(p.width(), kWidth);
        EXPECT_EQ(out.pattern.size(), kPatternHeaderSize + 8u * static_cast<size_t>(t.height));
        // The first four bytes are left out because they hold width, which is checked above, and
        // height, which has grown.
        EXPECT_TRUE(std::equal(pat.begin() + 4, pat.end(), out.pattern.begin() + 4))
            << "the lines as read and the rest of the header stay";
        EXPECT_TRUE(c.caston.used_lines.present);
        EXPECT_EQ(c.caston.used_lines.used, Bytes(t.used_lines, 0)) << "mode " << t.mode;
        EXPECT_TRUE(c.caston.loop_links.present);
        // One entry is reserved per row as read, but none is in use because these rows end no
        // loop.
        EXPECT_EQ(c.caston.loop_links.entries.size(), 10u);
        EXPECT_EQ(c.caston.loop_links.count, 0);
        if (t.mode != 0) {
            EXPECT_EQ(line_of(p, kHeight + 1), kElastic);
        } else {
            // The marker lines depend on the edges of the selected needles, 5 and 9, not on the
            // pattern's full width.
            const MarkerLines m = build_marker_lines(kWidth, 5, 9);  // the stitches of line 1
            EXPECT_EQ(line_of(p, kHeight + 1), m.left_colour);
            EXPECT_EQ(line_of(p, kHeight + 2), m.left_fill);
            EXPECT_EQ(line_of(p, kHeight + 3), m.right_colour);
            EXPECT_EQ(line_of(p, kHeight + 4), m.right_fill);
            EXPECT_EQ(line_of(p, kHeight + 5), kStitch);
            EXPECT_EQ(line_of(p, kHeight + 6), kElastic);
            EXPECT_EQ(line_of(p, kHeight + 7), kElastic);
        }
    }
}

TEST(ElasticPass, ReplaceModeStartsWithBringInAndClosingRows) {
    testing::ChainRecord c = elastic_conversion(0);
    // 0xC1 names carriers 1, 2 and 8, and the direction mask 0x40 names carrier 2. Three used
    // carriers lead to the six bring-in rows expected below.
    c.control.carriers.used = 0xC1;
    c.control.carriers.init_dir = 0x40;
    ControlImage in = rows(12);
    // Carrier 8 leaves in row index 6, so the cast-on is the first seven rows and keeping starts
    // at index 7.
    in.row(6).set_carriers(1, 0x01);
    in.row(6).set_carrier_mode(1, carrier_mode::kTakeOut);
    const ElasticImages out = run(c, pattern(3), in);
    EXPECT_EQ(out.cast_on_end, 7);
    EXPECT_EQ(out.keep_from, 7u);

    // Working height H + 6: the bring-in rows read the stitch line H + 5, the closing rows
    // the elastic line H + 6.
    ControlImage want;
    // The expected start is put together from the two builders themselves. This test therefore
    // checks the order and the arguments the pass gives them, not the contents of their rows.
    ASSERT_EQ(write_bring_in_rows(want.image, kHeight + 6, 0xC1, 0x40), 6u);
    for (const RowImage &r : build_closing_rows(in.row_data(), kHeight + 6, 1, 0xC1))
        want.image.insert(want.image.end(), r.begin(), r.end());
    const testing::ControlFile ctl = as_control(out);
    // Six bring-in rows, four closing rows and the 12 - 7 = 5 rows that are kept.
    ASSERT_EQ(ctl.rows(), 6u + 4u + 5u);
    // The length comes from the expected image, so this covers the header and the first ten rows;
    // the kept rows are looked at separately.
    EXPECT_TRUE(std::equal(want.image.begin(), want.image.end(), out.control.begin()));
    EXPECT_EQ(ctl.row(0).pattern_line(0), kHeight + 5);
    EXPECT_EQ(ctl.row(6).select_b(0), 0x20) << "start parity 1 from the 15 at pixel 3";
    EXPECT_EQ(ctl.row(6).byte(row::kSetting92Sys1), 7) << "closing rows keep row 0's settings";
    EXPECT_EQ(ctl.row(8).pattern_line(0), kHeight + 6);
    // Kept rows hold on to their numbers: the row at output index 10 is number 8, as it was at
    // index 7 before.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(ctl.row(10 + i).row_number(), 7 + i + 1);
}

// The end is one past the last row, among indices 4 to 49, where system 1 holds carrier 8 (0x01)
// and either system is in take-out mode. Matches at 5 and 9 therefore give 10. Without a match the
// result is -1 and keeping starts at row 8.
TEST(ElasticPass, CastOnEnd) {
    struct Case {
        const char *what;
        std::vector<size_t> at;
        uint8_t carriers_sys1, mode_sys1, carriers_sys2, mode_sys2;
        int cast_on_end;
    } cases[] = {
        {"system 1 takes carrier 8 out", {6}, 0x01, 0x82, 0, 0, 7},
        {"system 2 takes out while system 1 holds carrier 8", {6}, 0x01, 0, 0, 0x82, 7},
        {"system 2 takes carrier 8 out of its own byte", {6}, 0, 0, 0x01, 0x82, -1},
        {"take-out of another carrier", {6}, 0x02, 0x82, 0, 0, -1},
        {"the last matching row counts", {5, 9}, 0x01, 0x82, 0, 0, 10},
        {"row 49 is the last looked at", {49}, 0x01, 0x82, 0, 0, 50},
        {"row 50 is not looked at", {50}, 0x01, 0x82, 0, 0, -1},
        {"rows 0 to 3 are not looked at", {3}, 0x01, 0x82, 0, 0, -1},
    };
    for (const Case &t : cases) {
        // 52 rows, so that index 50 exists and is passed over because of the search limit, not
        // because the image ends.
        ControlImage in = rows(52);
        for (size_t i : t.at) {
            ControlRow r = in.row(i);
            r.set_carriers(1, t.carriers_sys1);
            r.set_carrier_mode(1, t.mode_sys1);
            r.set_carriers(2, t.carriers_sys2);
            r.set_carrier_mode(2, t.mode_sys2);
        }
        testing::ChainRecord replace = elastic_conversion(0);
        const ElasticImages out = run(replace, pattern(), in);
        EXPECT_EQ(out.cast_on_end, t.cast_on_end) << t.what;
        EXPECT_EQ(out.keep_from, t.cast_on_end > 0 ? size_t(t.cast_on_end) : 8u) << t.what;
        // Two bring-in rows and four closing rows come before the kept ones; an end of 7 gives 2 +
        // 4 + 45 = 51 rows.
        EXPECT_EQ(as_control(out).rows(), 2u + 4u + 52u - out.keep_from) << t.what;
        testing::ChainRecord keep = elastic_conversion(1);
        // None of these carrier settings counts as a first knit row either, so keep mode falls
        // back to row 8 throughout.
        EXPECT_EQ(run(keep, pattern(), in).keep_from, 8u) << "keep mode ignores it: " << t.what;
    }
}

// Keep mode keeps from the first row, at index 4 or later, that uses a knitting carrier. Carrier 8
// never counts, and carrier 7 counts on system 2 but not on system 1. With no such row, keeping
// starts at row 8.
TEST(ElasticPass, KeepModeFirstKnitRow) {
    struct Case {
        const char *what;
        size_t at;
        uint8_t carriers_sys1, carriers_sys2;
        int first_knit_row;
        size_t keep_rows;
    } cases[] = {
        {"row 4", 4, 0x40, 0, 4, 4},
        {"row 5 adds a fifth keep row", 5, 0x40, 0, 5, 5},
        {"row 6", 6, 0x20, 0, 6, 4},
        {"carrier 7 counts on system 2", 5, 0, 0x02, 5, 5},
        {"carrier 7 does not count on system 1", 5, 0x02, 0, -1, 4},
        {"carrier 8 counts on neither system", 5, 0x01, 0x01, -1, 4},
        {"rows 0 to 3 are not looked at", 3, 0x40, 0x40, -1, 4},
    };
    for (const Case &t : cases) {
        ControlImage in = rows(10);
        in.row(t.at).set_carriers(1, t.carriers_sys1);
        in.row(t.at).set_carriers(2, t.carriers_sys2);
        // The later carrier goes in just where an earlier row should win. In the -1 cases it would
        // itself be found and change the result.
        if (t.first_knit_row >= 0)
            in.row(9).set_carriers(1, 0x40);  // a later one never counts
        testing::ChainRecord c = elastic_conversion(1);
        const ElasticImages out = run(c, pattern(), in);
        EXPECT_EQ(out.first_knit_row, t.first_knit_row) << t.what;
        const size_t from = t.first_knit_row >= 0 ? size_t(t.first_knit_row) : 8u;
        EXPECT_EQ(out.keep_from, from) << t.what;
        const testing::ControlFile ctl = as_control(out);
        // Starting at row 5 gives 5 + 5 rows and starting at row 4 gives 4 + 6, so both come to
        // ten.
        ASSERT_EQ(ctl.rows(), t.keep_rows + 10 - from) << t.what;
        // The first row behind the new start is the row at index `from`, whose number is one
        // higher.
        EXPECT_EQ(ctl.row(t.keep_rows).row_number(), from + 1) << t.what;
        if (t.keep_rows == 5) {
            // The fifth keep row is the first again, with carrier 8 in plain marked use.
            for (size_t off = 0; off < kControlRecordSize; ++off) {
                // The carrier mode is the one byte that differs from the first keep row; it is
                // checked after the loop.
                if (off == row::kCarrierModeSys1)
                    continue;
                EXPECT_EQ(ctl.row(4).byte(off), ctl.row(0).byte(off)) << t.what << " " << off;
            }
            EXPECT_EQ(ctl.row(4).carrier_mode(1), carrier_mode::kPlainMarked);
        }
    }
}

TEST(ElasticPass, KeepRows) {
    for (int parity = 0; parity < 2; ++parity) {
        for (bool carrier8_kept : {false, true}) {
            ControlImage in = rows(10);
            // Row 0 serves as the template of the new rows, so it gets carriers that would be
            // noticed if they were copied along.
            in.row(0).set_carrier_mode(2, 0x82);  // the template's carriers never show through
            in.row(0).set_carriers(2, 0x04);
            in.row(7).set_carriers(1, 0x01);  // dropped: does not keep carrier 8 in
            // Bit 0x40 makes row 8 the first kept row in both variants. The extra bit 0x01 lets a
            // kept row still use carrier 8, in which case the keep rows must not take it out.
            in.row(8).set_carriers(2, carrier8_kept ? 0x41 : 0x40);
            testing::ChainRecord c = elastic_conversion(1);
            // A 15 at pixel 1 gives parity 1, at pixel 2 parity 0.
            const ElasticImages out = run(c, pattern(parity == 1 ? 1 : 2), in);
            const testing::ControlFile ctl = as_control(out);
            ASSERT_EQ(out.keep_from, 8u);
            ASSERT_EQ(ctl.rows(), 4u + 2u);
            const std::string what = "parity " + std::to_string(parity);
            // The parity swaps the two selections: 0x20 (colour 5) and 0x10 (colour 4) change
            // places, so that the first row begins on the matching needle.
            const uint16_t pa = parity == 1 ? 0x20 : 0x10;
            const uint16_t pb = parity == 1 ? 0x10 : 0x20;
            const uint16_t line = kElasticLine;
            struct Want {
                uint16_t line, select;
                uint8_t act, copy;
            };
            // `none` is a block without a line; `bare` still points at the elastic line but has no
            // action and no selection.
            const Want none{0, 0, 0, 0}, bare{line, 0, 0, 0};
            const Want blocks[4][4] = {
                {{line, pa, 8, 0}, {line, pb, 8, 0}, none, none},
                {none, none, {line, pb, 8, 0}, {line, pa, 8, 0}},
                {{line, 0x08, 8, 8}, bare, bare, {line, 0x08, 8, 8}},
                {none, none, none, none},
            };
            // The columns are carriers and mode of system 1, then of system 2. In the second row
            // mode 0x82 takes carrier 8 out, unless a kept row goes on using it.
            const uint8_t carriers[4][4] = {
                {0x01, 0x81, 0, 0},
                {0, 0, 0x01, uint8_t(carrier8_kept ? 0 : 0x82)},
                {0, 0, 0, 0},
                {0, 0, 0, 0},
            };
            for (size_t i = 0; i < 4; ++i) {
                ConstControlRow r = ctl.row(i);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(r.pattern_line(k), blocks[i][k].line) << what << " row " << i << k;
                    EXPECT_EQ(r.select_b(k), blocks[i][k].select) << what << " row " << i << k;
                    EXPECT_EQ(r.action(k), blocks[i][k].act) << what << " row " << i << k;
                    EXPECT_EQ(r.action_copy(k), blocks[i][k].copy) << what << " row " << i << k;
                    EXPECT_EQ(r.select_a(k), 0);
                }
                EXPECT_EQ(r.carriers(1), carriers[i][0]) << what << " row " << i;
                EXPECT_EQ(r.carrier_mode(1), carriers[i][1]) << what << " row " << i;
                EXPECT_EQ(r.carriers(2), carriers[i][2]) << what << " row " << i;
                EXPECT_EQ(r.carrier_mode(2), carriers[i][3]) << what << " row " << i;
                // Everything else from byte 40 on is row 0's.
                for (size_t off = 40; off < kControlRecordSize; ++off) {
                    // These offsets hold the carriers and modes compared just above, which are set
                    // per row and so differ from the template.
                    if (off == 81 || off == 82 || off == 84 || off == 85)
                        continue;
                    EXPECT_EQ(r.byte(off), in.row(0).byte(off))
                        << what << " row " << i << " " << off;
                }
            }
        }
    }
}

TEST(ElasticPass, RowFilterLimitsSelectionsToTheColoursOfTheLine) {
    // Row 4 knits with carrier 2 on system 1 so that it is the first kept row of keep mode;
    // block 2 is the one filtered, with or without carriers on system 2.
    struct Case {
        const char *what;
        uint16_t line;
        uint8_t carriers, act, copy;
        uint16_t select_b, select_a, want_b, want_a;
    } cases[] = {
        {"colours 2 and 3", 2, 0x40, 8, 8, 0x00FF, 0x0F0F, 0x000C, 0x000C},
        {"colour 15 kept for a system with carriers", 3, 0x40, 8, 8, 0x0004, 0x8000, 0x8004,
         0x8000},
        {"no colour 15 without carriers", 3, 0, 8, 8, 0x0004, 0, 0x0004, 0},
        {"a line without colour 15 drops it", 2, 0x40, 8, 8, 0x8004, 0, 0x0004, 0},
        {"an empty line", 4, 0x40, 8, 8, 0xFFFF, 0xFFFF, 0, 0},
        {"action copy alone", 2, 0x40, 0, 10, 0x00FF, 0x00FF, 0x000C, 0x000C},
        {"no action", 2, 0x40, 0, 0, 0x00FF, 0x00FF, 0x00FF, 0x00FF},
        {"no line", 0, 0x40, 8, 8, 0x00FF, 0x00FF, 0x00FF, 0x00FF},
        {"the appended line", kHeight + 1, 0x40, 8, 8, 0xFFFF, 0, 0x0038, 0},
        {"a line beyond the pattern", kHeight + 2, 0x40, 8, 8, 0xFFFF, 0xFFFF, 0, 0},
        {"line 65535", 0xFFFF, 0x40, 8, 8, 0xFFFF, 0xFFFF, 0, 0},
    };
    for (const Case &t : cases) {
        ControlImage in = rows(6);
        ControlRow r = in.row(4);
        // Carrier 2 makes this the first knit row whatever the case sets for system 2, so the
        // filtered row is kept in each of them.
        r.set_carriers(1, 0x40);
        r.set_carriers(2, t.carriers);
        knit(r, 2, t.line, t.select_b, t.act, t.copy);
        r.set_select_a(2, t.select_a);
        testing::ChainRecord c = elastic_conversion(1);
        const ElasticImages out = run(c, pattern(), in);
        const testing::ControlFile ctl = as_control(out);
        // Four keep rows replace rows 0 to 3, so row 4 ends up at its old index.
        ConstControlRow got = ctl.row(4);
        EXPECT_EQ(got.select_b(2), t.want_b) << t.what;
        EXPECT_EQ(got.select_a(2), t.want_a) << t.what;
        // Kept rows carry this mark even where their selections were left alone.
        EXPECT_EQ(got.byte(row::kKeptMark98), 0xAA) << t.what;
    }
}

TEST(ElasticPass, RowFilterInReplaceModeReadsTheStitchLineAsTheAppendedLine) {
    ControlImage in = rows(10);
    // Line kHeight + 1 is a marker line in the finished pattern, yet the selection is filtered by
    // the stitch line's colours 4 and 5, giving 0x0030. In keep mode the same number means the
    // elastic line with colours 3, 4 and 5, giving 0x0038.
    knit(in.row(8), 0, kHeight + 1, 0xFFFF);
    testing::ChainRecord c = elastic_conversion(0);
    const ElasticImages out = run(c, pattern(), in);
    // Two bring-in rows and four closing rows put row 8, the first one kept, at index 6.
    EXPECT_EQ(as_control(out).row(2 + 4).select_b(0), 0x0030);  // kept rows from row 8
}

TEST(ElasticPass, KnittingRowsClearBitZeroOfTheRowWord) {
    struct Case {
        uint8_t act;
        int block;
        bool cleared;
    } cases[] = {{1, 0, true}, {6, 1, true}, {16, 3, true}, {8, 0, false}, {13, 2, false}};
    // Actions 1, 6 and 16 in a block turn the word from 0x0101 into 0x0001, whichever of the tried
    // blocks has them; actions 8 and 13 leave it as it is.
    for (const Case &t : cases) {
        ControlImage in = rows(6);
        in.row(4).set_carriers(1, 0x40);
        knit(in.row(4), t.block, 2, 0x04, t.act, t.act);
        testing::ChainRecord c = elastic_conversion(1);
        const ElasticImages out = run(c, pattern(), in);
        EXPECT_EQ(as_control(out).row(4).row_word(), t.cleared ? 0x0001 : 0x0101) << int(t.act);
        // The next row has none of these actions, so the change must not spread beyond the row
        // that knits.
        EXPECT_EQ(as_control(out).row(5).row_word(), 0x0101);
    }
}

TEST(ElasticPass, LoopsBecomeLoopLinkEntries) {
    ControlImage in = rows(10);
    // The gaps make row numbers and indices differ, so a search that mixes the two up gives wrong
    // spans.
    const uint16_t numbers[10] = {1, 2, 3, 4, 7, 9, 10, 12, 13, 14};
    for (size_t i = 0; i < 10; ++i)
        in.row(i).set_row_number(numbers[i]);
    in.row(8).set_carriers(1, 0x40);  // keep mode keeps rows 8 and 9
    // Row 5 goes back to number 1, which only row 0 has: rows before row 1 are not searched.
    in.row(5).set_loop_back(8);
    // Number 9 less 8 is 1, and the search does not reach row 0. The span is then the row's index
    // less the missing start number: 5 - 1 = 4.
    in.row(5).set_repeat_count(3);
    // Row 6 (number 10) goes back 3 to number 7: row 4, two rows back.
    in.row(6).set_loop_back(3);
    // Number 10 less 3 is 7, found at index 4, so the span is 6 - 4 = 2 rows and not the 3 of the
    // number distance.
    in.row(6).set_repeat_count(5);
    // Row 9 (number 14) goes back 20, to number -6, which no row has: the entry spans
    // 9 - (-6) = 15 rows.
    in.row(9).set_loop_back(20);
    in.row(9).set_repeat_count(2);
    // A leftover value that must be gone from the kept row.
    in.row(9).set_loop_end_row(0x1234);
    testing::ChainRecord c = elastic_conversion(1);
    const ElasticImages out = run(c, pattern(), in);

    const LoopLinkTable &links = c.caston.loop_links;
    // Links are gathered over the rows as read, including rows 5 and 6, which are dropped from the
    // output. Their end indices therefore refer to the input, not to the rewritten control image.
    ASSERT_EQ(links.count, 3);
    ASSERT_EQ(links.entries.size(), 10u);
    const LoopLinkEntry want[3] = {{4, 5, 3}, {2, 6, 5}, {15, 9, 2}};
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(links.entries[e].span, want[e].span) << e;
        EXPECT_EQ(links.entries[e].end_index, want[e].end_index) << e;
        EXPECT_EQ(links.entries[e].repeat_count, want[e].repeat_count) << e;
    }
    const testing::ControlFile ctl = as_control(out);
    // Four keep rows are followed by rows 8 and 9, so row 9 sits at index 5.
    ConstControlRow kept = ctl.row(4 + 1);  // row 9 as read
    // The distance of 20 has given way to 3, the 1-based place of this row's entry in the table.
    // The repeat count now lives in that entry and is cleared here.
    EXPECT_EQ(kept.loop_back(), 3);
    EXPECT_EQ(kept.loop_end_row(), 0);
    EXPECT_EQ(kept.repeat_count(), 0);
}

TEST(ElasticPass, FewOrNoRows) {
    for (uint32_t mode : {0u, 1u}) {
        // Even four rows end before index 4, where both searches begin, so neither finds anything
        // and keeping would start at row 8, past the end of the input. The output must then hold
        // the new start and no kept rows.
        for (size_t count : {0u, 3u, 4u}) {
            testing::ChainRecord c = elastic_conversion(mode);
            c.control.carriers.used = 0x80;
            const ElasticImages out = run(c, pattern(), rows(count));
            const std::string what =
                "mode " + std::to_string(mode) + ", rows " + std::to_string(count);
            EXPECT_EQ(out.keep_from, 8u) << what;
            EXPECT_EQ(out.first_knit_row, -1) << what;
            EXPECT_EQ(out.cast_on_end, -1) << what;
            const testing::ControlFile ctl = as_control(out);
            // One used carrier gives two bring-in rows in replace mode, before the four closing
            // rows.
            EXPECT_EQ(ctl.rows(), mode == 0 ? 2u + 4u : 4u) << what;
            EXPECT_EQ(ctl.image.size() % kControlRecordSize, 0u);
            EXPECT_EQ(c.caston.loop_links.entries.size(), count);
            // Without any row the new start takes a zero template.
            const size_t last = ctl.rows() - 1;
            // The last row belongs to the new start, so its setting tells which template was used:
            // 7 from row 0, or 0 if there was no row.
            EXPECT_EQ(ctl.row(last).byte(row::kSetting92Sys1), count == 0 ? 0 : 7) << what;
        }
    }
}

// The limits follow from the lines each mode adds: 32760 + 7 and 32766 + 1 both come to 32767, the
// largest height allowed, and one more line is refused. Zero width or height is reported as empty,
// not as damaged.
TEST(ElasticPass, RefusesAnEmptyDamagedOrOverlongPattern) {
    struct Case {
        const char *what;
        uint32_t mode;
        uint16_t width, height;
        // Kept apart from the height so that a header can promise more lines than the image holds.
        size_t lines_present;
        StageStatus status;
    } cases[] = {
        {"width 0", 0, 0, 4, 4, StageStatus::kEmpty},
        {"height 0", 1, 16, 0, 0, StageStatus::kEmpty},
        {"lines missing", 1, 16, 4, 3, StageStatus::kDamaged},
        {"a height read as negative", 1, 2, 0x8000, 0x8000, StageStatus::kDamaged},
        {"a width read as negative", 1, 0x8002, 1, 0, StageStatus::kDamaged},
        {"replace mode up to 32767 lines", 0, 2, 32760, 32760, StageStatus::kOk},
        {"replace mode past 32767 lines", 0, 2, 32761, 32761, StageStatus::kPatternTooLarge},
        {"keep mode up to 32767 lines", 1, 2, 32766, 32766, StageStatus::kOk},
        {"keep mode past 32767 lines", 1, 2, 32767, 32767, StageStatus::kPatternTooLarge},
    };
    for (const Case &t : cases) {
        Bytes pat(kPatternHeaderSize, 0);
        set_pattern_width(pat.data(), t.width);
        set_pattern_height(pat.data(), t.height);
        pat.resize(kPatternHeaderSize + t.lines_present * (t.width / 2), 0x12);
        testing::ChainRecord c = elastic_conversion(t.mode);
        ElasticImages out;
        EXPECT_EQ(elastic_pass(c, c.control.carriers, pat, rows(6).image, out), t.status) << t.what;
        // The tables are marked present just on success, so a refused pattern leaves none that a
        // later stage could take for valid.
        EXPECT_EQ(out.tables.used_lines.present, t.status == StageStatus::kOk) << t.what;
    }
    testing::ChainRecord c = elastic_conversion(0);
    ElasticImages out;
    // One byte short of a header. It stands outside the table because the images built there have
    // a whole one.
    EXPECT_EQ(elastic_pass(c, c.control.carriers, Bytes(15, 0), rows(6).image, out),
              StageStatus::kDamaged);
}

TEST(ElasticPass, RecreatesBothFilesFromTheirImages) {
    testing::TempDir dir;
    const std::string source = dir.file("coat.000");
    const Bytes pat = pattern(3);
    const ControlImage ctl = rows(12);
    testing::write_bytes(pattern_path(source), pat);
    Bytes con = ctl.image;
    // The expected control image further down is made from the rows without these 40 bytes, so
    // equal files prove that they were dropped.
    con.resize(con.size() + 40, 0x5A);  // a partial record after the rows is dropped
    testing::write_bytes(control_path(source), con);

    testing::ChainRecord c = elastic_conversion(0);
    c.working_path = source;
    ASSERT_EQ(testing::run_on_files(c, cast_on_elastic, c.control.carriers, c.caston, nullptr),
              StageStatus::kOk)
        << c.log;
    // A second conversion record, so that the in-memory run does not start with tables filled by
    // the first.
    testing::ChainRecord again = elastic_conversion(0);
    ElasticImages want;
    ASSERT_EQ(elastic_pass(again, again.control.carriers, pat, ctl.image, want), StageStatus::kOk);
    EXPECT_EQ(testing::read_bytes(pattern_path(source)), want.pattern);
    EXPECT_EQ(testing::read_bytes(control_path(source)), want.control);
    // Replace mode, so the table covers the pattern's four lines and the seven added ones.
    EXPECT_EQ(c.caston.used_lines.used.size(), size_t(kHeight + 7));
}

TEST(ElasticPass, FailuresLeaveBothFilesAndSayWhy) {
    struct Case {
        const char *what;
        uint32_t mode;
        uint16_t height;
        size_t lines_present;
        // An `@` stands for the path of the pattern file, which is known only once the scratch
        // directory exists.
        std::string says;
        StageStatus status;
    } cases[] = {
        {"empty", 0, 0, 0,
         "error: pattern file @ is empty: width 2, height 0, nothing to cast on\n",
         StageStatus::kEmpty},
        {"damaged", 1, 4, 3, "error: pattern file @ is damaged\n", StageStatus::kDamaged},
        {"too high", 0, 32761, 32761,
         "error: pattern too large: width 2, height 32768 (at most 32767 each)\n",
         StageStatus::kPatternTooLarge},
    };
    for (const Case &t : cases) {
        testing::TempDir dir;
        const std::string source = dir.file("coat.000");
        Bytes pat(kPatternHeaderSize, 0);
        set_pattern_width(pat.data(), 2);
        set_pattern_height(pat.data(), t.height);
        // Width 2 means one byte a line, so the number of lines is also the number of pixel bytes.
        pat.resize(kPatternHeaderSize + t.lines_present, 0x12);
        testing::write_bytes(pattern_path(source), pat);
        testing::write_bytes(control_path(source), rows(6).image);
        testing::ChainRecord c = elastic_conversion(t.mode);
        c.working_path = source;
        EXPECT_EQ(testing::run_on_files(c, cast_on_elastic, c.control.carriers, c.caston, nullptr),
                  t.status)
            << t.what;
        std::string says = t.says;
        // The message about size names no file and so has no `@` to replace. It reports the height
        // the pass would have reached, 32761 + 7 = 32768.
        if (const size_t name = says.find('@'); name != std::string::npos)
            says.replace(name, 1, pattern_path(source));
        EXPECT_EQ(c.log, says) << t.what;
        // After a failure the conversion must still hold the images as loaded, without a partly
        // built result in their place.
        EXPECT_EQ(c.pattern_image, pat) << t.what;
        EXPECT_EQ(c.control_image, rows(6).image) << t.what;
    }
}

}  // namespace
}  // namespace tarvo
