#include "control/carrier_translation.h"

#include <gtest/gtest.h>

#include <utility>

#include "control_fixture.h"
#include "records/source_row.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::RowBuilder;
using testing::Translator;

// Carrier masks, slot lists and the slot summary from one carrier record (66 bytes), in a
// row that is not the first written one.
TEST(CarrierTranslation, MasksSlotListsAndSummary) {
    struct Case {
        const char *what;
        std::vector<std::pair<size_t, uint8_t>> record;  // record bytes
        uint8_t flags;                                   // source byte 4
        uint8_t carriers1, carriers2;
        std::vector<std::pair<int, uint8_t>> slots1, slots2;  // nonzero slot bytes
        uint8_t summary;
        uint8_t last_mask;  // after the row; it was 0x04 before
    } cases[] = {
        {"two main carriers", {{3, 0x21}}, 0, 0xC0, 0, {}, {}, 0, 0xC0},
        {"carrier 1 in slot 1", {{3, 0x01}, {5, 0x03}}, 0, 0xA0, 0, {{2, 0x02}}, {}, 0x81, 0x80},
        {"carrier 8 alone", {{3, 0x08}}, 0, 0x01, 0, {}, {}, 0, 0x01},
        {"carrier 8 with slots: slot 1 by fallback",
         {{3, 0x08}, {5, 0x03}},
         0,
         0x21,
         0,
         {{1, 0x07}, {2, 0x02}},
         {},
         0x80,
         0x01},
        {"no carrier 9", {{3, 0x09}}, 0, 0, 0, {}, {}, 0, 0x04},
        {"high halves", {{3, 0x31}, {7, 0x54}}, 0, 0xB8, 0, {{1, 0x20}, {3, 0x43}}, {}, 0x81, 0xA0},
        {"carriers above 7 have no slot", {{3, 0x02}, {5, 0x98}}, 0, 0x40, 0, {}, {}, 0, 0x40},
        {"highest slot sets the count",
         {{3, 0x02}, {17, 0x02}},
         0,
         0x40,
         0,
         {{1, 0x01}, {8, 0x01}},
         {},
         0x80,
         0x40},
        // System 2 writes its list from a count of 1, and its slot 1 can set that count.
        {"system 2 list of one slot",
         {{3, 0x01}, {5, 0x03}, {35, 0x02}},
         0,
         0xA0,
         0x40,
         {{2, 0x02}},
         {{1, 0x01}},
         0x81,
         0x40},
        // System 1's slot 1 is read before system 2 has set bit 7; the fallback fills it.
        {"system 1 list only through the fallback",
         {{3, 0x02}, {35, 0x01}, {37, 0x03}},
         0,
         0x40,
         0xA0,
         {{1, 0x01}},
         {{2, 0x02}},
         0x89,
         0x80},
        {"system 1 without carriers",
         {{3, 0x21}, {35, 0x03}},
         src::kSys1NoCarriers,
         0,
         0x20,
         {},
         {},
         0,
         0x20},
        {"system 2 without carriers",
         {{3, 0x21}, {35, 0x03}},
         src::kSys2NoCarriers,
         0xC0,
         0,
         {},
         {},
         0,
         0xC0},
    };
    for (const auto &k : cases) {
        Translator t;
        t.w.control.last_carrier_mask = 0x04;
        CarrierRecordBuilder rec(66);
        for (auto [off, v] : k.record)
            rec.set(off, v);
        t.carriers({rec});
        RowBuilder r;
        r.carrier_record(1).carrier_flags(k.flags);
        ConstControlRow out = t.run(r);
        EXPECT_EQ(out.carriers(1), k.carriers1) << k.what;
        EXPECT_EQ(out.carriers(2), k.carriers2) << k.what;
        uint8_t slots1[9] = {}, slots2[9] = {};
        for (auto [j, v] : k.slots1)
            slots1[j] = v;
        for (auto [j, v] : k.slots2)
            slots2[j] = v;
        for (int j = 1; j <= 8; ++j) {
            EXPECT_EQ(out.slot_sys1(j), slots1[j]) << k.what << " slot " << j;
            EXPECT_EQ(out.slot_sys2(j), slots2[j]) << k.what << " slot " << j + 8;
        }
        EXPECT_EQ(out.slot_summary(), k.summary) << k.what;
        EXPECT_EQ(t.w.control.last_carrier_mask, k.last_mask) << k.what;
    }
}

TEST(CarrierTranslation, InAndOutCodes) {
    struct Case {
        uint8_t flags;
        uint8_t mode;
        uint8_t byte60;
    } cases[] = {
        {0x00, carrier_mode::kPlain, 0},
        {src::kCarriersIn, carrier_mode::kBringIn, 0},
        {src::kCarriersOut, carrier_mode::kTakeOut, kTakeOutMark},
        {src::kCarriersIn | src::kCarriersOut, carrier_mode::kBringIn, 0},
        // Only system 1's take-out marks byte 60.
        {src::kCarriersOut | src::kSys1NoCarriers, carrier_mode::kTakeOut, 0},
    };
    for (const auto &k : cases) {
        Translator t(66);
        t.carriers({CarrierRecordBuilder(98).main_pair(1, 1).main_pair(2, 2).main_pair(3, 3)});
        RowBuilder r(66);
        r.carrier_record(1).carrier_flags(k.flags);
        ConstControlRow out = t.run(r);
        if (!(k.flags & src::kSys1NoCarriers)) {
            EXPECT_EQ(out.carrier_mode(1), k.mode) << int(k.flags);
        }
        EXPECT_EQ(out.carrier_mode(2), k.mode) << int(k.flags);
        EXPECT_EQ(out.carrier_mode(3), k.mode) << int(k.flags);
        EXPECT_EQ(out.byte(kTakeOutMarkByte), k.byte60) << int(k.flags);
    }
}

TEST(CarrierTranslation, SystemThreeNeedsLongRecordsAndLongRows) {
    struct Case {
        int record_size, row_length;
        uint8_t byte47;
        uint8_t expected;
    } cases[] = {
        {98, 66, 0x00, 0x30},                        // carriers 3 and 4
        {98, 88, 0x00, 0x30}, {98, 66, 0x01, 0x00},  // system 3 uses no carriers in this row
        {66, 66, 0x00, 0x00}, {98, 44, 0x00, 0x00},  // a short row has no system 3
    };
    for (const auto &k : cases) {
        Translator t(k.row_length);
        CarrierRecordBuilder rec(k.record_size);
        if (k.record_size == 98)
            rec.main_pair(3, 3, 4);
        t.carriers({rec});
        RowBuilder r(k.row_length);
        r.carrier_record(1).carrier_flags(src::kCarriersOut);
        if (k.row_length > 44)
            r.set(src::kSys3NoCarriers, k.byte47);
        ConstControlRow out = t.run(r);
        EXPECT_EQ(out.carriers(3), k.expected) << k.record_size << " " << k.row_length;
        EXPECT_EQ(out.carrier_mode(3), k.expected ? carrier_mode::kTakeOut : 0);
    }
}

// Rows without a carrier record repeat the last main-pair mask (never the slot carriers) on
// every system that uses carriers.
TEST(CarrierTranslation, RowsWithoutRecordRepeatTheLastMask) {
    Translator t;
    t.carriers({CarrierRecordBuilder(66).main_pair(1, 1).slot(1, 2, 5).main_pair(2, 3)});
    RowBuilder with;
    with.carrier_record(1);
    t.run(with);
    for (uint8_t r : {0, 2}) {  // none, and a record number beyond the table
        RowBuilder without;
        without.carrier_record(r);
        ConstControlRow out = t.run(without);
        EXPECT_EQ(out.carriers(1), 0x20) << int(r);
        EXPECT_EQ(out.carriers(2), 0x20) << int(r);
        EXPECT_EQ(out.slot_summary(), 0);
    }
    RowBuilder flagged;
    flagged.carrier_flags(src::kSys2NoCarriers);
    ConstControlRow out = t.run(flagged);
    EXPECT_EQ(out.carriers(1), 0x20);
    EXPECT_EQ(out.carriers(2), 0);
}

// The first written row takes no system-1 carriers from its record, marked in the source row
// itself; without a cast-on board it does.
TEST(CarrierTranslation, FirstWrittenRow) {
    for (bool no_board : {false, true}) {
        Translator t(44, no_board);
        t.w.control.rows_written = 0;
        t.carriers({CarrierRecordBuilder(66).main_pair(1, 1).main_pair(2, 2)});
        RowBuilder r;
        r.carrier_record(1);
        ConstControlRow out = t.run(r);
        EXPECT_EQ(out.carriers(1), no_board ? 0x80 : 0) << no_board;
        EXPECT_EQ(out.carriers(2), 0x40) << no_board;
        EXPECT_EQ(r.bytes()[src::kCarrierFlags], no_board ? 0 : src::kSys1NoCarriers) << no_board;
    }
}

TEST(CarrierTranslation, UsageTrackingKeepsTheParityOfFirstUse) {
    ControlState s;
    s.rows_written = 1;
    track_carriers(s, 0xC0);
    s.rows_written = 2;
    track_carriers(s, 0xE0);  // carrier 3 first used on an even position
    s.rows_written = 3;
    track_carriers(s, 0x21);  // carrier 3 again: its parity stays; carrier 8 is new
    EXPECT_EQ(s.carriers_used, 0xE1);
    EXPECT_EQ(s.carriers_init_dir, 0xC1);
}

// The first row that takes carrier 8 out marks byte 111 only while no other carrier has been
// used; the rule runs once per conversion.
TEST(CarrierTranslation, FirstTakeOutOfCarrierEight) {
    struct Case {
        const char *what;
        uint8_t used_before;
        int system;
        uint8_t flags;
        int32_t merge_before;
        uint8_t byte111;
        int32_t merge_after;
    } cases[] = {
        {"system 1", 0, 1, src::kCarriersOut, kMergeNone, 1, kMergeFirstTakeOut8},
        {"system 2", 0, 2, src::kCarriersOut, kMergeNone, 1, kMergeFirstTakeOut8},
        {"another carrier used before", 0x40, 2, src::kCarriersOut, kMergeNone, 0,
         kMergeFirstTakeOut8},
        {"bringing in", 0, 2, src::kCarriersIn | src::kCarriersOut, kMergeNone, 0, kMergeNone},
        {"seen before", 0, 2, src::kCarriersOut, kMergeFirstTakeOut8, 0, kMergeFirstTakeOut8},
        {"after a merge", 0, 2, src::kCarriersOut, kMergeDone, 0, kMergeDone},
    };
    for (const auto &k : cases) {
        Translator t;
        t.w.control.carriers_used = k.used_before;
        t.w.control.merge_state = k.merge_before;
        t.carriers({CarrierRecordBuilder(66).main_pair(k.system, 8)});
        RowBuilder r;
        r.carrier_record(1).carrier_flags(k.flags);
        ConstControlRow out = t.run(r);
        EXPECT_EQ(out.byte(row::kFirstTakeOut8), k.byte111) << k.what;
        EXPECT_EQ(t.w.control.merge_state, k.merge_after) << k.what;
    }
}

// System 2 taking carrier 8 out asks for a merge only after main rows 9 to 99.
TEST(CarrierTranslation, MergeRequest) {
    struct Case {
        int32_t main_rows;
        uint8_t flags;
        int pair_lo, pair_hi;
        bool merge;
    } cases[] = {
        {8, src::kCarriersOut, 8, 0, false},
        {9, src::kCarriersOut, 8, 0, true},
        {99, src::kCarriersOut, 0, 8, true},
        {100, src::kCarriersOut, 8, 0, false},
        {50, src::kCarriersIn | src::kCarriersOut, 8, 0, true},
        {50, 0, 8, 0, false},
        {50, src::kCarriersOut, 7, 0, false},
    };
    for (const auto &k : cases) {
        Translator t;
        t.w.control.main_rows = k.main_rows;
        t.w.control.merge_state = kMergeFirstTakeOut8;
        t.carriers({CarrierRecordBuilder(66).main_pair(2, k.pair_lo, k.pair_hi)});
        RowBuilder r;
        r.carrier_record(1).carrier_flags(k.flags);
        t.run(r);
        EXPECT_EQ(t.w.control.merge_state == kMergeRequested, k.merge) << k.main_rows;
    }
}

}  // namespace
}  // namespace tarvo
