// The default cast-on pass: the stitch line appended to the pattern and rows 1 and 2 pointed
// at it.
#include "caston/cast_on_default.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "files/file_io.h"
#include "records/control_record.h"
#include "records/pattern_file.h"
#include "support/output_readers.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::TempDir;

// The pixel count is not checked against width and height, so the damaged cases below can ask for
// more rows than they supply. Header bytes other than width and height stay zero.
Bytes pattern_image(uint16_t width, uint16_t height, const Bytes &pixels) {
    Bytes image(kPatternHeaderSize + pixels.size(), 0);
    set_pattern_width(image.data(), width);
    set_pattern_height(image.data(), height);
    std::copy(pixels.begin(), pixels.end(), image.begin() + kPatternHeaderSize);
    return image;
}

// A control file image whose rows hold no zero byte, so that every change shows.
Bytes control_image(size_t rows, size_t trailing = 0) {
    // The offset of the row after the last one is also the size of header plus rows, so trailing
    // bytes form a partial record behind them.
    Bytes image(control_row_offset(rows) + trailing, 0);
    // Filling starts behind the header, which stays zero. The values run from 1 to 251, and
    // neighbouring bytes differ, so a shifted write would show as well as a zeroed one.
    for (size_t i = kControlHeaderSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(1 + (i * 37) % 251);
    return image;
}

TEST(AppendStitchLine, AddsTheStitchLineOfLine1AndKeepsTheRest) {
    Bytes pattern = pattern_image(6, 2, {0x12, 0x00, 0x30, 0x77, 0x77, 0x77});
    // Width and height take the first four header bytes. The other twelve get a pattern that would
    // reveal a pass that rebuilds the header instead of raising the height in place.
    for (size_t i = 4; i < kPatternHeaderSize; ++i)
        pattern[i] = 0xA5;  // reserved bytes
    Bytes expected = pattern;
    set_pattern_height(expected.data(), 3);
    expected.insert(expected.end(), {0x45, 0x00, 0x40});

    StitchLineResult r = append_stitch_line(pattern);
    EXPECT_EQ(r.status, StageStatus::kOk);
    // The returned line number is 1-based, so it equals the new height.
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(pattern, expected);
}

TEST(AppendStitchLine, PatternWithoutLinesOrPixelsGetsAnEmptyLine) {
    struct Case {
        const char *name;
        Bytes pattern, expected;
    } cases[] = {
        {"no lines", pattern_image(4, 0, {}), pattern_image(4, 1, {0x00, 0x00})},
        {"zero width", pattern_image(0, 2, {}), pattern_image(0, 3, {})},
    };
    // The loop variable is a mutable reference because append_stitch_line changes the image it is
    // given. With width 4 the new line is two zero bytes; with width 0 it adds no bytes and just
    // the height grows.
    for (Case &c : cases) {
        StitchLineResult r = append_stitch_line(c.pattern);
        EXPECT_EQ(r.status, StageStatus::kOk) << c.name;
        EXPECT_EQ(r.line, pattern_height(c.expected.data())) << c.name;
        EXPECT_EQ(c.pattern, c.expected) << c.name;
    }
}

// Width and height are read as signed 16-bit numbers, so 0xFFFE is -2 and 0x8000 is -32768. A 6 by
// 2 pattern needs 2 * 3 = 6 pixel bytes and gets 5. Zero width lets a height of 32767 pass the
// size check without pixels, so that the limit itself is what refuses it.
TEST(AppendStitchLine, RefusesDamagedOrFullPatternsAndLeavesThemAlone) {
    struct Case {
        const char *name;
        Bytes pattern;
        StageStatus status;
    } cases[] = {
        {"header cut short", Bytes(10, 0), StageStatus::kDamaged},
        {"negative width", pattern_image(0xFFFE, 1, {}), StageStatus::kDamaged},
        {"negative height", pattern_image(2, 0x8000, {}), StageStatus::kDamaged},
        {"pixel rows missing", pattern_image(6, 2, {1, 2, 3, 4, 5}), StageStatus::kDamaged},
        {"height already at its limit", pattern_image(0, 32767, {}), StageStatus::kPatternTooLarge},
    };
    for (Case &c : cases) {
        // The call works in place, so the copy has to be taken first.
        const Bytes before = c.pattern;
        EXPECT_EQ(append_stitch_line(c.pattern).status, c.status) << c.name;
        EXPECT_EQ(c.pattern, before) << c.name;
    }
}

TEST(PointCastOnRows, ChangesOnlyTheLinesAndLowSelectionBytesOfRows1And2) {
    // Two different non-zero bytes, so a swapped or half-written line number cannot pass.
    const uint16_t line = 0x0203;
    const Bytes before = control_image(3);
    Bytes control = before;
    point_cast_on_rows(control, line);

    // The two rows mirror each other: row 1 uses blocks 2 and 3, row 2 uses blocks 0 and 1, and
    // the other blocks lose their line. Low selection bytes 0x10 and 0x20 are bits 4 and 5, the
    // colours that the stitch line puts on odd and even pixels.
    struct Expect {
        size_t row;
        int block;
        uint16_t line;
        int select_low;  // -1: unchanged
    } expects[] = {
        {0, 0, 0, -1},      {0, 1, 0, -1},      {0, 2, line, 0x10}, {0, 3, line, 0x20},
        {1, 0, line, 0x20}, {1, 1, line, 0x10}, {1, 2, 0, -1},      {1, 3, 0, -1},
    };
    // Collects the offsets of the bytes that the table accounts for; the last loop then demands
    // that the rest of the image is unchanged.
    std::set<size_t> named;
    for (const Expect &e : expects) {
        ConstControlRow old_row(before.data() + control_row_offset(e.row));
        ConstControlRow row(control.data() + control_row_offset(e.row));
        EXPECT_EQ(row.pattern_line(e.block), e.line) << "row " << e.row + 1 << " block " << e.block;
        uint16_t select = old_row.select_b(e.block);
        // The high selection byte must survive: 0xABCD with a low byte of 0x10 becomes 0xAB10.
        if (e.select_low >= 0)
            select = static_cast<uint16_t>((select & 0xFF00) | e.select_low);
        EXPECT_EQ(row.select_b(e.block), select) << "row " << e.row + 1 << " block " << e.block;
        size_t block_start = control_row_offset(e.row) + block_offset(e.block);
        // The line number takes two bytes but the selection is named by its low byte alone, so its
        // high byte falls under the unchanged check below.
        named.insert({block_start + block::kPatternLine, block_start + block::kPatternLine + 1,
                      block_start + block::kSelectB});
    }
    // This covers the header and the whole third row too.
    for (size_t i = 0; i < control.size(); ++i) {
        if (!named.count(i)) {
            EXPECT_EQ(control[i], before[i]) << "byte " << i;
        }
    }
}

TEST(PointCastOnRows, RewritesOnlyTheRowsPresent) {
    struct Case {
        const char *name;
        size_t rows, trailing;
    } cases[] = {
        {"header only", 0, 0},
        {"one row", 1, 0},
        {"one row and a partial record", 1, 60},
    };
    for (const Case &c : cases) {
        const Bytes before = control_image(c.rows, c.trailing);
        Bytes control = before;
        point_cast_on_rows(control, 9);
        // Fatal, because the range comparison below walks both images by the same offsets.
        ASSERT_EQ(control.size(), before.size()) << c.name;
        // Without a row there is nothing behind the header to read, so the line is looked at just
        // in the cases that have one.
        if (c.rows == 1) {
            EXPECT_EQ(ConstControlRow(control.data() + control_row_offset(0)).pattern_line(2), 9)
                << c.name;
        }
        // Where nothing follows the last whole row this range is empty, and the size check carries
        // the case.
        const size_t untouched_from = control_row_offset(c.rows);
        EXPECT_TRUE(std::equal(control.begin() + untouched_from, control.end(),
                               before.begin() + untouched_from))
            << c.name;
    }
}

struct CastOnDefaultFiles : ::testing::Test, testing::ScratchConversion {
    CastOnDefaultFiles() : ScratchConversion("body.000") {}
};

TEST_F(CastOnDefaultFiles, GrowsThePatternByOneLineEachRunAndPointsRowsAtIt) {
    testing::write_bytes(dat(), pattern_image(6, 2, {0x12, 0x00, 0x30, 0x77, 0x77, 0x77}));
    testing::write_bytes(con(), control_image(4));

    ASSERT_EQ(testing::run_on_files(c, cast_on_default, nullptr), StageStatus::kOk);
    testing::PatternFile p = testing::read_pattern(dat());
    EXPECT_EQ(p.width(), 6);
    EXPECT_EQ(p.height(), 3);
    // A header of 16 bytes and three lines of three bytes.
    EXPECT_EQ(p.image.size(), 16u + 3 * 3);
    testing::ControlFile f = testing::read_control(con());
    ASSERT_EQ(f.rows(), 4u);
    // Block 3 of row 1 and block 0 of row 2 are among the blocks that receive the line, here
    // number 3.
    EXPECT_EQ(f.row(0).pattern_line(3), 3);
    EXPECT_EQ(f.row(1).pattern_line(0), 3);

    // A second run appends again: the height grows by exactly one.
    ASSERT_EQ(testing::run_on_files(c, cast_on_default, nullptr), StageStatus::kOk);
    p = testing::read_pattern(dat());
    EXPECT_EQ(p.height(), 4);
    // The second run replaces the line number left by the first, so the rows follow the newest
    // stitch line.
    EXPECT_EQ(testing::read_control(con()).row(1).pattern_line(1), 4);
    EXPECT_EQ(c.log, "");
}

TEST_F(CastOnDefaultFiles, FullPatternIsRefusedWithADiagnostic) {
    // Zero width keeps the file down to its header while the height is already at the limit.
    const Bytes pattern = pattern_image(0, 32767, {});
    const Bytes control = control_image(2);
    testing::write_bytes(dat(), pattern);
    testing::write_bytes(con(), control);
    EXPECT_EQ(testing::run_on_files(c, cast_on_default, nullptr), StageStatus::kPatternTooLarge);
    // The message gives the height that the extra line would have made, 32767 + 1, not the one in
    // the file.
    EXPECT_EQ(c.log, "error: pattern too large: width 0, height 32768 (at most 32767 each)\n");
    // A refused pattern leaves both images as they came.
    EXPECT_EQ(c.pattern_image, pattern);
    EXPECT_EQ(c.control_image, control);
}

TEST_F(CastOnDefaultFiles, DamagedPatternIsRefusedWithADiagnostic) {
    // Nine bytes are too few for the 16-byte header, so no dimensions can be trusted and the
    // message names the file instead.
    testing::write_bytes(dat(), Bytes(9, 0));
    testing::write_bytes(con(), control_image(2));
    EXPECT_EQ(testing::run_on_files(c, cast_on_default, nullptr), StageStatus::kDamaged);
    EXPECT_EQ(c.log, "error: pattern file " + dat() + " is damaged\n");
}

}  // namespace
}  // namespace tarvo
