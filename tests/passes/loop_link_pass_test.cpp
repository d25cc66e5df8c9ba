#include "passes/loop_link_pass.h"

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

ControlImage run(testing::ChainRecord &c, const ControlImage &in) {
    Bytes out;
    EXPECT_TRUE(loop_link_image(c, in.bytes, out, c.caston.loop_links, c.control.loop_lists));
    return ControlImage(std::move(out));
}

struct Link {
    uint16_t start, end, repeat;  // bytes 122-123, 124-125, 126-127
    bool operator==(const Link &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Link &l) {
    return os << "(" << l.start << ", " << l.end << ", " << l.repeat << ")";
}
Link link_of(ControlImage &img, size_t i) {
    ControlRow r = img.row(i);
    return {r.loop_back(), r.loop_end_row(), r.repeat_count()};
}

// A conversion whose loop link table holds the given (rows back, end index, repeat) entries.
testing::ChainRecord with_table(std::vector<LoopLinkEntry> entries, int count) {
    testing::ChainRecord c;
    c.caston.loop_links.present = true;
    c.caston.loop_links.entries = std::move(entries);
    c.caston.loop_links.count = count;
    return c;
}

TEST(LoopLinkPass, TableEntriesBecomeRowNumbers) {
    // Row 9 names entry 2, (4, -, 3): its loop starts 4 rows up, at row 6 counted from 1.
    testing::ChainRecord c = with_table({{1, 0, 7}, {4, 99, 3}}, 2);
    ControlImage img(12);
    for (size_t i = 0; i < img.rows(); ++i)
        img.row(i).set_row_number(static_cast<uint16_t>(i + 1));
    img.row(9).set_loop_back(2);
    img.row(9).set_loop_end_row(0x1111);
    img.row(2).set_loop_back(1);       // entry 1: rows back 1, repeat 7
    img.row(4).set_loop_back(0xFFFF);  // negative: left alone
    img.row(4).set_repeat_count(5);
    img.row(5).set_loop_back(3);  // beyond the entries in use
    img.row(5).set_repeat_count(6);
    ControlImage out = run(c, img);
    EXPECT_EQ(link_of(out, 9), (Link{6, 10, 3}));
    EXPECT_EQ(link_of(out, 2), (Link{2, 3, 7}));
    EXPECT_EQ(link_of(out, 4), (Link{0xFFFF, 0, 5}));
    EXPECT_EQ(link_of(out, 5), (Link{3, 0, 6}));
    for (size_t i = 0; i < out.rows(); ++i)
        EXPECT_EQ(out.row(i).row_number(), 0) << i;
}

TEST(LoopLinkPass, WithoutATableLoopDistancesStay) {
    // The count limits the entries that exist, whatever the table's allocated size.
    for (testing::ChainRecord c : {testing::ChainRecord{}, with_table({{4, 0, 3}, {4, 0, 3}}, 0)}) {
        ControlImage img(3);
        img.row(2).set_loop_back(2);
        img.row(2).set_repeat_count(4);
        img.row(1).set_row_number(0x0203);
        ControlImage out = run(c, img);
        EXPECT_EQ(link_of(out, 2), (Link{2, 0, 4}));
        EXPECT_EQ(out.row(1).row_number(), 0);
    }
}

// A no-board conversion with one loop id list per entry of `lists`, named by refs 1, 2, ...
testing::ChainRecord no_board_with(const std::vector<std::vector<int32_t>> &lists) {
    testing::ChainRecord c;
    c.options.option_word = option::kNoBoard;
    for (const auto &ids : lists) {
        uint32_t ref = c.control.loop_lists.add();
        for (int32_t id : ids)
            c.control.loop_lists.append(ref, id);
    }
    return c;
}

void end_loop(ControlImage &img, size_t i, uint8_t id, uint8_t count) {
    img.row(i).byte(row::kLoopId) = id;
    img.row(i).byte(row::kLoopCountLow) = count;
}

TEST(LoopLinkPass, NoBoardEndRowsFindTheirStartRow) {
    testing::ChainRecord c = no_board_with({{5}, {9, 200}, {7}, {7}, {11, 7}});
    ControlImage img(14);
    img.row(3).set_loop_list_ref(1);  // {5}
    end_loop(img, 8, 5, 2);
    img.row(1).set_loop_list_ref(2);  // {9, 200}: the id need not be the first of the list
    end_loop(img, 12, 200, 150);
    img.row(0).set_loop_list_ref(3);  // {7}, and again {7} further down: the upper one wins
    img.row(5).set_loop_list_ref(4);
    // Row 10 ends loop 7 and starts loop 11: its own list goes, the link comes from above.
    img.row(10).set_loop_list_ref(5);
    end_loop(img, 10, 7, 1);
    end_loop(img, 13, 11, 4);              // row 10's list is still whole when row 13 looks for 11
    end_loop(img, 6, 42, 3);               // an id that no list holds
    img.row(6).set_loop_list_ref(0x7777);  // a reference that names no list
    img.row(6).byte(row::kModuleRowFlag) = 1;
    img.row(6).byte(row::kModuleRowFlag + 1) = 0x20;
    img.row(2).byte(row::kModuleRowFlag) = 1;

    ControlImage out = run(c, img);
    EXPECT_EQ(link_of(out, 8), (Link{4, 9, 2}));
    EXPECT_EQ(link_of(out, 12), (Link{2, 13, 150}));
    EXPECT_EQ(link_of(out, 10), (Link{1, 11, 1}));
    EXPECT_EQ(link_of(out, 13), (Link{11, 14, 4}));
    // Unresolved: byte 122 cleared by the forward walk, byte 123 and the rest as they were,
    // the list reference gone.
    EXPECT_EQ(link_of(out, 6), (Link{0x2000, 0, 0}));
    for (size_t i = 0; i < out.rows(); ++i) {
        ControlRow r = out.row(i);
        EXPECT_EQ(r.byte(row::kLoopId), 0) << i;
        EXPECT_EQ(r.byte(row::kLoopCountLow), 0) << i;
        if (i != 8 && i != 10 && i != 12 && i != 13) {
            EXPECT_EQ(r.byte(row::kModuleRowFlag), 0) << i;
            if (i != 6) {
                EXPECT_EQ(link_of(out, i), (Link{})) << i;
            }
        }
    }
    // Every list the walk reached is empty.
    for (uint32_t ref = 1; ref <= c.control.loop_lists.size(); ++ref)
        EXPECT_TRUE(c.control.loop_lists.ids(ref).empty()) << ref;
}

TEST(LoopLinkPass, NoBoardListIsWholeOnlyForEndRowsBelowEveryRowThatRefersToIt) {
    // Rows 2 and 6 refer to the same list {5, 9}. Walking up, row 6 empties it, so the end
    // row between them finds nothing; the end row below both takes the upper row 2.
    testing::ChainRecord c = no_board_with({{5, 9}, {9}});
    ControlImage img(10);
    img.row(2).set_loop_list_ref(1);
    img.row(6).set_loop_list_ref(1);
    end_loop(img, 4, 5, 3);
    end_loop(img, 8, 5, 2);
    end_loop(img, 7, 9, 1);  // id 9 is also in row 0's list, which lies above them all
    img.row(0).set_loop_list_ref(2);
    end_loop(img, 6, 9, 4);  // row 6 drops its own list first, then finds row 0
    ControlImage out = run(c, img);
    EXPECT_EQ(link_of(out, 4), (Link{}));
    EXPECT_EQ(link_of(out, 8), (Link{3, 9, 2}));
    EXPECT_EQ(link_of(out, 7), (Link{1, 8, 1}));
    EXPECT_EQ(link_of(out, 6), (Link{1, 7, 4}));
    EXPECT_EQ(link_of(out, 2), (Link{}));
    for (uint32_t ref = 1; ref <= c.control.loop_lists.size(); ++ref)
        EXPECT_TRUE(c.control.loop_lists.ids(ref).empty()) << ref;
}

TEST(LoopLinkPass, NoBoardEndRowAtTheTopIsNotResolved) {
    testing::ChainRecord c = no_board_with({{5}});
    ControlImage img(2);
    end_loop(img, 0, 5, 2);
    img.row(1).set_loop_list_ref(1);  // below it: never a start row for it
    ControlImage out = run(c, img);
    EXPECT_EQ(link_of(out, 0), (Link{}));
    EXPECT_EQ(out.row(0).byte(row::kLoopId), 0);
    EXPECT_EQ(out.row(0).byte(row::kLoopCountLow), 0);
}

TEST(LoopLinkPass, BedOverlapClearsTheRowWordNibble) {
    struct Bed {
        uint8_t action, action_copy;
        uint16_t select_a, select_b;
    };
    struct Case {
        const char *name;
        Bed b0, b1, b2, b3;  // blocks 0 to 3: system 1 bed 0, bed 1, system 2 bed 0, bed 1
        uint8_t byte101;
        bool cleared;
    } cases[] = {
        {"system 1 overlaps", {8, 8, 0x0006, 0}, {13, 13, 0x0004, 0}, {}, {}, 0, true},
        {"selections A and B of the two beds",
         {10, 10, 0, 0x0010},
         {12, 12, 0x0030, 0},
         {},
         {},
         0,
         true},
        {"effective action from the copy", {0, 8, 0x0006, 0}, {0, 13, 0, 0x0004}, {}, {}, 0, true},
        {"system 2 overlaps", {}, {}, {13, 13, 0x4000, 0}, {8, 8, 0x4000, 0}, 0, true},
        {"high nibble of byte 101 does not count",
         {8, 8, 6, 0},
         {13, 13, 4, 0},
         {},
         {},
         0x50,
         true},
        {"low nibble of byte 101 set", {8, 8, 6, 0}, {13, 13, 4, 0}, {}, {}, 0x01, false},
        {"only bit 0 shared", {8, 8, 0x0001, 0}, {8, 8, 0x0001, 0}, {}, {}, 0, false},
        {"only bit 15 shared", {8, 8, 0x8000, 0}, {8, 8, 0, 0x8000}, {}, {}, 0, false},
        {"no shared colour", {8, 8, 0x0002, 0}, {8, 8, 0x0004, 0}, {}, {}, 0, false},
        {"bed 1 knits", {8, 8, 0x0006, 0}, {1, 1, 0x0004, 0}, {}, {}, 0, false},
        {"bed 1 idle", {8, 8, 0x0006, 0}, {0, 0, 0x0004, 0}, {}, {}, 0, false},
        {"beds of different systems", {8, 8, 0x0006, 0}, {}, {}, {8, 8, 0x0006, 0}, 0, false},
    };
    for (const auto &k : cases) {
        testing::ChainRecord c;
        ControlImage img(2);
        ControlRow r = img.row(0);
        const Bed beds[4] = {k.b0, k.b1, k.b2, k.b3};
        for (int b = 0; b < 4; ++b) {
            r.set_action(b, beds[b].action);
            r.set_action_copy(b, beds[b].action_copy);
            r.set_select_a(b, beds[b].select_a);
            r.set_select_b(b, beds[b].select_b);
        }
        r.byte(row::kRowWordHigh) = 0xAB;
        r.byte(row::kRowWordLow) = k.byte101;
        ControlImage out = run(c, img);
        EXPECT_EQ(out.row(0).byte(row::kRowWordHigh), k.cleared ? 0xA0 : 0xAB) << k.name;
        EXPECT_EQ(out.row(0).byte(row::kRowWordLow), k.byte101) << k.name;
    }

    // Bed 0 of system 1 or 2 knitting or transferring keeps the row word: here system 2
    // overlaps and block 0 or block 2 carries the action.
    for (uint8_t a : {1, 4, 6, 7, 16}) {
        for (int block : {0, 2}) {
            testing::ChainRecord c;
            ControlImage img(2);
            ControlRow r = img.row(0);
            r.set_action(2, 13);
            r.set_select_a(2, 0x0006);
            r.set_action(3, 10);
            r.set_select_a(3, 0x0002);
            if (block == 0) {
                r.set_action(0, a);
            } else {
                // System 1 overlaps instead, and system 2's bed 0 carries the action.
                r.set_action(0, 8);
                r.set_select_a(0, 0x0002);
                r.set_action(1, 8);
                r.set_select_a(1, 0x0002);
                r.set_action(2, 0);
                r.set_action_copy(2, a);
            }
            r.byte(row::kRowWordHigh) = 0xAB;
            ControlImage out = run(c, img);
            EXPECT_EQ(out.row(0).byte(row::kRowWordHigh), 0xAB) << int(a) << " in block " << block;
        }
    }
}

TEST(LoopLinkPass, FileIsRecreatedAndTheLoopTablesReleased) {
    testing::TempDir dir;
    testing::ChainRecord c = no_board_with({{5}});
    c.caston.loop_links.present = true;  // the no-board cast-on leaves an empty table
    c.working_path = dir.file("prog.000");
    const std::string con = control_path(c.working_path);

    EXPECT_EQ(testing::run_on_files(c, loop_link_pass, c.caston.loop_links, c.control.loop_lists),
              StageStatus::kTooFewRows);  // an empty control image
    for (size_t size : {size_t{128}, size_t{256}, size_t{300}}) {
        Bytes small(size, 0x07);
        testing::write_bytes(con, small);
        EXPECT_EQ(
            testing::run_on_files(c, loop_link_pass, c.caston.loop_links, c.control.loop_lists),
            StageStatus::kTooFewRows)
            << size;
        EXPECT_EQ(c.control_image, small) << size;
    }
    // A failure leaves the tables to the end of the call.
    EXPECT_TRUE(c.caston.loop_links.present);
    ASSERT_EQ(c.control.loop_lists.size(), 1u);
    EXPECT_EQ(c.control.loop_lists.ids(1), std::vector<int32_t>{5});

    ControlImage img(3);
    img.bytes[7] = 0x55;  // a header byte: the new header is zero
    end_loop(img, 2, 5, 2);
    img.row(0).set_loop_list_ref(1);
    for (uint8_t b : {1, 2, 3})
        img.bytes.push_back(b);  // a partial record goes back as it was
    testing::write_bytes(con, img.bytes);
    EXPECT_EQ(testing::run_on_files(c, loop_link_pass, c.caston.loop_links, c.control.loop_lists),
              StageStatus::kOk);
    ControlImage out(testing::read_bytes(con));
    ASSERT_EQ(out.bytes.size(), img.bytes.size());
    EXPECT_EQ(out.bytes[7], 0);
    EXPECT_EQ(link_of(out, 2), (Link{1, 3, 2}));
    EXPECT_EQ(Bytes(out.bytes.end() - 3, out.bytes.end()), (Bytes{1, 2, 3}));
    EXPECT_FALSE(c.caston.loop_links.present);
    EXPECT_EQ(c.caston.loop_links.count, 0);
    EXPECT_TRUE(c.control.loop_lists.empty());
}

}  // namespace
}  // namespace tarvo
