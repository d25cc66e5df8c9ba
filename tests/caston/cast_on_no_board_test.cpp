// The no-board cast-on pass: colour 15 added to the bed 0 selection of systems with carriers.
#include "caston/cast_on_no_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "files/file_io.h"
#include "records/control_record.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::TempDir;

// Bit 15 of select_b is bit 7 of its high byte: row byte 4 for system 1 bed 0, byte 24 for
// system 2 bed 0.
constexpr size_t kSys1Bed0SelectHigh = 4;
// System 2 bed 0 is two blocks after system 1 bed 0, hence 20 bytes further on. The literal
// offsets let a test build its expected bytes without going through the row setters.
constexpr size_t kSys2Bed0SelectHigh = 24;

Bytes filled_rows(size_t rows, size_t trailing = 0) {
    Bytes image(control_row_offset(rows) + trailing, 0);
    // The header stays zero, which matters because the pass writes it as zeros. With bit 7 clear
    // in the filler, no selection starts out with colour 15, so a bit that appears was set by the
    // pass.
    for (size_t i = kControlHeaderSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>((i * 29) % 256 & 0x7F);  // bit 7 clear everywhere
    return image;
}

// One row's carrier bytes for the three systems, and whether the bed 0 selection of systems 1 and
// 2 must gain colour 15.
struct RowCase {
    const char *name;
    uint8_t sys1, sys2, sys3;
    bool colour15_sys1, colour15_sys2;
};
// The order matters: rows_of_cases() builds row i from entry i, and the expectations are looked up
// by the same index. Different bit patterns show that a non-zero carrier byte is enough, whichever
// carrier it names.
const RowCase kRows[] = {
    {"no carriers (system 3 does not count)", 0x00, 0x00, 0xFF, false, false},
    {"system 1 only", 0x80, 0x00, 0x00, true, false},
    {"system 2 only", 0x00, 0x01, 0x00, false, true},
    {"both systems", 0x24, 0x42, 0x00, true, true},
};

Bytes rows_of_cases() {
    Bytes image = filled_rows(std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        // The row is a view into the image, so the setters write straight into it. They must
        // replace the filler, which would otherwise count as carriers.
        ControlRow row(image.data() + control_row_offset(i));
        row.set_carriers(1, kRows[i].sys1);
        row.set_carriers(2, kRows[i].sys2);
        row.set_carriers(3, kRows[i].sys3);
    }
    return image;
}

TEST(WidenNoBoardSelections, SetsColour15OnlyWhereTheSystemHasCarriers) {
    const Bytes before = rows_of_cases();
    Bytes control = before;
    // The result counts the whole rows looked at, not those changed: the row without carriers is
    // included.
    EXPECT_EQ(widen_no_board_selections(control), std::size(kRows));

    Bytes expected = before;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        uint8_t *row = expected.data() + control_row_offset(i);
        if (kRows[i].colour15_sys1)
            row[kSys1Bed0SelectHigh] |= 0x80;
        if (kRows[i].colour15_sys2)
            row[kSys2Bed0SelectHigh] |= 0x80;
    }
    // Comparing whole images also proves that bed 1, the carriers and the header stay as they
    // were.
    EXPECT_EQ(control, expected);
}

TEST(WidenNoBoardSelections, ColourAlreadySelectedStaysAndBed1IsNeverChanged) {
    Bytes control = filled_rows(1);
    // The view stays valid through the call, since the pass keeps the size, and so reads the
    // changed bytes afterwards.
    ControlRow row(control.data() + control_row_offset(0));
    row.set_carriers(1, 0x10);
    row.set_carriers(2, 0x10);
    // Bit 15 is already set here, so 0x8123 must come back unchanged; adding the colour instead of
    // combining the bits would overflow it. Both systems have carriers, so their bed 1 selections
    // would gain the bit if beds were not told apart.
    row.set_select_b(block_of(1, 0), 0x8123);
    row.set_select_b(block_of(1, 1), 0x0001);
    row.set_select_b(block_of(2, 1), 0x0002);
    widen_no_board_selections(control);
    EXPECT_EQ(row.select_b(block_of(1, 0)), 0x8123);
    EXPECT_EQ(row.select_b(block_of(1, 1)), 0x0001);
    EXPECT_EQ(row.select_b(block_of(2, 1)), 0x0002);
}

TEST(WidenNoBoardSelections, PartialRecordAndHeaderAreWrittenBackAsTheyWere) {
    struct Case {
        const char *name;
        Bytes image;
        size_t rows;
    } cases[] = {
        {"header only", Bytes(kControlHeaderSize, 0), 0},
        {"two rows and a partial record", filled_rows(2, 100), 2},
        {"partial record alone", filled_rows(0, 127), 0},
    };
    for (Case &c : cases) {
        // A trailing record with carriers of both systems still gets no colour 15.
        if (c.image.size() % kControlRecordSize != 0) {
            // The header is itself a whole number of records long, so a remainder in the size
            // means that a partial record is present.
            c.image.back() = 0;
            c.image[control_row_offset(c.rows) + row::kCarriersSys1] = 0xFF;
            c.image[control_row_offset(c.rows) + row::kCarriersSys2] = 0xFF;
        }
        // Taken after the edits above, so that they are part of what must stay.
        const Bytes before = c.image;
        EXPECT_EQ(widen_no_board_selections(c.image), c.rows) << c.name;
        ASSERT_EQ(c.image.size(), before.size()) << c.name;
        const size_t tail = control_row_offset(c.rows);
        EXPECT_TRUE(std::equal(c.image.begin() + tail, c.image.end(), before.begin() + tail))
            << c.name;
    }
}

TEST(WidenNoBoardSelections, HeaderIsWrittenAsZeros) {
    // A header that is not zero does not survive, which is why the other images here start from a
    // zero header.
    Bytes control = Bytes(kControlHeaderSize, 0x5A);
    widen_no_board_selections(control);
    EXPECT_EQ(control, Bytes(kControlHeaderSize, 0));
}

// Supplies the scratch conversion and its file paths, so that the pass can be run on files rather
// than on a byte image.
struct CastOnNoBoardFiles : ::testing::Test, testing::ScratchConversion {
    CastOnNoBoardFiles() : ScratchConversion("sleeve.000") {}
};

TEST_F(CastOnNoBoardFiles, RewritesTheControlFileAndLeavesAnEmptyLoopLinkTable) {
    Bytes control = rows_of_cases();
    control.insert(control.end(), {1, 2, 3});  // a partial record: no table entry
    // A 4 by 1 pattern: 16 header bytes and one line of two bytes. The pass has no business with
    // it and must leave it alone.
    const Bytes pattern = {4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    testing::write_bytes(con(), control);
    testing::write_bytes(dat(), pattern);
    // A stale table of nine entries, more than the four rows need, shows whether the pass rebuilds
    // it or merely overwrites its start.
    c.caston.loop_links.entries.assign(9, LoopLinkEntry{1, 2, 3});  // nothing of it survives
    c.caston.loop_links.count = 9;

    ASSERT_EQ(testing::run_on_files(c, cast_on_no_board, c.caston.loop_links), StageStatus::kOk);
    Bytes expected = control;
    // The in-memory function, checked by the tests above, supplies the expected file, with the
    // three trailing bytes still in place.
    widen_no_board_selections(expected);
    EXPECT_EQ(testing::read_bytes(con()), expected);
    EXPECT_EQ(testing::read_bytes(dat()), pattern);
    const LoopLinkTable &links = c.caston.loop_links;
    EXPECT_TRUE(links.present);
    // The table has room for one entry per whole row, while its count says how many are in use:
    // four entries, none used.
    ASSERT_EQ(links.entries.size(), std::size(kRows));
    EXPECT_EQ(links.count, 0);
    for (const LoopLinkEntry &e : links.entries) {
        EXPECT_EQ(e.span, 0);
        EXPECT_EQ(e.end_index, 0);
        EXPECT_EQ(e.repeat_count, 0);
    }
    EXPECT_EQ(c.log, "");
}

TEST_F(CastOnNoBoardFiles, HeaderOnlyFileGivesATableWithoutEntries) {
    // No pattern file is written for this test; the pass must succeed without one.
    testing::write_bytes(con(), Bytes(kControlHeaderSize, 0));
    ASSERT_EQ(testing::run_on_files(c, cast_on_no_board, c.caston.loop_links), StageStatus::kOk);
    EXPECT_EQ(testing::read_bytes(con()), Bytes(kControlHeaderSize, 0));
    // An empty table is still marked present, which keeps "made, but without rows" apart from
    // "never made".
    EXPECT_TRUE(c.caston.loop_links.present);
    EXPECT_TRUE(c.caston.loop_links.entries.empty());
}

}  // namespace
}  // namespace tarvo
