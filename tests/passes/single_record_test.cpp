// The PassRecord pieces: row word coding, colour and carrier lists, the blank record and the two
// single-system file images.
#include <array>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records/pass_record.h"
#include "single_fixtures.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::list_of;

// The low nibble of the code is the lowest nibble of the word; the high nibble tells which other
// nibble was recognised. So 0x9003 gives 0xC3 through its top nibble, 0x8108 gives 0xF8 through
// the second, and 0x8042 gives 0xE2 through the third. Top nibbles C, D and E give class 0x80, but
// F gives 0x40, so the class is no plain test of bit 14.
TEST(SingleRecord, RowWordCodesClassAndCode) {
    struct Case {
        uint16_t word;
        uint8_t word_class, code;
    };
    const Case cases[] = {
        {0x8005, 0x40, 0x05},
        {0xC00A, 0x80, 0x0A},
        {0x9003, 0x40, 0xC3},
        {0xE101, 0x80, 0xD1},
        {0x8108, 0x40, 0xF8},
        {0x8848, 0x40, 0xB8},
        {0x8042, 0x40, 0xE2},
        {0x0000, 0x40, 0x00},
        // The high nibble wins over the low nibble, and the low nibble over the low byte.
        {0xD14F, 0x80, 0xCF},
        {0x8148, 0x40, 0xF8},
        {0xF000, 0x40, 0x00},
        {0xB0C7, 0x40, 0x07},
    };
    for (const Case &c : cases) {
        std::array<uint8_t, kControlRecordSize> bytes{};
        ControlRow(bytes.data()).set_row_word(c.word);
        PassRecord rec;
        put_row_word(ConstControlRow(bytes.data()), rec);
        EXPECT_EQ(rec[pass_record::kRowWordClass], c.word_class) << std::hex << c.word;
        EXPECT_EQ(rec[pass_record::kRowWordCode], c.code) << std::hex << c.word;
    }
}

// Bit c of the mask puts the number c into the list, so 0x8006 gives 1, 2, 15. Bit 0 stands for no
// colour: writing 0x0001 over that list has to leave it empty, which also shows that old entries
// are cleared.
TEST(SingleRecord, ColourListsTakeBitsOneToFifteen) {
    PassRecord rec;
    put_colour_list(rec.colours(pass_record::kColoursABed1), 0x8006);
    EXPECT_THAT(list_of(rec.colours(pass_record::kColoursABed1)), ElementsAre(1, 2, 15));
    EXPECT_EQ(rec[pass_record::kColoursABed1 + 3], 0);

    put_colour_list(rec.colours(pass_record::kColoursABed1), 0x0001);
    EXPECT_THAT(list_of(rec.colours(pass_record::kColoursABed1)), IsEmpty());

    // All fifteen colours fill the list exactly; bits above 15 never reach it.
    put_colour_list(rec.colours(pass_record::kColoursBBed1), 0x3FFFF);
    for (size_t i = 0; i < kColourListSize; ++i)
        EXPECT_EQ(rec[pass_record::kColoursBBed1 + i], i + 1);
    EXPECT_EQ(rec[pass_record::kColoursBBed1Copy], 0) << "the list never runs into its copy";
}

TEST(SingleRecord, CarrierListsAreAscendingCarrierNumbers) {
    PassRecord rec;
    put_carrier_list(rec.carrier_list(), carrier_bit(7) | carrier_bit(1) | carrier_bit(3));
    EXPECT_THAT(list_of(rec.carrier_list()), ElementsAre(1, 3, 7));
    put_carrier_list(rec.carrier_list(), 0xFF);
    EXPECT_THAT(list_of(rec.carrier_list()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(rec[pass_record::kCarrierListCopy], 0);
}

// Every mask, written over a list of leftovers and into a zeroed list, against the lists made
// one bit at a time.
TEST(SingleRecord, ListsOfEveryMaskMatchTheBitByBitLists) {
    // Starting from 0xEE shows that put_colour_list also writes the zeros behind the last number;
    // the other writer gets a list that is zero already. The assertions stop at the first wrong
    // mask instead of reporting thousands.
    for (uint32_t mask = 0; mask <= 0xFFFF; ++mask) {
        std::array<uint8_t, kColourListSize> expected{};
        size_t n = 0;
        for (int c = 1; c <= 15; ++c)
            if (mask & (1u << c))
                expected[n++] = static_cast<uint8_t>(c);
        std::array<uint8_t, kColourListSize> over, zeroed{};
        over.fill(0xEE);
        put_colour_list(over, mask);
        put_colours_into_zeroed(zeroed, mask);
        ASSERT_EQ(over, expected) << std::hex << mask;
        ASSERT_EQ(zeroed, expected) << std::hex << mask;
    }
    // The counter is wider than the mask: a uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (unsigned mask = 0; mask <= 0xFF; ++mask) {
        std::array<uint8_t, kCarrierListSize> expected{};
        size_t n = 0;
        for (int c = 1; c <= 8; ++c)
            if (mask & carrier_bit(c))
                expected[n++] = static_cast<uint8_t>(c);
        std::array<uint8_t, kCarrierListSize> over, zeroed{};
        over.fill(0xEE);
        put_carrier_list(over, static_cast<uint8_t>(mask));
        put_carriers_into_zeroed(zeroed, static_cast<uint8_t>(mask));
        ASSERT_EQ(over, expected) << std::hex << mask;
        ASSERT_EQ(zeroed, expected) << std::hex << mask;
    }
}

// Offsets are written as plain numbers, so a field that moves in the record layout fails here.
// Every byte not named has to be zero.
TEST(SingleRecord, BlankRecordSetsOnlyItsSettings) {
    PassRecord rec;
    make_blank_record(rec);
    for (size_t i = 0; i < kPassRecordSize; ++i) {
        uint8_t expected = 0;
        if (i >= 156 && i <= 160)
            expected = 0x20;
        if (i == 161 || i == 168 || i == 169 || i == 171 || i == 174)
            expected = 1;
        if (i == 167)
            expected = 0x20;
        EXPECT_EQ(rec[i], expected) << "byte " << i;
    }
}

TEST(SingleRecord, CopiesRepeatEveryDoubledField) {
    PassRecord rec;
    // A record has 182 bytes, so each byte can hold its own offset, and a copied byte then tells
    // where it came from: byte 103 has to read 87 afterwards.
    for (size_t i = 0; i < kPassRecordSize; ++i)
        rec[i] = static_cast<uint8_t>(i);
    make_record_copies(rec);
    const struct {
        size_t from, to, len;
    } copies[] = {{0, 4, 2},    {8, 24, 1},    {9, 25, 15},    {40, 55, 15}, {70, 78, 8},
                  {86, 102, 1}, {87, 103, 15}, {118, 133, 15}, {148, 152, 2}};
    for (const auto &c : copies)
        for (size_t i = 0; i < c.len; ++i)
            EXPECT_EQ(rec[c.to + i], c.from + i) << c.to + i;
    // Byte 150 lies between the pair at 148 and its copy at 152; a copy placed directly behind its
    // source, as for most other fields, would overwrite it.
    EXPECT_EQ(rec[150], 150) << "bytes outside the copies stay";
}

// The two head bytes come first, then the record count as a little-endian word, then the records
// without gaps. In the image of three, the second record starts at 4 + 182 = 186 and its action
// byte, at offset 8 in the record, is byte 194 with value 2. Without records the four leading
// bytes remain.
TEST(SingleRecord, ControlImageHoldsCountAndRecords) {
    for (size_t n : {0u, 1u, 3u}) {
        std::vector<PassRecord> records(n);
        for (size_t i = 0; i < n; ++i)
            records[i][pass_record::kActionBed1] = static_cast<uint8_t>(i + 1);
        const uint8_t head[] = {0xAB, 0xCD};
        Bytes image = single_control_image(head, records);
        ASSERT_EQ(image.size(), 4 + 182 * n);
        EXPECT_EQ(image[0], 0xAB);
        EXPECT_EQ(image[1], 0xCD);
        EXPECT_EQ(u16le(image.data() + 2), n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(image[4 + 182 * i + 8], i + 1);
    }
}

// Pixels take one byte each here, so 4 by 3 gives 4 + 12 = 16 bytes, unlike the two-system pattern
// file, which packs two pixels into a byte.
TEST(SingleRecord, PatternImageHasNoHeaderBeyondWidthAndHeight) {
    std::vector<uint8_t> pixels(12);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    Bytes image = single_pattern_image(4, 3, pixels);
    ASSERT_EQ(image.size(), 16u);
    EXPECT_THAT(Bytes(image.begin(), image.begin() + 4), ElementsAre(4, 0, 3, 0));
    EXPECT_EQ(Bytes(image.begin() + 4, image.end()), pixels);
}

}  // namespace
}  // namespace tarvo
