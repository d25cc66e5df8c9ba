// The colour split of slot rows: group numbering by parts, group marks, remapped lists, slot
// code and slot carriers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "passes/colour_split.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Bits of the colours in a remapped mask, as a list.
std::vector<int> colours(uint32_t mask) {
    std::vector<int> out;
    for (int c = 1; c <= 15; ++c)
        if (mask & (1u << c))
            out.push_back(c);
    return out;
}

// Colour 1 selected by both A selections, colour 2 by B of bed 0, colour 3 by B of bed 1; the
// third 15 at position 5 divides the row.
const std::vector<uint8_t> kRow = {1, 2, 15, 3, 15, 15, 1, 2};
const SlotSelections kSel{0x0002, 0x0004, 0x0002, 0x0008};

TEST(SingleColourSplit, EvenRecordNumbersTheRightPartFirst) {
    ColourSplit s = split_colours(kRow, kSel, /*odd_record=*/false);
    EXPECT_THAT(s.pixels, ElementsAre(3, 5, 0, 4, 0, 0, 1, 2));
    EXPECT_THAT(s.first, ElementsAre(1, 0, 0, 0, 0, 0, 0, 2));
    EXPECT_THAT(s.second, ElementsAre(3, 0, 0, 0, 0, 4, 0, 5));
    EXPECT_EQ(s.group_marks, 0x2400);
    EXPECT_THAT(colours(s.list_b_bed1), ElementsAre(4));
    EXPECT_THAT(colours(s.list_b_bed0), ElementsAre(2, 5));
    EXPECT_THAT(colours(s.list_a_bed0), ElementsAre(1, 3));
}

TEST(SingleColourSplit, OddRecordNumbersTheLeftPartFirst) {
    ColourSplit s = split_colours(kRow, kSel, /*odd_record=*/true);
    EXPECT_THAT(s.pixels, ElementsAre(1, 3, 0, 2, 0, 0, 4, 5));
    EXPECT_EQ(s.group_marks, 0x1400);
    EXPECT_THAT(colours(s.list_b_bed1), ElementsAre(2));
    EXPECT_THAT(colours(s.list_b_bed0), ElementsAre(3, 5));
    EXPECT_THAT(colours(s.list_a_bed0), ElementsAre(1, 4));
}

TEST(SingleColourSplit, RowWithoutMarkerIsOneRightPart) {
    // Only two 15s: the whole row is the right part, the left part is empty.
    const std::vector<uint8_t> row = {1, 15, 2, 3, 15, 1};
    ColourSplit even = split_colours(row, kSel, false);
    EXPECT_THAT(even.pixels, ElementsAre(1, 0, 3, 2, 0, 1));
    EXPECT_EQ(even.group_marks, 0x8000 >> 3) << "both marks fall on the same bit";
    ColourSplit odd = split_colours(row, kSel, true);
    EXPECT_EQ(odd.pixels, even.pixels);
    EXPECT_EQ(odd.group_marks, 0) << "no group was numbered in the first, empty part";
    EXPECT_THAT(odd.first, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(SingleColourSplit, ClaimOrderAndUnselectedPixels) {
    // Colour 1 in sa0 and sa1 goes to combination 0 only; colour 4 lies in sa1 alone
    // (combination 4) and so in the row but in no list; colour 5 is selected by nothing.
    const SlotSelections sel{0x0002, 0x0000, 0x0012, 0x0000};
    const std::vector<uint8_t> row = {5, 1, 4, 0, 15, 1};
    ColourSplit s = split_colours(row, sel, false);
    EXPECT_THAT(s.pixels, ElementsAre(0, 1, 2, 0, 0, 1));
    EXPECT_THAT(s.first, ElementsAre(1, 0, 0, 0, 2, 0, 0, 0));
    EXPECT_THAT(colours(s.list_a_bed0), ElementsAre(1));
    EXPECT_EQ(s.list_b_bed0 | s.list_b_bed1, 0u);
}

TEST(SingleColourSplit, RemappedListsPickTheirCombination) {
    // Each colour of a selection reaches its list through the first combination that holds
    // it: colour 1 (sb1 and sb0) through 2, colour 2 (sb1 and sa0) through 3, colour 3 (sb1
    // alone) through 5.
    const SlotSelections sel{0x0004, 0x0002, 0x0000, 0x000E};
    const std::vector<uint8_t> row = {1, 2, 3};
    ColourSplit s = split_colours(row, sel, false);
    EXPECT_EQ(s.first[2], 1);
    EXPECT_EQ(s.first[3], 2);
    EXPECT_EQ(s.first[5], 3);
    EXPECT_THAT(colours(s.list_b_bed1), ElementsAre(1, 2, 3));
    EXPECT_THAT(colours(s.list_b_bed0), ElementsAre(1)) << "colour 1 of sb0 through combination 2";
    EXPECT_THAT(colours(s.list_a_bed0), ElementsAre(2)) << "colour 2 of sa0 through combination 3";
}

TEST(SingleColourSplit, SlotCodeCountsCarriersPerSlotByte) {
    struct Case {
        uint8_t byte5, byte9, code;
    };
    const Case cases[] = {
        {0x03, 0x00, 0xC0}, {0x21, 0x04, 0x40}, {0x00, 0x10, 0xA0}, {0x56, 0x70, 0x50}};
    for (const Case &c : cases)
        EXPECT_EQ(slot_code(c.byte5, c.byte9), c.code);
}

TEST(SingleColourSplit, SlotCarriersFollowRecordParity) {
    // Byte 5 holds two carriers, byte 9 one; the halves go into the list as they stand.
    EXPECT_THAT(slot_carriers(0x32, 0x05, true), ElementsAreArray({2, 3, 5, 0}));
    EXPECT_THAT(slot_carriers(0x32, 0x05, false), ElementsAreArray({5, 2, 3, 0}));
    EXPECT_THAT(slot_carriers(0x00, 0x40, false), ElementsAreArray({4, 0, 0, 0}))
        << "halves of 0 add nothing";
}

}  // namespace
}  // namespace tarvo
