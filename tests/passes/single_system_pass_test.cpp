// The single-system pass over hand-built two-system images: direction steps and blank
// records, the fields of the system records, slot rows, loops carried over to record numbers,
// limits, and the two file writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "passes/single_system_pass.h"
#include "single_fixtures.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

namespace pr = pass_record;
using testing::ControlImage;
using ::testing::ElementsAre;
using testing::end_loop;
using ::testing::HasSubstr;
using testing::is_blank;
using ::testing::IsEmpty;
using testing::knit;
using testing::list_of;
using testing::pattern_image;

// What one run leaves behind. The records are filled on success alone and stay empty after a
// failure, so a test asserts ok before it indexes into them.
struct Outcome {
    StageStatus status = StageStatus::kOk;
    bool ok = false;
    Bytes control, pattern;
    std::vector<PassRecord> records;
    std::string log;
};

// Hands both images to the pass in memory and splits the new control image into records once the
// status is known to be a success. The log is copied out because the conversion record that holds
// it ends with this function.
Outcome run(const Bytes &control, const Bytes &pattern) {
    testing::ChainRecord c;
    c.echo = false;
    Outcome out;
    out.status = single_system_images(c, control, pattern, out.control, out.pattern);
    out.ok = succeeded(out.status);
    if (out.ok)
        out.records = testing::read_records(out.control);
    out.log = c.log;
    return out;
}

// One row of two pixels, for the tests in which the pattern's content plays no part.
const Bytes kSmallPattern = pattern_image(2, {{1, 2}});

// ---- direction steps ----

struct RowPlan {
    // The cases fill these fields in order and leave out the tail: {true, 0x80} knits on system 1
    // and moves a carrier, while {false, 0x80} moves a carrier without knitting.
    bool sys1 = false;
    uint8_t carriers1 = 0;
    bool sys2 = false;
    uint8_t carriers2 = 0;
    bool slot = false;
};

// Each record as "<system>@<row>" or "-" for a blank record.
std::string describe(const std::vector<PassRecord> &records) {
    // The text means something only for images whose rows carry their system and row number in the
    // settings that end up in these two bytes, as the direction test arranges.
    std::string s;
    for (const PassRecord &rec : records) {
        if (!s.empty())
            s += ' ';
        if (is_blank(rec))
            s += '-';
        else
            s += std::to_string(rec[pr::kRowSetting92]) + "@" +
                 std::to_string(rec[pr::kRowSettings93To96]);
    }
    return s;
}

// A step that moves carriers needs the number of records so far to have the parity of the 0-based
// row index; otherwise a blank record goes in first. In the first case system 1 meets 0 records on
// row 0 and needs none, then system 2 meets 1 record and gets a blank: "1@0 - 2@0". A slot row
// takes the system 1 step even without carriers and has no system 2 step.
TEST(SingleSystemPass, DirectionStepsPutBlankRecordsOnRowParity) {
    const RowPlan both{true, 0, true, 0};
    const RowPlan one{true, 0, false, 0};
    const struct Case {
        const char *name;
        std::vector<RowPlan> rows;
        const char *records;
    } cases[] = {
        {"both systems move carriers", {{true, 0x80, true, 0x40}}, "1@0 - 2@0"},
        {"one record before carriers", {one, {true, 0x80}}, "1@0 1@1"},
        {"two records before carriers", {both, {true, 0x80}}, "1@0 2@0 - 1@1"},
        {"no carriers, no blank", {both, one}, "1@0 2@0 1@1"},
        {"slot row without carriers", {both, {true, 0, false, 0, true}}, "1@0 2@0 - 1@1"},
        {"carriers without action", {both, {false, 0x80}}, "1@0 2@0 -"},
        {"system 2 carriers after system 1", {one, {true, 0, true, 0x01}}, "1@0 1@1 - 2@1"},
        {"slot row skips the system-2 step", {one, {true, 0, true, 0x01, true}}, "1@0 1@1 2@1"},
    };
    for (const Case &c : cases) {
        ControlImage img(c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            ControlRow row = img.row(r);
            const RowPlan &p = c.rows[r];
            if (p.sys1)
                knit(row, 1);
            if (p.sys2)
                knit(row, 2);
            row.set_carriers(1, p.carriers1);
            row.set_carriers(2, p.carriers2);
            // This makes the row a slot row. In the last case system 2 meets 2 records on row 1
            // and moves a carrier, which gives a blank in the case before it but none here.
            if (p.slot)
                row.set_slot_summary(0x80);
            // Bytes 92 and 102 name the system in byte 156, byte 93 the row in byte 157.
            row.byte(row::kSetting92Sys1) = 1;
            row.byte(row::kSetting102Sys2) = 2;
            row.byte(row::kSetting93) = static_cast<uint8_t>(r);
        }
        Outcome out = run(img.image, kSmallPattern);
        ASSERT_TRUE(out.ok) << c.name;
        EXPECT_EQ(describe(out.records), c.records) << c.name;
    }
}

// ---- record fields ----

TEST(SingleSystemPass, SystemRecordsTakeTheirFields) {
    // Row 0 knits and moves carriers on both systems, which gives three records with the blank;
    // row 1 gives one.
    ControlImage img(2);
    ControlRow row = img.row(0);
    // Indexes 0 and 1 are beds 0 and 1 of system 1, indexes 2 and 3 are beds 0 and 1 of system 2.
    // Index 0 has action 0 and copy 8, so its record takes 8; index 3 has action 6 and copy 0, so
    // its record takes 6.
    const uint8_t actions[4][2] = {{0, 8}, {1, 1}, {13, 13}, {6, 0}};  // action, action_copy
    // Bit n of a mask selects colour n: 0x0006 comes out as the list 1, 2 and 0x8000 as 15. The
    // eight masks all differ, so a list taken from the wrong bed or system is noticed.
    const uint16_t select_a[4] = {0x0010, 0x0006, 0x0040, 0x0100};
    const uint16_t select_b[4] = {0x0020, 0x0008, 0x0080, 0x8000};
    for (int k = 0; k < 4; ++k) {
        row.set_pattern_line(k, static_cast<uint16_t>(3 + k));
        row.set_action(k, actions[k][0]);
        row.set_action_copy(k, actions[k][1]);
        row.set_select_a(k, select_a[k]);
        row.set_select_b(k, select_b[k]);
    }
    // The mask names 5 before 2, but the record lists its carriers in rising order.
    row.set_carriers(1, carrier_bit(5) | carrier_bit(2));
    row.set_carrier_mode(1, carrier_mode::kTakeOut);
    row.set_carriers(2, carrier_bit(8));
    row.set_carrier_mode(2, carrier_mode::kBringIn);
    // The sixteen values all differ, so a record byte filled from the wrong setting fails its
    // check.
    const std::pair<size_t, uint8_t> settings[] = {
        {row::kFirstTakeOut8, 1},    {row::kSetting110, 2},    {row::kSetting105, 3},
        {row::kSetting106, 4},       {row::kSetting92Sys1, 5}, {row::kSetting102Sys2, 6},
        {row::kSetting93, 7},        {row::kSetting94, 8},     {row::kSetting95Copy94, 9},
        {row::kSetting96Copy94, 10}, {row::kSetting108, 11},   {row::kSetting112Copy94, 12},
        {row::kSetting97, 13},       {row::kSetting120, 14},   {row::kSetting107, 15},
        {row::kSetting119, 16}};
    for (auto [off, v] : settings)
        row.byte(off) = v;
    row.set_row_word(0x9003);
    // The second row knits on system 1 only, so that its record carries the row's own settings.
    ControlRow alone = img.row(1);
    knit(alone, 1);
    // The values 21 to 24 keep this row's settings apart from the 1 to 4 that row 0 has in the
    // same places.
    alone.byte(row::kFirstTakeOut8) = 21;
    alone.byte(row::kSetting110) = 22;
    alone.byte(row::kSetting105) = 23;
    alone.byte(row::kSetting106) = 24;

    Outcome out = run(img.image, kSmallPattern);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.records.size(),
              4u);  // system 1, blank (system 2 moves carriers), system 2, row 2
    const PassRecord &s1 = out.records[0];
    // System 2 sits at index 2 because the blank record comes between the two systems.
    const PassRecord &s2 = out.records[2];
    EXPECT_TRUE(is_blank(out.records[1]));

    EXPECT_EQ(s1.pixel_row_bed1(), 4);
    EXPECT_EQ(s1.pixel_row_bed0(), 3);
    EXPECT_EQ(s1[pr::kActionBed1], 1);
    EXPECT_EQ(s1[pr::kActionBed0], 8) << "effective action falls back on action_copy";
    EXPECT_THAT(list_of(s1.colours(pr::kColoursABed1)), ElementsAre(1, 2));
    EXPECT_THAT(list_of(s1.colours(pr::kColoursABed1Copy)), ElementsAre(1, 2));
    EXPECT_THAT(list_of(s1.colours(pr::kColoursBBed1)), ElementsAre(3));
    EXPECT_THAT(list_of(s1.colours(pr::kColoursBBed0)), ElementsAre(5));
    EXPECT_THAT(list_of(s1.colours(pr::kColoursABed0)), ElementsAre(4));
    EXPECT_THAT(list_of(s1.carrier_list()), ElementsAre(2, 5));
    EXPECT_THAT(list_of(s1.list(pr::kCarrierListCopy, 8)), ElementsAre(2, 5));
    // The two copies are read straight from the record's bytes as little-endian 16-bit numbers.
    EXPECT_EQ(u16le(s1.data() + pr::kPixelRowBed1Copy), 4);
    EXPECT_EQ(u16le(s1.data() + pr::kPixelRowBed0Copy), 3);
    // Row 0's values 1 to 4 turn up in the system 2 record instead, at bytes 2, 3, 6 and 7.
    for (size_t off :
         {pr::kFirstTakeOut8, pr::kRowSetting110, pr::kRowSetting105, pr::kRowSetting106})
        EXPECT_EQ(s1[off], 0) << "system 2 knits too: byte " << off << " goes with it";
    // System 1 fills this byte from setting 92 and system 2 from setting 102, hence 5 here and 6
    // in the other record.
    EXPECT_EQ(s1[pr::kRowSetting92], 5);
    EXPECT_THAT(std::vector<uint8_t>(s1.data() + 157, s1.data() + 162),
                ElementsAre(7, 8, 9, 10, 11));
    EXPECT_EQ(s1[pr::kRowWordClass], 0x40);
    EXPECT_EQ(s1[pr::kRowWordCode], 0xC3);
    EXPECT_EQ(s1[pr::kCarrierMode], 2);
    EXPECT_EQ(s1[pr::kRowSetting112], 12);
    EXPECT_EQ(s1[pr::kRowSetting97], 13);
    EXPECT_EQ(s1[pr::kRowSetting120], 14);
    EXPECT_EQ(s1[pr::kSlotCode], 0);
    EXPECT_EQ(s1[pr::kRowSetting107], 15);
    // Group marks, like the slot code above, stay 0 because row 0 is not a slot row.
    EXPECT_EQ(s1.group_marks(), 0);
    EXPECT_EQ(s1[pr::kRowSetting119], 16);
    EXPECT_EQ(s1[pr::kEndMark], 0);

    // System 2 takes index 3 for bed 1 and index 2 for bed 0, so the lines are 3 + 3 and 3 + 2.
    EXPECT_EQ(s2.pixel_row_bed1(), 6);
    EXPECT_EQ(s2.pixel_row_bed0(), 5);
    EXPECT_EQ(s2[pr::kActionBed1], 6);
    EXPECT_EQ(s2[pr::kActionBed0], 13);
    EXPECT_THAT(list_of(s2.colours(pr::kColoursABed1)), ElementsAre(8));
    EXPECT_THAT(list_of(s2.colours(pr::kColoursBBed1)), ElementsAre(15));
    EXPECT_THAT(list_of(s2.colours(pr::kColoursBBed0)), ElementsAre(7));
    EXPECT_THAT(list_of(s2.colours(pr::kColoursABed0)), ElementsAre(6));
    EXPECT_THAT(list_of(s2.carrier_list()), ElementsAre(8));
    EXPECT_THAT(std::vector<uint8_t>(s2.data() + 2, s2.data() + 8), ElementsAre(1, 2, 6, 0, 3, 4));
    EXPECT_EQ(s2[pr::kRowSetting92], 6);
    EXPECT_EQ(s2[pr::kCarrierMode], 1);
    EXPECT_EQ(s2[pr::kRowWordCode], 0xC3);

    const PassRecord &last = out.records[3];
    // With no system 2 record on this row, the system 1 record takes the four settings itself: 21
    // and 22 at bytes 2 and 3, 23 and 24 at bytes 6 and 7.
    EXPECT_THAT(std::vector<uint8_t>(last.data() + 2, last.data() + 8),
                ElementsAre(21, 22, 0, 0, 23, 24));
    // The end mark belongs on the last record; the first record above is checked to have none.
    EXPECT_EQ(last[pr::kEndMark], 1);
    for (const PassRecord &rec : out.records)
        EXPECT_EQ(rec.loop_start(), 0) << "no record keeps its row number";
}

// ---- slot rows ----

TEST(SingleSystemPass, SlotRowsReadPixelRowsOfTheirOwn) {
    // Colours 1 and 2 occur at the front and again at the end, with 15s in between. The pass has
    // to give the two places different numbers, so that each can be selected separately.
    const std::vector<uint8_t> source = {1, 2, 15, 3, 15, 15, 1, 2};
    ControlImage img(2);
    for (size_t r = 0; r < 2; ++r) {
        ControlRow row = img.row(r);
        knit(row, 1);
        knit(row, 2);
        row.set_slot_summary(0x80);
        // The masks name colours as they stand in the source line: A selects 1 on both beds, B
        // selects 2 on bed 0 and 3 on bed 1.
        row.set_select_a(0, 0x0002);
        row.set_select_b(0, 0x0004);
        row.set_select_a(1, 0x0002);
        row.set_select_b(1, 0x0008);
        row.set_pattern_line(3, 2);
        // Each hex digit names a carrier: 0x32 gives 2 and 3, and 0x05 gives 5, its zero digit
        // adding none.
        row.set_slot_sys1(1, 0x32);
        row.set_slot_sys2(1, 0x05);
    }
    // Index 1 picks the source line that the slot row works from, counted from 1.
    img.row(0).set_pattern_line(1, 1);
    img.row(1).set_pattern_line(1, 3);  // beyond the pattern: read as an all-zero row

    Outcome out = run(img.image, pattern_image(8, {source, {4, 4, 4, 4, 4, 4, 4, 4}}));
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.records.size(), 5u);  // row 0: 1, 2; row 1: blank, 1, 2
    const PassRecord &even = out.records[0];
    EXPECT_EQ(even.pixel_row_bed1(), 3);
    EXPECT_EQ(even.pixel_row_bed0(), 3);
    EXPECT_THAT(list_of(even.colours(pr::kColoursABed1)), IsEmpty());
    EXPECT_THAT(list_of(even.colours(pr::kColoursBBed1)), ElementsAre(4));
    EXPECT_THAT(list_of(even.colours(pr::kColoursBBed0)), ElementsAre(2, 5));
    EXPECT_THAT(list_of(even.colours(pr::kColoursABed0)), ElementsAre(1, 3));
    // Row 0 puts system 2's slot carrier 5 ahead of system 1's pair; row 1 below has them the
    // other way round.
    EXPECT_THAT(list_of(even.carrier_list()), ElementsAre(5, 2, 3));
    EXPECT_EQ(even[pr::kSlotCode], 0x40);
    EXPECT_EQ(even[pr::kGroupMarks], 0x24);
    EXPECT_EQ(even[pr::kGroupMarks + 1], 0x00);

    const PassRecord &sys2 = out.records[1];
    EXPECT_EQ(sys2.pixel_row_bed1(), 2) << "system 2 reads its own line";
    // The slot code and group marks go into the system 1 record; the system 2 record of the same
    // row holds 0 in both.
    EXPECT_EQ(sys2[pr::kSlotCode], 0);
    EXPECT_EQ(sys2.group_marks(), 0);

    // Row 1 starts after two records, an even count on an odd row, so its slot step puts in a
    // blank.
    EXPECT_TRUE(is_blank(out.records[2]));
    const PassRecord &odd = out.records[3];
    EXPECT_EQ(odd.pixel_row_bed1(), 4);
    EXPECT_THAT(list_of(odd.carrier_list()), ElementsAre(2, 3, 5));
    // This row works from an all-zero line, and no group mark is set.
    EXPECT_EQ(odd.group_marks(), 0);

    // A four-byte header is followed by one byte per pixel, for the two source rows and one added
    // row per slot row.
    ASSERT_EQ(out.pattern.size(), 4u + 8 * 4);
    EXPECT_THAT(Bytes(out.pattern.begin(), out.pattern.begin() + 4), ElementsAre(8, 0, 4, 0));
    auto line = [&](int n) {
        return Bytes(out.pattern.begin() + 4 + 8 * (n - 1), out.pattern.begin() + 4 + 8 * n);
    };
    EXPECT_EQ(line(1), Bytes(source.begin(), source.end()));
    EXPECT_EQ(line(2), Bytes(8, 4));
    // Pixel by pixel, 1, 2, 15, 3, 15, 15, 1, 2 turns into 3, 5, 0, 4, 0, 0, 1, 2: the front
    // colours are renumbered, each 15 becomes 0 and the last two pixels keep their numbers.
    EXPECT_THAT(line(3), ElementsAre(3, 5, 0, 4, 0, 0, 1, 2));
    EXPECT_EQ(line(4), Bytes(8, 0));
}

// ---- loops ----

struct LoopEnd {
    // Record numbers count from 1. The record that ends a loop holds the loop's first record, its
    // last record and its repeat count.
    uint16_t record, start, end, count;
};

// A loop starts at the first record of its start row and ends just before the first system record
// of the row after its end row. In the first case the rows give 1, 1, 2, 1, 2 and 1 records, so
// rows 3 to 5 cover records 3 to 7 and record 7 holds the loop. When the end row is the last row,
// no record holds it.
TEST(SingleSystemPass, LoopsCarryOverToRecordNumbers) {
    // The plan sets how many records a row gives: none, one, two, or one with a carrier move that
    // may put a blank ahead of it.
    enum Plan { kIdle, kOne, kBoth, kOneWithCarriers };
    struct Loop {
        size_t row;  // 1-based row that holds the loop
        uint16_t start, end, count;
    };
    const struct Case {
        const char *name;
        std::vector<Plan> rows;
        std::vector<Loop> loops;
        std::vector<LoopEnd> ends;
    } cases[] = {
        {"rows 3 to 5 give records 3 to 7",
         {kOne, kOne, kBoth, kOne, kBoth, kOne},
         {{5, 3, 5, 4}},
         {{7, 3, 7, 4}}},
        {"loop ending on the last row", {kOne, kOne, kOne}, {{3, 2, 3, 5}}, {}},
        {"two loops one after the other",
         {kBoth, kBoth, kBoth, kBoth, kBoth},
         {{3, 3, 3, 2}, {4, 4, 4, 3}},
         {{6, 5, 6, 2}, {8, 7, 8, 3}}},
        {"nested loops",
         {kBoth, kBoth, kBoth, kBoth, kBoth, kBoth},
         {{4, 4, 4, 2}, {5, 2, 5, 3}},
         {{8, 7, 8, 2}, {10, 3, 10, 3}}},
        {"end record is the blank ahead of the next row",
         {kBoth, kOneWithCarriers},
         {{1, 1, 1, 2}},
         {{3, 1, 3, 2}}},
        {"start row without records", {kOne, kIdle, kOne, kOne}, {{3, 2, 3, 2}}, {{2, 0, 2, 2}}},
        {"first record already beyond the end", {kIdle, kOne}, {{2, 1, 1, 2}}, {}},
        {"coinciding end records keep the later loop",
         {kOne, kOne, kOne, kOne},
         {{2, 1, 2, 3}, {3, 2, 2, 4}},
         {{2, 2, 2, 4}}},
    };
    for (const Case &c : cases) {
        ControlImage img(c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            if (c.rows[r] != kIdle)
                knit(img.row(r), 1, c.rows[r] == kOneWithCarriers ? 0x80 : 0);
            if (c.rows[r] == kBoth)
                knit(img.row(r), 2);
        }
        // Loops name rows from 1, while the image indexes them from 0.
        for (const Loop &l : c.loops)
            end_loop(img.row(l.row - 1), l.start, l.end, l.count);
        Outcome out = run(img.image, kSmallPattern);
        ASSERT_TRUE(out.ok) << c.name;
        for (size_t i = 0; i < out.records.size(); ++i) {
            // A record that the case doesn't list must hold no loop at all, so stray loop data on
            // a neighbouring record fails too.
            LoopEnd expected{static_cast<uint16_t>(i + 1), 0, 0, 0};
            for (const LoopEnd &e : c.ends)
                if (e.record == i + 1)
                    expected = e;
            const PassRecord &rec = out.records[i];
            EXPECT_EQ(rec.loop_start(), expected.start) << c.name << ", record " << i + 1;
            EXPECT_EQ(rec.loop_end(), expected.count ? expected.end : 0)
                << c.name << ", record " << i + 1;
            EXPECT_EQ(rec.loop_repeat(), expected.count) << c.name << ", record " << i + 1;
        }
    }
}

// ---- empty outputs and limits ----

TEST(SingleSystemPass, ControlFileWithoutRecords) {
    // No row knits, so no system record comes out.
    ControlImage idle(3);
    // Carriers on rows whose index has the parity of the record count put in no blank record.
    idle.row(0).set_carriers(2, 0x80);
    idle.row(2).set_carriers(1, 0x80);
    // Idle rows, a control image of no rows and a wholly empty control image must all give the
    // same result.
    for (const Bytes &control : {idle.image, ControlImage(0).image, Bytes{}}) {
        Outcome out = run(control, pattern_image(4, {{1, 2, 3, 15}, {0, 7, 0, 7}}));
        ASSERT_TRUE(out.ok);
        EXPECT_THAT(out.control, ElementsAre(0, 0, 0, 0)) << "count 0, no record, no end mark";
        EXPECT_THAT(out.pattern, ElementsAre(4, 0, 2, 0, 1, 2, 3, 15, 0, 7, 0, 7));
    }
}

TEST(SingleSystemPass, RecordCountAndPatternHeightHaveLimits) {
    // Rows that knit on system 1 without moving carriers need no blanks, so the record count
    // equals the row count.
    auto rows_of_one_record = [](size_t rows) {
        ControlImage img(rows);
        for (size_t r = 0; r < rows; ++r)
            knit(img.row(r), 1);
        return img.image;
    };
    Outcome most = run(rows_of_one_record(65535), kSmallPattern);
    ASSERT_TRUE(most.ok);
    // The count is a 16-bit field in header bytes 2 and 3, so 65535 is the most it can hold.
    EXPECT_EQ(u16le(most.control.data() + 2), 65535);
    EXPECT_EQ(most.control.size(), 4u + 182u * 65535);

    Outcome over = run(rows_of_one_record(65536), kSmallPattern);
    EXPECT_EQ(over.status, StageStatus::kTooManyRecords);
    EXPECT_THAT(over.log, HasSubstr("too many single-system records"));
    // One newline means that the failure is reported once.
    EXPECT_EQ(std::count(over.log.begin(), over.log.end(), '\n'), 1);

    // A pattern one slot row short of the highest pattern the machine takes.
    const std::vector<std::vector<uint8_t>> tall(32766, std::vector<uint8_t>{1, 1});
    // Each slot row adds a line to the pattern: 32766 rows plus one make 32767, which passes, and
    // plus two make 32768, which is refused.
    auto slot_rows = [](size_t rows) {
        ControlImage img(rows);
        for (size_t r = 0; r < rows; ++r) {
            knit(img.row(r), 1);
            img.row(r).set_slot_summary(0x80);
        }
        return img.image;
    };
    Outcome highest = run(slot_rows(1), pattern_image(2, tall));
    ASSERT_TRUE(highest.ok);
    EXPECT_EQ(u16le(highest.pattern.data() + 2), 32767);
    Outcome too_high = run(slot_rows(2), pattern_image(2, tall));
    EXPECT_EQ(too_high.status, StageStatus::kPatternTooLarge);
    EXPECT_THAT(too_high.log, HasSubstr("pattern too high"));
    const std::vector<std::vector<uint8_t>> taller(32768, std::vector<uint8_t>{1, 1});
    EXPECT_FALSE(run(ControlImage(0).image, pattern_image(2, taller)).ok)
        << "a pattern too high before any row";
}

TEST(SingleSystemPass, ShortPatternFileFails) {
    Bytes missing_rows = pattern_image(4, {{1, 2, 3, 4}});
    // The header now promises two rows while the bytes hold one. The other input, two bytes long,
    // is too short even for the four-byte header.
    set_pattern_height(missing_rows.data(), 2);
    for (const Bytes &pattern : {missing_rows, Bytes{4, 0}}) {
        Outcome out = run(ControlImage(1).image, pattern);
        EXPECT_FALSE(out.ok);
        EXPECT_THAT(out.log, HasSubstr("is damaged\n"));
    }
}

// ---- the files ----

class SingleSystemFiles : public ::testing::Test {
  protected:
    // The directory has to be declared ahead of the two paths, because members are initialised in
    // declaration order and both paths are built from it.
    testing::TempDir dir;
    std::string con = dir.file("knit.con"), dat = dir.file("knit.dat");
    testing::ChainRecord c;
    void SetUp() override {
        c.echo = false;
        // The working path shares its stem with the .con and .dat files.
        c.working_path = dir.file("knit.000");
    }
};

// One record replaces three rows, so the new content takes 4 + 182 = 186 bytes of a longer control
// file. The rest of that file must survive with its old values.
TEST_F(SingleSystemFiles, RewritesBothInPlaceWithoutShortening) {
    ControlImage img(3);
    knit(img.row(0), 1);
    img.image[0] = 0x5A;  // the first two bytes of the former header stay as they were
    Bytes control = img.image;
    // The extra 0xEE bytes give the file a tail beyond its rows, to show that the write doesn't
    // cut it off.
    control.insert(control.end(), 40, 0xEE);
    Bytes pattern = pattern_image(4, {{1, 2, 3, 4}});
    testing::write_bytes(con, control);
    testing::write_bytes(dat, pattern);

    ASSERT_EQ(testing::run_on_files(c, single_system_pass, nullptr), StageStatus::kOk);
    Bytes con_after = testing::read_bytes(con);
    ASSERT_EQ(con_after.size(), control.size());
    EXPECT_THAT(Bytes(con_after.begin(), con_after.begin() + 4), ElementsAre(0x5A, 0, 1, 0));
    // The only record is also the last one, so it carries the end mark.
    EXPECT_EQ(con_after[4 + pr::kEndMark], 1);
    EXPECT_TRUE(std::equal(con_after.begin() + 4 + 182, con_after.end(), control.begin() + 4 + 182))
        << "bytes after the single-system records keep their old values";
    EXPECT_THAT(testing::read_bytes(dat),
                ElementsAre(4, 0, 1, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34))
        << "bytes after the pixel bytes keep their old values";
}

}  // namespace
}  // namespace tarvo
