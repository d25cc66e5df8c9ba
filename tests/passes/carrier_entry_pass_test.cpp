#include "passes/carrier_entry_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_image.h"
#include "files/file_io.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::ControlImage;
using testing::make_busy;

// Runs the pass over the image and returns the new file.
ControlImage run(testing::ChainRecord &c, ControlImage in) {
    Bytes out;
    EXPECT_TRUE(carrier_entry_image(c, in.bytes, out, c.caston.used_lines));
    return ControlImage(std::move(out));
}

// Rows given as a string, 'E' for an empty row and 'N' for a busy one; every row carries its
// index + 1 in the pattern line of block 0, which the emptiness test does not look at.
ControlImage rows_from(const std::string &shape) {
    ControlImage img(shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        img.row(i).set_pattern_line(0, static_cast<uint16_t>(i + 1));
        if (shape[i] == 'N')
            make_busy(img.row(i));
    }
    return img;
}

TEST(CarrierEntryPass, DropsEmptyRowsOnlyInPairs) {
    struct Case {
        const char *shape;
        std::vector<int> kept;  // indices of the rows that stay, in order
    } cases[] = {
        {"NEEN", {0, 3}},                    // an even run disappears
        {"NEEEN", {0, 3, 4}},                // an odd run keeps its last row
        {"EEEN", {2, 3}},                    // also at the start of the file
        {"NEEEEN", {0, 5}},   {"NEE", {0}},  // the last two rows go as a pair
        {"NEEE", {0, 3}},                    // the last row is the odd one out and stays
        {"NE", {0, 1}},                      // a single empty last row has nothing to pair with
        {"EE", {}},                          // only the header is left
        {"ENE", {0, 1, 2}},
    };
    for (const auto &k : cases) {
        testing::ChainRecord c;
        const std::string shape = k.shape;
        ControlImage out = run(c, rows_from(shape));
        ASSERT_EQ(out.rows(), k.kept.size()) << shape;
        EXPECT_EQ(out.bytes.size(), control_row_offset(k.kept.size())) << shape;
        for (size_t h = 0; h < kControlHeaderSize; ++h)
            ASSERT_EQ(out.bytes[h], 0) << shape;
        for (size_t j = 0; j < k.kept.size(); ++j) {
            const size_t from = static_cast<size_t>(k.kept[j]);
            ConstControlRow r(out.row(j).data());
            EXPECT_EQ(r.pattern_line(0), from + 1) << shape << " row " << j;
            EXPECT_EQ(r.byte(row::kKeptMark98), 0xAA) << shape << " row " << j;
            // The end mark belongs to the last row of the file as read, dropped or not.
            EXPECT_EQ(r.byte(row::kKeptMark116), from == shape.size() - 1 ? 0x81 : 0x80)
                << shape << " row " << j;
        }
    }
}

TEST(CarrierEntryPass, SettingsBytesMakeARowNonEmpty) {
    // Each of these alone keeps a pair of otherwise empty rows.
    const size_t one_byte[] = {row::kSetting105, row::kSetting106, row::kSetting110,
                               block_offset(3) + block::kActionCopy,
                               block_offset(2) + block::kAction};
    for (size_t off : one_byte) {
        testing::ChainRecord c;
        ControlImage img = rows_from("NEEN");
        img.row(2).byte(off) = 1;
        EXPECT_EQ(run(c, img).rows(), 4u) << off;
    }
    // Actions of systems 3 and 4 do not count.
    testing::ChainRecord c;
    ControlImage img = rows_from("NEEN");
    img.row(1).set_action(block_of(3, 0), action::kKnit);
    img.row(2).set_action(block_of(4, 1), action::kKnit);
    EXPECT_EQ(run(c, img).rows(), 2u);
}

TEST(CarrierEntryPass, TrailingPartialRecordIsNotWrittenBack) {
    testing::ChainRecord c;
    ControlImage img = rows_from("NN");
    img.bytes.resize(img.bytes.size() + 50, 0x33);
    ControlImage out = run(c, img);
    EXPECT_EQ(out.bytes.size(), control_row_offset(2));
}

// One row's carriers on systems 1 and 2, with the mode that goes in and the mode expected out.
struct CarrierRow {
    uint8_t mask1, mode1, mask2, mode2;
    uint8_t want1, want2;
};

void expect_modes(const char *name, const std::vector<CarrierRow> &rows, bool no_board = false) {
    testing::ChainRecord c;
    if (no_board)
        c.options.option_word |= option::kNoBoard;
    ControlImage img(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ControlRow r = img.row(i);
        make_busy(r);
        r.set_carriers(1, rows[i].mask1);
        r.set_carrier_mode(1, rows[i].mode1);
        r.set_carriers(2, rows[i].mask2);
        r.set_carrier_mode(2, rows[i].mode2);
    }
    ControlImage out = run(c, img);
    ASSERT_EQ(out.rows(), rows.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
        ConstControlRow r(out.row(i).data());
        EXPECT_EQ(r.carrier_mode(1), rows[i].want1) << name << " row " << i << " system 1";
        EXPECT_EQ(r.carrier_mode(2), rows[i].want2) << name << " row " << i << " system 2";
        EXPECT_EQ(r.carriers(1), rows[i].mask1) << name;
        EXPECT_EQ(r.carriers(2), rows[i].mask2) << name;
    }
}

TEST(CarrierEntryPass, CarrierModesFollowTheCarriersInWork) {
    const uint8_t c1 = carrier_bit(1), c2 = carrier_bit(2), c3 = carrier_bit(3);
    expect_modes("first plain use brings in, a later one stays plain",
                 {{c3, 0, 0, 0, 0x81, 0}, {c3, 0, 0, 0, 0, 0}});
    expect_modes("a take-out makes the next use a bring-in again", {{c3, 0, 0, 0, 0x81, 0},
                                                                    {c3, 0x82, 0, 0, 0x82, 0},
                                                                    {c3, 0, 0, 0, 0x81, 0},
                                                                    {c3, 0, 0, 0, 0, 0}});
    expect_modes("a bring-in of carriers already in becomes 0x80",
                 {{c1, 0x81, 0, 0, 0x81, 0}, {c1, 0x81, 0, 0, 0x80, 0}});
    expect_modes("a bring-in with one new carrier stays",
                 {{c1, 0x81, 0, 0, 0x81, 0}, {c1 | c2, 0x81, 0, 0, 0x81, 0}});
    expect_modes("a bring-in of no carrier becomes 0x80, a plain use of none stays",
                 {{0, 0x81, 0, 0x81, 0x80, 0x80}, {0, 0, 0, 0x40, 0, 0x40}});
    expect_modes("system 1's carriers are in for system 2 in the same row and later",
                 {{c1, 0x81, c1, 0, 0x81, 0}, {0, 0, c1, 0x81, 0, 0x80}});
    expect_modes("system 2's take-out counts for system 1",
                 {{c2, 0, 0, 0, 0x81, 0}, {0, 0, c2, 0x82, 0, 0x82}, {c2, 0, 0, 0, 0x81, 0}});
    expect_modes("a take-out of a carrier never brought in changes nothing",
                 {{0, 0, c3, 0x82, 0, 0x82}, {c3, 0, 0, 0, 0x81, 0}});
    expect_modes("mode bit 0 wins over bit 1",
                 {{c1, 0x83, 0, 0, 0x83, 0}, {c1, 0x83, 0, 0, 0x80, 0}});
    expect_modes("no-board mode leaves every mode byte",
                 {{c3, 0, c3, 0x81, 0, 0x81}, {c3, 0x81, 0, 0x82, 0x81, 0x82}}, true);
}

TEST(CarrierEntryPass, RowsThatAreDroppedStillBringCarriersIn) {
    testing::ChainRecord c;
    ControlImage img = rows_from("NEEN");
    img.row(1).set_carriers(1, carrier_bit(4));  // a carrier alone does not make a row busy
    img.row(3).set_carriers(1, carrier_bit(4));
    img.row(3).set_carriers(3, carrier_bit(4));  // system 3 is left alone
    ControlImage out = run(c, img);
    ASSERT_EQ(out.rows(), 2u);
    EXPECT_EQ(out.row(1).carrier_mode(1), 0);
    EXPECT_EQ(out.row(1).carrier_mode(3), 0);
}

TEST(CarrierEntryPass, MarksThePatternLinesOfKeptRows) {
    testing::ChainRecord c;
    c.caston.used_lines.present = true;
    c.caston.used_lines.used.assign(8, 0);
    ControlImage img = rows_from("NEEN");  // lines 1 to 4 in block 0 of the four rows
    img.row(0).set_pattern_line(1, 6);
    img.row(3).set_pattern_line(2, 9);  // beyond the table: not marked
    img.row(3).set_pattern_line(3, 8);  // the last entry
    img.row(0).set_pattern_line(4, 7);  // system 3 does not count
    run(c, img);
    EXPECT_EQ(c.caston.used_lines.used, (std::vector<uint8_t>{1, 0, 0, 1, 0, 1, 0, 1}));

    // Without a table nothing is marked and none is made.
    testing::ChainRecord plain;
    run(plain, rows_from("NN"));
    EXPECT_FALSE(plain.caston.used_lines.present);
    EXPECT_TRUE(plain.caston.used_lines.used.empty());
}

TEST(CarrierEntryPass, FileIsRecreatedOrLeftAlone) {
    testing::TempDir dir;
    testing::ChainRecord c;
    c.working_path = dir.file("prog.000");
    const std::string con = control_path(c.working_path);

    EXPECT_EQ(testing::run_on_files(c, carrier_entry_pass, c.caston.used_lines, nullptr),
              StageStatus::kTooFewRows);  // an empty control image

    for (size_t size : {size_t{0}, size_t{128}, size_t{256}, size_t{383}}) {
        Bytes small(size, 0x07);
        testing::write_bytes(con, small);
        EXPECT_EQ(testing::run_on_files(c, carrier_entry_pass, c.caston.used_lines, nullptr),
                  StageStatus::kTooFewRows)
            << size;
        EXPECT_EQ(c.control_image, small) << size;
    }

    ControlImage img = rows_from("NEEN");
    img.bytes[5] = 0x55;  // a header byte: the new header is zero
    testing::write_bytes(con, img.bytes);
    EXPECT_EQ(testing::run_on_files(c, carrier_entry_pass, c.caston.used_lines, nullptr),
              StageStatus::kOk);
    Bytes expected;
    ASSERT_TRUE(carrier_entry_image(c, rows_from("NEEN").bytes, expected, c.caston.used_lines));
    EXPECT_EQ(testing::read_bytes(con), expected);
}

}  // namespace
}  // namespace tarvo
