// The bring-in rows and the closing rows of the replaced cast-on.
#include <gtest/gtest.h>

#include "caston/bring_in_rows.h"
#include "elastic_fixture.h"

namespace tarvo {
namespace {

// Checks the control rows that two builders produce. write_bring_in_rows fills an image that the
// tests read row by row, and build_closing_rows returns four row images built over a template.
// Each row is viewed through ConstControlRow and split among helpers: expect_block takes the
// blocks, expect_carriers the carrier and mode bytes, and expect_tail the remaining bytes from 40
// on. Both builders get the same working height, so the literal line numbers in the expectations,
// 15 to 20, are offsets from this value.
constexpr uint16_t kWorkingHeight = 20;  // lines: elastic 20, stitch 19, RF 18, RC 17, LF 16, LC 15

struct Block {
    uint16_t line;
    uint8_t act;
    uint16_t select;
    uint8_t copy;
};

void expect_block(ConstControlRow r, int k, Block b, const std::string &what) {
    EXPECT_EQ(r.pattern_line(k), b.line) << what << " block " << k;
    EXPECT_EQ(r.action(k), b.act) << what << " block " << k;
    EXPECT_EQ(r.select_b(k), b.select) << what << " block " << k;
    EXPECT_EQ(r.action_copy(k), b.copy) << what << " block " << k;
    // The slot bytes and both bytes of select A must be zero even in a block that selects needles
    // through select B.
    for (size_t off : {block::kSlotSys1, block::kSelectA, block::kSelectA + 1, block::kSlotSys2})
        EXPECT_EQ(r.byte(block_offset(k) + off), 0) << what << " block " << k << " byte " << off;
}

// Every bring-in row carries the same settings and nothing else beyond its blocks but carriers.
void expect_tail(ConstControlRow r, const std::string &what) {
    // The blocks lie below byte 40 and are left to expect_block. The four carrier bytes are
    // skipped because they differ from row to row.
    for (size_t off = 40; off < 128; ++off) {
        if (off == row::kCarriersSys1 || off == row::kCarrierModeSys1 ||
            off == row::kCarriersSys2 || off == row::kCarrierModeSys2)
            continue;
        uint8_t want = 0;
        if ((off >= 92 && off <= 97) || off == 102 || off == 107 || off == 108 || off == 112 ||
            off == 119 || off == 120)
            want = 1;
        if (off == 100)
            want = 0x80;
        EXPECT_EQ(r.byte(off), want) << what << " byte " << off;
    }
}

void expect_carriers(ConstControlRow r, uint8_t c1, uint8_t m1, uint8_t c2, uint8_t m2,
                     const std::string &what) {
    EXPECT_EQ(r.carriers(1), c1) << what;
    EXPECT_EQ(r.carrier_mode(1), m1) << what;
    EXPECT_EQ(r.carriers(2), c2) << what;
    EXPECT_EQ(r.carrier_mode(2), m2) << what;
}

// Returns a fresh image for each call, so no rows carry over between cases. The count is the
// builder's own return value, which lets a caller compare it with the rows the image really holds.
testing::ControlImage bring_in(uint8_t used, uint8_t init_dir, size_t *count = nullptr) {
    testing::ControlImage img;
    size_t n = write_bring_in_rows(img.image, kWorkingHeight, used, init_dir);
    if (count)
        *count = n;
    return img;
}

// The counts add up from two opening rows, four more for a right group of one carrier, and per
// sweep two rows for each left pair plus one end row. So 0x3C gives 2 + 2 * (2 * 2 + 1) = 12, and
// 0xF0 gives 2 + 4 + 2 * (2 + 1) = 12. Carrier 1 casts on when it is used, otherwise carrier 7,
// even where the mask lacks it, as in 0x3C.
TEST(BringInRows, RowCountsAndCastOnCarrier) {
    struct Case {
        uint8_t used, init_dir;
        size_t rows;
        uint8_t cast_on;
    } cases[] = {
        {0x80, 0x00, 2, 0x80},   // carrier 1 only
        {0x02, 0x00, 2, 0x02},   // carrier 7 only
        {0x03, 0x03, 2, 0x02},   // carriers 7 and 8: neither is brought in
        {0xC1, 0x40, 6, 0x80},   // carrier 2 to the right; 8 is never brought in
        {0x3C, 0x00, 12, 0x02},  // carriers 3 to 6 to the left in two pairs
        {0x1C, 0x00, 8, 0x02},   // three carriers: one pair, the third in the sweep end row
        {0x82, 0x02, 6, 0x80},   // carrier 7 is brought in when carrier 1 casts on
        {0xF0, 0x20, 12, 0x80},  // carrier 3 to the right, 2 and 4 to the left
    };
    for (const Case &t : cases) {
        size_t n = 0;
        const testing::ControlImage img = bring_in(t.used, t.init_dir, &n);
        // A wrong count ends the test here, because the checks below address rows by index.
        ASSERT_EQ(n, t.rows) << std::hex << int(t.used);
        ASSERT_EQ(img.rows(), t.rows);
        for (size_t i = 0; i < img.rows(); ++i)
            expect_tail(img.row(i), "row " + std::to_string(i));
        // The cast-on carrier runs on system 1 in the first opening row and on system 2 in the
        // second.
        EXPECT_EQ(img.row(0).carriers(1), t.cast_on) << std::hex << int(t.used);
        EXPECT_EQ(img.row(1).carriers(2), t.cast_on) << std::hex << int(t.used);
    }
}

TEST(BringInRows, RightGroupOfOneCarrier) {
    const testing::ControlImage img = bring_in(0xC1, 0x40);
    const Block none{0, 0, 0, 0};
    ConstControlRow open1 = img.row(0), open2 = img.row(1), lead = img.row(2);
    ConstControlRow end0 = img.row(3), end1 = img.row(4), tail = img.row(5);

    expect_block(open1, 0, {19, 8, 0x0010, 8}, "opening 1");
    expect_block(open1, 1, {19, 8, 0x0020, 8}, "opening 1");
    expect_block(open1, 2, none, "opening 1");
    // Mode 0x81 goes with the first row that lists a carrier. Later rows list the same carrier
    // with mode 0, as the second opening row does here.
    expect_carriers(open1, 0x80, 0x81, 0, 0, "opening 1");
    expect_block(open2, 0, none, "opening 2");
    // System 2 uses blocks 2 and 3 with the two selections in mirrored order: 0x0020 before
    // 0x0010.
    expect_block(open2, 2, {19, 8, 0x0020, 8}, "opening 2");
    expect_block(open2, 3, {19, 8, 0x0010, 8}, "opening 2");
    expect_carriers(open2, 0, 0, 0x80, 0, "opening 2");
    expect_block(lead, 0, {19, 8, 0x0010, 8}, "lead");
    expect_block(lead, 1, {19, 8, 0x0020, 8}, "lead");
    expect_carriers(lead, 0x80, 0, 0, 0, "lead");

    // Carrier 2 knits the right fill line on system 1 in the sweep end rows themselves.
    for (int sweep = 0; sweep < 2; ++sweep) {
        ConstControlRow r = sweep == 0 ? end0 : end1;
        const std::string what = "sweep end " + std::to_string(sweep);
        expect_block(r, 0, {18, 8, 0x8000, 8}, what);
        expect_block(r, 1, {18, 0, 0, 0}, what);
        expect_block(r, 2, {17, 8, uint16_t(sweep == 0 ? 0x0102 : 0x1010), 8}, what);
        expect_block(r, 3, {17, 8, uint16_t(sweep == 0 ? 0x1010 : 0x0102), 8}, what);
        expect_carriers(r, 0x40, sweep == 0 ? 0x81 : 0, 0x80, 0, what);
    }
    // The tail swaps the selections of the lead row, 0x0020 now coming first.
    expect_block(tail, 0, {19, 8, 0x0020, 8}, "tail");
    expect_block(tail, 1, {19, 8, 0x0010, 8}, "tail");
    expect_carriers(tail, 0x80, 0, 0, 0, "tail");
}

TEST(BringInRows, LeftGroupInPairsWithSpacers) {
    const testing::ControlImage img = bring_in(0x3C, 0x00);
    const Block none{0, 0, 0, 0};
    for (int sweep = 0; sweep < 2; ++sweep) {
        // Each sweep takes five rows after the two opening rows: pair, spacer, pair, spacer, end.
        // The sweeps therefore start at rows 2 and 7.
        const size_t base = 2 + 5 * static_cast<size_t>(sweep);
        const uint8_t mode = sweep == 0 ? 0x81 : 0;
        const std::string what = "sweep " + std::to_string(sweep);
        for (int pair = 0; pair < 2; ++pair) {
            ConstControlRow r = img.row(base + 2 * static_cast<size_t>(pair));
            expect_block(r, 0, {16, 8, 0x8000, 8}, what);
            expect_block(r, 1, {16, 0, 0, 0}, what);
            expect_block(r, 2, {16, 8, 0x8000, 8}, what);
            expect_block(r, 3, {16, 0, 0, 0}, what);
            // Pair 0 holds carriers 3 and 4, pair 1 carriers 5 and 6, the lower number on system
            // 1.
            const uint8_t first = carrier_bit(3 + 2 * pair);
            expect_carriers(r, first, mode, carrier_bit(4 + 2 * pair), mode, what);
            ConstControlRow spacer = img.row(base + 2 * static_cast<size_t>(pair) + 1);
            for (int k = 0; k < 4; ++k)
                expect_block(spacer, k, none, what + " spacer");
            expect_carriers(spacer, 0, 0, 0, 0, what + " spacer");
        }
        ConstControlRow end = img.row(base + 4);
        expect_block(end, 0, none, what + " end");
        expect_block(end, 1, none, what + " end");
        expect_block(end, 2, {15, 8, uint16_t(sweep == 0 ? 0x0102 : 0x1010), 8}, what + " end");
        expect_block(end, 3, {15, 8, uint16_t(sweep == 0 ? 0x1010 : 0x0102), 8}, what + " end");
        expect_carriers(end, 0, 0, 0x02, 0, what + " end");
    }
}

TEST(ClosingRows, StartParityAndTemplate) {
    // A template whose every byte is nonzero: blocks 0 to 3 are cleared, the carriers are set
    // and everything else from byte 40 on is kept.
    RowImage tpl;
    // Each byte holds its offset plus one, so a byte copied from the wrong place shows up as well
    // as a cleared one.
    for (size_t i = 0; i < tpl.size(); ++i)
        tpl[i] = static_cast<uint8_t>(i + 1);
    for (int parity = 0; parity < 2; ++parity) {
        const auto rows = build_closing_rows(tpl.data(), kWorkingHeight, parity, 0x3C);
        // The parity only decides which selection comes first: 0x10 then 0x20 for parity 0, the
        // reverse for parity 1.
        const uint16_t pa = parity == 1 ? 0x20 : 0x10;
        const uint16_t pb = parity == 1 ? 0x10 : 0x20;
        const std::string what = "parity " + std::to_string(parity);
        const Block none{0, 0, 0, 0};
        ConstControlRow r1(rows[0].data()), r2(rows[1].data()), r3(rows[2].data()),
            r4(rows[3].data());
        // Unlike in the bring-in rows, the action copy stays 0 here although the action is 8.
        expect_block(r1, 0, {19, 8, pa, 0}, what);
        expect_block(r1, 1, {19, 8, pb, 0}, what);
        expect_block(r1, 2, none, what);
        expect_carriers(r1, 0x02, 0, 0, 0, what);
        expect_block(r2, 1, none, what);
        expect_block(r2, 2, {19, 8, pb, 0}, what);
        expect_block(r2, 3, {19, 8, pa, 0}, what);
        expect_carriers(r2, 0, 0, 0x02, 0, what);
        // The third row works on the working height itself, not the line below. Only its outer
        // blocks select; the inner two carry just the line number.
        expect_block(r3, 0, {20, 8, 0x08, 8}, what);
        expect_block(r3, 1, {20, 0, 0, 0}, what);
        expect_block(r3, 2, {20, 0, 0, 0}, what);
        expect_block(r3, 3, {20, 8, 0x08, 8}, what);
        expect_carriers(r3, 0, 0, 0, 0, what);
        for (int k = 0; k < 4; ++k)
            expect_block(r4, k, none, what);
        expect_carriers(r4, 0, 0, 0, 0, what);
        for (const RowImage &r : rows) {
            for (size_t off = 40; off < 128; ++off) {
                // These are the carrier and mode bytes of both systems, already checked above
                // through expect_carriers.
                if (off != 81 && off != 82 && off != 84 && off != 85) {
                    EXPECT_EQ(r[off], tpl[off]) << what << " byte " << off;
                }
            }
        }
    }
}

// A null template counts as all zeros, so from byte 40 on the first row holds nothing but the
// cast-on carrier in byte 81, and the fourth row holds nothing at all.
TEST(ClosingRows, ZeroTemplateWithoutAnyRow) {
    const auto rows = build_closing_rows(nullptr, kWorkingHeight, 0, 0x80);
    for (size_t off = 40; off < 128; ++off) {
        const uint8_t want = off == 81 ? 0x80 : 0;
        EXPECT_EQ(rows[0][off], want) << off;
        EXPECT_EQ(rows[3][off], 0) << off;
    }
}

}  // namespace
}  // namespace tarvo
