/*
 * Checks the trim that drops empty byte columns, two pixels wide, from the left of a pattern and
 * lowers the width to match. The first two tests run it on images in memory and compare them
 * whole, so header and trailing bytes are covered too. The other two go through files, and the
 * last runs the carrier entry pass first, because the marks it leaves in the used line table
 * decide which pattern rows the trim looks at.
 */
#include "passes/pattern_trim_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_image.h"
#include "files/file_io.h"
#include "passes/carrier_entry_pass.h"
#include "records/pattern_file.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

// A pattern file: the header with width and height, reserved bytes 4 to 15 set to show they
// are not touched, then the given bytes.
Bytes pattern(int16_t width, int16_t height, const Bytes &pixels) {
    Bytes b(kPatternHeaderSize, 0);
    // A negative size is stored as its two's complement word, -8 as 0xFFF8, so the trim has to
    // read it back as signed.
    set_pattern_width(b.data(), static_cast<uint16_t>(width));
    set_pattern_height(b.data(), static_cast<uint16_t>(height));
    for (size_t i = 4; i < kPatternHeaderSize; ++i)
        b[i] = static_cast<uint8_t>(0xC0 + i);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Entry y stands for pattern line y + 1. Setting present makes even an empty list differ from a
// default table: with the default every row counts, with an empty list none does.
UsedLineTable table(std::vector<uint8_t> marks) {
    UsedLineTable t;
    t.present = true;
    t.used = std::move(marks);
    return t;
}

// Two pixel rows of 4 bytes, then two bytes after the pixel rows.
const Bytes kRows = {0x00, 0x00, 0x12, 0x34, 0x00, 0x05, 0x00, 0x00, 0xEE, 0xEF};

TEST(PatternTrim, DropsLeadingEmptyByteColumns) {
    struct Case {
        const char *name;
        UsedLineTable used;
        Bytes in, out;
    } cases[] = {
        {"every row counts: column 1 decides",
         {},
         pattern(8, 2, kRows),
         pattern(6, 2, {0x00, 0x12, 0x34, 0x05, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEF})},
        {"only pattern line 1 counts: column 2 decides", table({1}), pattern(8, 2, kRows),
         pattern(4, 2, {0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0xEE, 0xEF})},
        {"an unmarked row does not count, a marked one further down does", table({0, 1, 0}),
         pattern(8, 2, kRows),
         pattern(6, 2, {0x00, 0x12, 0x34, 0x05, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEF})},
        {"odd width: whole bytes only",
         {},
         pattern(9, 2, {0, 0, 0x70, 0x01, 0, 0, 0, 0x02}),
         pattern(5, 2, {0x70, 0x01, 0, 0x02, 0, 0, 0, 0x02})},
    };
    for (auto &k : cases) {
        Bytes image = k.in;
        EXPECT_EQ(trim_pattern_image(k.used, image), StageStatus::kOk) << k.name;
        EXPECT_EQ(image, k.out) << k.name;
    }
}

// The input comes back byte for byte whatever the status. An all-zero pattern stays whole, as no
// pixel says where to stop. A size of zero or less is kEmpty even with pixel bytes present; too
// few bytes for the claimed rows is kDamaged, as for 8 by 2, which needs 8 bytes and has 6.
TEST(PatternTrim, NothingToTrimOrNothingToRead) {
    struct Case {
        const char *name;
        UsedLineTable used;
        Bytes in;
        StageStatus want;
    } cases[] = {
        {"first column has a pixel", {}, pattern(4, 2, {0, 0, 0x10, 0}), StageStatus::kOk},
        {"second pixel of the first pair", {}, pattern(4, 1, {0x01, 0x22}), StageStatus::kOk},
        {"all rows zero", {}, pattern(4, 2, {0, 0, 0, 0}), StageStatus::kOk},
        {"all counting rows zero", table({1, 0}), pattern(4, 2, {0, 0, 0, 1}), StageStatus::kOk},
        {"a table that marks no row", table({0, 0}), pattern(8, 2, kRows), StageStatus::kOk},
        {"an empty table", table({}), pattern(8, 2, kRows), StageStatus::kOk},
        {"width 1: no whole byte", {}, pattern(1, 2, {0, 0}), StageStatus::kOk},
        {"width 0", {}, pattern(0, 2, kRows), StageStatus::kEmpty},
        {"negative width", {}, pattern(-8, 2, kRows), StageStatus::kEmpty},
        {"height 0", {}, pattern(8, 0, kRows), StageStatus::kEmpty},
        {"negative height", {}, pattern(8, -2, kRows), StageStatus::kEmpty},
        {"no header", {}, Bytes{8, 0}, StageStatus::kEmpty},
        {"pixel bytes missing", {}, pattern(6, 2, {0x00, 0x12, 0x34}), StageStatus::kDamaged},
        {"a partial last row", {}, pattern(8, 2, {0, 0, 0, 0, 0, 0x07}), StageStatus::kDamaged},
        // A damaged header that claims a huge pattern must not make the pass write it out.
        {"huge header, no rows", {}, pattern(32766, 32767, {0, 1}), StageStatus::kDamaged},
    };
    for (auto &k : cases) {
        Bytes image = k.in;
        EXPECT_EQ(trim_pattern_image(k.used, image), k.want) << k.name;
        EXPECT_EQ(image, k.in) << k.name;
    }
}

TEST(PatternTrim, FileIsRewrittenInPlaceOrLeftAlone) {
    testing::TempDir dir;
    testing::ChainRecord c;
    c.working_path = dir.file("prog.000");
    const std::string dat = pattern_path(c.working_path);

    EXPECT_EQ(testing::run_on_files(c, pattern_trim_pass, c.caston.used_lines),
              StageStatus::kEmpty);  // an empty pattern image

    struct Kept {
        Bytes file;
        StageStatus result;
    } kept[] = {{pattern(0, 2, kRows), StageStatus::kEmpty},
                {pattern(4, 2, {0x10, 0, 0, 0}), StageStatus::kOk}};
    for (const auto &k : kept) {
        testing::write_bytes(dat, k.file);
        EXPECT_EQ(testing::run_on_files(c, pattern_trim_pass, c.caston.used_lines), k.result);
        EXPECT_EQ(c.pattern_image, k.file);
    }

    testing::write_bytes(dat, pattern(8, 2, kRows));
    EXPECT_EQ(testing::run_on_files(c, pattern_trim_pass, c.caston.used_lines), StageStatus::kOk);
    EXPECT_EQ(testing::read_bytes(dat),
              pattern(6, 2, {0x00, 0x12, 0x34, 0x05, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEF}));
}

// The lines that the kept control rows read decide the trim: a pair of empty rows is dropped,
// so the pattern line only it names no longer keeps its columns.
TEST(PatternTrim, UsesTheLinesMarkedByTheCarrierEntryPass) {
    testing::TempDir dir;
    testing::ChainRecord c;
    c.working_path = dir.file("prog.000");
    c.caston.used_lines = table({0, 0, 0});

    testing::ControlImage con(4);
    testing::make_busy(con.row(0));
    con.row(0).set_pattern_line(0, 2);
    con.row(1).set_pattern_line(0, 1);  // rows 1 and 2 are empty and go
    testing::make_busy(con.row(3));
    con.row(3).set_pattern_line(3, 3);
    testing::write_bytes(control_path(c.working_path), con.bytes);
    // Line 1 has a pixel in column 0, lines 2 and 3 only from column 1 on.
    testing::write_bytes(pattern_path(c.working_path),
                         pattern(6, 3, {0x30, 0, 0, 0, 0, 0x05, 0, 0x40, 0}));

    ASSERT_EQ(testing::run_on_files(c, carrier_entry_pass, c.caston.used_lines, nullptr),
              StageStatus::kOk);
    EXPECT_EQ(c.caston.used_lines.used, (std::vector<uint8_t>{0, 1, 1}));
    ASSERT_EQ(testing::run_on_files(c, pattern_trim_pass, c.caston.used_lines), StageStatus::kOk);
    // Column 0 goes from all three rows, the 0x30 with it. The last three bytes, 00 40 00, are the
    // old third row.
    EXPECT_EQ(testing::read_bytes(pattern_path(c.working_path)),
              pattern(4, 3, {0, 0, 0, 0x05, 0x40, 0, 0, 0x40, 0}));
}

}  // namespace
}  // namespace tarvo
