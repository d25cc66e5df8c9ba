#include "control/row_settings.h"

#include <gtest/gtest.h>

#include <utility>

#include "control_fixture.h"
#include "records/source_row.h"
#include "support/reference_searches.h"

namespace tarvo {
namespace {

using testing::RowBuilder;
using testing::Translator;

TEST(RowSettings, FromTheRowsSettingBytesWithHeldValues) {
    struct Held {
        uint8_t s92, s94;
        uint16_t word;
        uint8_t s107;
    };
    struct Case {
        const char *what;
        Held held;
        std::vector<std::pair<size_t, uint8_t>> source;    // source row bytes
        std::vector<std::pair<size_t, uint8_t>> expected;  // control row bytes
    } cases[] = {
        {"92 held over", {5, 0, 0, 0}, {{6, 0x40}}, {{92, 5}, {102, 5}, {103, 5}}},
        {"all zero in a fresh conversion",
         {0, 0, 0, 0},
         {},
         {{92, 0}, {93, 8}, {94, 0}, {95, 0}, {96, 0}, {102, 0}, {103, 0}, {112, 0}}},
        {"92 out of range falls back to 94, 103 does not",
         {0, 0, 0, 0},
         {{6, 0x3F}, {5, 7}},
         {{92, 7}, {102, 7}, {103, 0}, {94, 7}, {95, 7}, {96, 7}, {112, 7}}},
        {"94 held over", {0, 9, 0, 0}, {{5, 0x20}}, {{94, 9}, {92, 9}, {112, 9}}},
        {"word, first form", {0, 0, 0, 0}, {{7, 0x23}}, {{100, 0x80}, {101, 0x01}}},
        {"word, second form with the extra step",
         {0, 0, 0, 0},
         {{7, 0x22}},
         {{100, 0xC0}, {101, 0x02}}},
        {"word, largest", {0, 0, 0, 0}, {{7, 0x3E}}, {{100, 0xC0}, {101, 0x10}}},
        {"word held over", {0, 0, 0x8005, 0}, {}, {{100, 0x80}, {101, 0x05}}},
        {"93, 110 and 105 from byte 14",
         {0, 0, 0, 0},
         {{14, 0x35}, {15, 0x0C}},
         {{93, 3}, {110, 1}, {105, 1}}},
        {"110 from bits 1-2",
         {0, 0, 0, 0},
         {{14, 0x14}, {15, 0x1C}},
         {{93, 1}, {110, 2}, {105, 0x0C}}},
        {"93 fallback 19", {0, 0, 0, 0}, {{1, 0x02}}, {{93, 19}}},
        {"93 fallback 20", {0, 0, 0, 0}, {{1, 0x04}}, {{93, 20}}},
        {"93 fallback 20 for both bits", {0, 0, 0, 0}, {{1, 0xFF}, {14, 0x80}}, {{93, 20}}},
        {"106 from byte 2", {0, 0, 0, 0}, {{2, 0x7B}}, {{106, 0x0B}}},
        {"107 set", {0, 0, 0, 6}, {{8, 0x13}}, {{107, 3}, {108, 1}}},
        {"107 held over", {0, 0, 0, 6}, {{8, 0x10}}, {{107, 6}, {108, 1}}},
        {"constant settings", {0, 0, 0, 0}, {}, {{108, 1}, {119, 1}, {120, 1}, {97, 0}, {104, 0}}},
    };
    for (const auto &k : cases) {
        Translator t;
        t.w.control.held_setting_92 = k.held.s92;
        t.w.control.held_setting_94 = k.held.s94;
        t.w.control.held_word_100 = k.held.word;
        t.w.control.held_setting_107 = k.held.s107;
        RowBuilder r;
        for (auto [off, v] : k.source)
            r.set(off, v);
        ConstControlRow out = t.run(r);
        for (auto [off, v] : k.expected)
            EXPECT_EQ(out.byte(off), v) << k.what << " byte " << off;
    }
}

TEST(RowSettings, NonzeroValuesBecomeTheHeldOnes) {
    Translator t;
    RowBuilder first;
    first.set(src::kSetting92, 9)
        .set(src::kSetting94, 4)
        .set(src::kRowWord, 0x23)
        .set(src::kSetting107, 5);
    t.run(first);
    RowBuilder second;
    second.set(src::kSetting92, 32);  // outside 1 to 31: held value
    ConstControlRow out = t.run(second);
    EXPECT_EQ(out.byte(row::kSetting92Sys1), 9);
    EXPECT_EQ(out.byte(row::kSetting94), 4);
    EXPECT_EQ(out.row_word(), 0x8001);
    EXPECT_EQ(out.byte(row::kSetting107), 5);
}

TEST(LoopFields, DistanceAndRepeatCountInStandardMode) {
    struct Case {
        uint8_t b9, b10, b11, b12;
        uint16_t distance, count;
    } cases[] = {
        {0x20, 3, 0x02, 0x01, 4354, 10},     // 13-bit distance; entry 3 holds 9
        {0x3F, 0x23, 0xFF, 0xFF, 8191, 10},  // module bits and the high bits of 12 do not count
        {0x00, 0, 0x05, 0x00, 5, 0},         // no loop end: distance written, count 0
        {0x00, 31, 0x01, 0x00, 1, 0},        // entry 31 holds 65535: count wraps to 0
    };
    for (const auto &k : cases) {
        Translator t;
        t.w.source.parameters[3] = 9;
        t.w.source.parameters[31] = 65535;
        RowBuilder r;
        r.set(9, k.b9).set(10, k.b10).set(11, k.b11).set(12, k.b12);
        ConstControlRow out = t.run(r);
        EXPECT_EQ(out.loop_back(), k.distance) << int(k.b10);
        EXPECT_EQ(out.repeat_count(), k.count) << int(k.b10);
        EXPECT_EQ(out.byte(row::kLoopId), 0);
    }
}

// Both searches: reading from the first row on, and the image's index of main rows.
using FindMainRowFn = void (*)(ControlImage &, int32_t, uint8_t *);
class FindMainRow : public ::testing::TestWithParam<FindMainRowFn> {
  protected:
    // Appends a record whose byte 0 is the tag.
    static void put(ControlImage &file, uint8_t tag, bool module_row) {
        uint8_t rec[kControlRecordSize] = {};
        rec[0] = tag;
        rec[row::kModuleRowFlag] = module_row ? 1 : 0;
        file.write(rec, sizeof rec);
    }
};
INSTANTIATE_TEST_SUITE_P(Forms, FindMainRow,
                         ::testing::Values(&testing::reference_find_main_row, &find_main_row),
                         [](const auto &info) { return info.index == 0 ? "scan" : "indexed"; });

TEST_P(FindMainRow, CountsMainRowsOnlyAndReadsPastTheEndAsZeroedRecords) {
    const FindMainRowFn find = GetParam();
    ControlImage file;
    uint8_t header[kControlHeaderSize] = {};
    file.write(header, sizeof header);
    put(file, 10, false);  // main row 0
    put(file, 11, true);   // a module row
    put(file, 12, false);  // main row 1
    uint8_t out[kControlRecordSize] = {};
    find(file, 1, out);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(file.position(), control_row_offset(3));
    find(file, 0, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(file.position(), control_row_offset(1));
    find(file, 3, out);  // one zeroed record past the end
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(file.position(), file.size());
    out[0] = 7;
    file.seek(64);
    find(file, -1, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(file.position(), 64u);
}

TEST_P(FindMainRow, SeesARecordWrittenAgain) {
    // A merge writes the next row over the record written last: a module row that becomes a
    // main row, and back, must be counted as what it is now.
    const FindMainRowFn find = GetParam();
    ControlImage file;
    uint8_t header[kControlHeaderSize] = {};
    file.write(header, sizeof header);
    put(file, 10, false);
    put(file, 11, true);
    uint8_t out[kControlRecordSize] = {};
    find(file, 1, out);
    EXPECT_EQ(out[0], 0);  // only one main row so far
    file.seek_back(kControlRecordSize);
    put(file, 21, false);
    find(file, 1, out);
    EXPECT_EQ(out[0], 21);
    EXPECT_EQ(file.position(), control_row_offset(2));
    file.seek(control_row_offset(1));
    put(file, 31, true);
    put(file, 32, false);
    find(file, 1, out);
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(file.position(), control_row_offset(3));
    // Patching a start row's list reference leaves it a main row.
    uint8_t ref[4] = {1, 0, 0, 0};
    file.seek(control_row_offset(1) - sizeof ref);
    file.write(ref, sizeof ref);
    find(file, 0, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[row::kLoopListRef], 1);
}

// The list reference a loop end reads from the index of main rows is the one in the image,
// however the image was written since.
TEST(MainRowIndex, ListReferencesAreTheImagesOwn) {
    ControlImage file;
    uint8_t header[kControlHeaderSize] = {};
    file.write(header, sizeof header);
    auto put = [&](uint8_t ref, bool module_row) {
        uint8_t rec[kControlRecordSize] = {};
        rec[row::kModuleRowFlag] = module_row ? 1 : 0;
        rec[row::kLoopListRef] = ref;
        file.write(rec, sizeof rec);
    };
    auto image_ref = [&](size_t record) {
        return ConstControlRow(file.bytes().data() + control_row_offset(record)).loop_list_ref();
    };
    put(0, false);  // main row 0
    put(3, true);   // a module row
    put(5, false);  // main row 1
    EXPECT_EQ(main_row_list_ref(file, 1), 5u);
    EXPECT_EQ(file.position(), control_row_offset(3));
    EXPECT_EQ(main_row_list_ref(file, 2), 0u);  // past the last main row
    EXPECT_EQ(file.position(), file.size());

    ASSERT_TRUE(file.set_main_row_list_ref(0, 9));
    EXPECT_EQ(image_ref(0), 9u);
    EXPECT_EQ(file.position(), control_row_offset(1));
    EXPECT_EQ(main_row_list_ref(file, 0), 9u);
    EXPECT_FALSE(file.set_main_row_list_ref(2, 4));
    EXPECT_EQ(image_ref(2), 5u);

    // A write over the reference bytes alone, and a record written again.
    const uint8_t seven[4] = {7, 0, 0, 0};
    file.seek(control_row_offset(3) - sizeof seven);
    file.write(seven, sizeof seven);
    EXPECT_EQ(main_row_list_ref(file, 1), 7u);
    file.seek(control_row_offset(2));
    put(6, false);
    EXPECT_EQ(main_row_list_ref(file, 1), 6u);
    EXPECT_EQ(main_row_list_ref(file, 0), 9u);

    // A reference given, then a write next to it in the same row: the reference stays.
    ASSERT_TRUE(file.set_main_row_list_ref(1, 8));
    const uint8_t flag_bytes[2] = {0, 0x44};
    file.seek(control_row_offset(2) + row::kModuleRowFlag);
    file.write(flag_bytes, sizeof flag_bytes);
    EXPECT_EQ(main_row_list_ref(file, 1), 8u);
    EXPECT_EQ(image_ref(2), 8u);
    EXPECT_EQ(file.bytes()[control_row_offset(2) + row::kModuleRowFlag + 1], 0x44);
    // Every reference is in the bytes handed over.
    ASSERT_TRUE(file.set_main_row_list_ref(0, 12));
    const Bytes taken = file.take();
    EXPECT_EQ(ConstControlRow(taken.data() + control_row_offset(0)).loop_list_ref(), 12u);
    EXPECT_EQ(ConstControlRow(taken.data() + control_row_offset(2)).loop_list_ref(), 8u);
}

}  // namespace
}  // namespace tarvo
