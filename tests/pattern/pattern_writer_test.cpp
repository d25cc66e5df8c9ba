// The range pass and the pattern writer over in-memory sources.
#include "pattern/pattern_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/pattern_file.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::pattern_byte;
using testing::SourceBuilder;

// These six bytes open a pattern block; with another value in place of the last one, the block is
// not recognised.
const Bytes kSignature = {0x80, 0x00, 0x02, 0xE1, 0xFC, 0xE3};
// The marker comes ahead of each line's stitches, so a signature, a marker and an end marker make
// one empty line.
const Bytes kMarker = {0x03, 0x03};
// The end marker starts with the same two bytes as a line marker, and its third byte tells them
// apart.
const Bytes kEnd = {0x03, 0x03, 0x01};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes header(uint16_t width, uint16_t height) {
    Bytes h(kPatternHeaderSize, 0);
    set_pattern_width(h.data(), width);
    set_pattern_height(h.data(), height);
    return h;
}

// Measures first, since the builder needs the measured range. The checks are EXPECT because
// gtest's ASSERT macros can't be used in a function that returns a value; the early return keeps
// an empty range from being dereferenced.
Bytes image_of(const Bytes &source) {
    ByteSlice src(source.data(), source.size());
    auto range = measure_pattern(src);
    EXPECT_TRUE(range.has_value());
    if (!range)
        return {};
    auto image = build_pattern_image(src, *range);
    EXPECT_TRUE(image.has_value());
    return image ? *image : Bytes{};
}

// The upper code takes bits 7, 6 and 5 as 1, 2 and 4, and the lower code takes bits 4, 3 and 2
// likewise: 0xA8 has bits 7, 5 and 3 set, which gives 5 and 2. Bit 1 makes the upper code 15
// whatever its other bits say, and bit 0 does so for the lower, as 0x1D shows.
TEST(PixelCodes, EachFieldIsReadWithItsBitOrderReversed) {
    struct Case {
        uint8_t byte;
        int upper, lower;
    } cases[] = {
        {0x00, 0, 0},  {0xE0, 7, 0},  {0x80, 1, 0},  {0x40, 2, 0},   {0x20, 4, 0},   {0x10, 0, 1},
        {0x08, 0, 2},  {0x04, 0, 4},  {0x1C, 0, 7},  {0xA8, 5, 2},   {0x02, 15, 0},  {0xE2, 15, 0},
        {0x01, 0, 15}, {0x1D, 0, 15}, {0x12, 15, 1}, {0xE3, 15, 15}, {0x03, 15, 15},
    };
    for (const Case &c : cases) {
        PixelCodes p = pixel_codes(c.byte);
        // The cast is needed because a stream prints a uint8_t as a character.
        EXPECT_EQ(p.upper, c.upper) << "byte " << std::hex << int(c.byte);
        EXPECT_EQ(p.lower, c.lower) << "byte " << std::hex << int(c.byte);
    }
}

TEST(PixelCodes, AgreeWithTheSourceBuilderForEveryCodePair) {
    // Three bits reach 0 to 7 and the override bit gives 15, so codes 8 to 14 cannot occur.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 15};
    for (int upper : codes) {
        for (int lower : codes) {
            PixelCodes p = pixel_codes(pattern_byte(upper, lower));
            EXPECT_EQ(p.upper, upper);
            EXPECT_EQ(p.lower, lower);
        }
    }
}

// Lines of 2, 5 and 3 stitches measure 5 wide and 6 high. Where a case holds bytes to be ignored,
// they would change the result if read: the block with the spoiled signature has a line of seven
// stitches, but the answer is the 3 by 4 of the block after it.
TEST(MeasurePattern, WidthIsTheLongestLineAndHeightTwoRowsPerLine) {
    const Bytes ten(10, 0x20), nine(9, 0x20);
    struct Case {
        const char *name;
        Bytes source;
        size_t width, height;
    } cases[] = {
        {"three lines of ten", SourceBuilder().junk(20).pattern({ten, ten, ten}).bytes(), 10, 6},
        {"three lines of nine", SourceBuilder().pattern({nine, nine, nine}).bytes(), 9, 6},
        {"no pattern block", SourceBuilder().junk(40).bytes(), 0, 0},
        {"only line empty", cat({kSignature, kMarker, kEnd}), 0, 2},
        {"signature without E3 is no block",
         cat({{0x80, 0x00, 0x02, 0xE1, 0xFC, 0x00},
              kMarker,
              Bytes(7, 0x20),
              kEnd,
              SourceBuilder().pattern({{0x20, 0x20, 0x20}, {0x20, 0x20, 0x20}}).bytes()}),
         3, 4},
        {"bytes before the first marker ignored",
         cat({kSignature, {0x11, 0x22, 0x80, 0x44}, kMarker, Bytes(4, 0x20), kEnd}), 4, 2},
        {"end marker ends the block even when lines follow",
         cat({kSignature, kMarker, {0x20, 0x20}, kEnd, kMarker, Bytes(8, 0x20), kEnd}), 2, 2},
        {"second block ignored",
         cat({SourceBuilder().pattern({{0x20, 0x20}, {0x20, 0x20}}).bytes(),
              SourceBuilder().pattern({ten, ten, ten}).bytes()}),
         2, 4},
        {"lines of different lengths",
         SourceBuilder().pattern({Bytes(2, 0x20), Bytes(5, 0x20), Bytes(3, 0x20)}).bytes(), 5, 6},
        {"block without end marker runs to the end of the source",
         cat({kSignature, kMarker, Bytes(3, 0x20), kMarker, Bytes(4, 0x20)}), 4, 4},
        {"signature cut off by the end of the source", cat({Bytes(5, 0x11), {0x80, 0x00, 0x02}}), 0,
         0},
    };
    for (const Case &c : cases) {
        auto range = measure_pattern(ByteSlice(c.source.data(), c.source.size()));
        // Stops here on a missing range, since the lines below dereference it.
        ASSERT_TRUE(range.has_value()) << c.name;
        EXPECT_EQ(range->width, c.width) << c.name;
        EXPECT_EQ(range->height, c.height) << c.name;
    }
}

// A source without a pattern block still measures, as 0 by 0; an empty source is the one that
// gives no range.
TEST(MeasurePattern, FailsOnlyWithoutAnySource) {
    EXPECT_FALSE(measure_pattern(ByteSlice()).has_value());
    const Bytes one = {0x80};
    EXPECT_TRUE(measure_pattern(ByteSlice(one.data(), one.size())).has_value());
}

TEST(BuildPatternImage, OddWidthPadsEveryRowAndKeepsUpperRowFirst) {
    // Two lines of three stitches: width 4, four rows of two bytes, pixel 3 of every row 0.
    Bytes source = SourceBuilder()
                       .junk(12)
                       .pattern({{pattern_byte(7, 1), pattern_byte(2, 15), pattern_byte(15, 4)},
                                 {pattern_byte(0, 0), pattern_byte(4, 2), pattern_byte(1, 0)}})
                       .bytes();
    // The first pixel of a pair goes into the high digit. The first line's upper codes 7, 2 and 15
    // plus the padding make 0x72 0xF0, and its lower codes 1, 15 and 4 make 0x1F 0x40.
    Bytes expected = cat({header(4, 4), {0x72, 0xF0}, {0x1F, 0x40}, {0x04, 0x10}, {0x02, 0x00}});
    EXPECT_EQ(image_of(source), expected);
}

TEST(BuildPatternImage, FirstTwoBytesE0And80) {
    // 0xE0 decodes to 7 over 0 and 0x80 to 1 over 0, so the upper row packs to 0x71 and the lower
    // row to 0x00.
    Bytes source = cat({kSignature, kMarker, {0xE0, 0x80}, kEnd});
    EXPECT_EQ(image_of(source), cat({header(2, 2), {0x71}, {0x00}}));
}

TEST(BuildPatternImage, ThreeLinesInSourceOrder) {
    Bytes source = SourceBuilder()
                       .pattern({Bytes(4, pattern_byte(1, 2)), Bytes(4, pattern_byte(3, 4)),
                                 Bytes(4, pattern_byte(5, 6))})
                       .bytes();
    // Each line gives its upper row and then its lower row before the next line begins, so the
    // digits rise from 1 to 6 down the image.
    Bytes expected = cat({header(4, 6),
                          {0x11, 0x11},
                          {0x22, 0x22},
                          {0x33, 0x33},
                          {0x44, 0x44},
                          {0x55, 0x55},
                          {0x66, 0x66}});
    EXPECT_EQ(image_of(source), expected);
}

TEST(BuildPatternImage, ShortLineLeavesItsMissingStitchesEmptyAndLaterLinesInPlace) {
    // The middle line holds one stitch of three: its other pixels stay 0, and the marker that
    // follows it is never read as stitches.
    Bytes source =
        SourceBuilder()
            .pattern(
                {Bytes(3, pattern_byte(7, 7)), {pattern_byte(2, 1)}, Bytes(3, pattern_byte(4, 5))})
            .bytes();
    // A marker byte 0x03 would decode to 15 over 15, so reading past the short line would leave F
    // digits in the third and fourth rows.
    Bytes expected = cat({header(4, 6),
                          {0x77, 0x70},
                          {0x77, 0x70},
                          {0x20, 0x00},
                          {0x10, 0x00},
                          {0x44, 0x40},
                          {0x55, 0x50}});
    EXPECT_EQ(image_of(source), expected);
}

TEST(BuildPatternImage, BlockWithoutEndMarkerEndsAtTheEndOfTheSource) {
    // The second line holds one stitch of two, 0x20, which is 4 over 0; its missing stitch leaves
    // the low digit 0.
    Bytes source = cat({kSignature, kMarker, {0xE0, 0x80}, kMarker, {0x20}});
    EXPECT_EQ(image_of(source), cat({header(2, 4), {0x71}, {0x00}, {0x40}, {0x00}}));
}

TEST(BuildPatternImage, EmptyLineOrNoBlockGiveTheHeaderAlone) {
    // One empty line still counts two rows, but at width 0 they take no pixel bytes.
    EXPECT_EQ(image_of(cat({kSignature, kMarker, kEnd})), header(0, 2));
    EXPECT_EQ(image_of(SourceBuilder().junk(30).bytes()), header(0, 0));
}

// Both sizes must stay within 32767. A line of 32766 stitches fits, while 32767 rounds up to
// 32768; 16383 lines make 32766 rows, and 16384 make 32768.
TEST(BuildPatternImage, RefusesWidthOrHeightBeyondSigned16Bits) {
    struct Case {
        const char *name;
        size_t line_bytes, lines;
        bool fits;
    } cases[] = {
        {"widest line that fits", 32766, 1, true},
        {"odd width rounds up past the limit", 32767, 1, false},
        {"most lines that fit", 1, 16383, true},
        {"one line more", 1, 16384, false},
    };
    for (const Case &c : cases) {
        Bytes source =
            SourceBuilder().pattern(std::vector<Bytes>(c.lines, Bytes(c.line_bytes, 0x20))).bytes();
        ByteSlice src(source.data(), source.size());
        auto range = measure_pattern(src);
        // Measuring sets no limit of its own. The range check and the builder must then agree on
        // whether the size fits.
        ASSERT_TRUE(range.has_value()) << c.name;
        EXPECT_EQ(pattern_range_fits(*range), c.fits) << c.name;
        EXPECT_EQ(build_pattern_image(src, *range).has_value(), c.fits) << c.name;
    }
}

}  // namespace
}  // namespace tarvo
