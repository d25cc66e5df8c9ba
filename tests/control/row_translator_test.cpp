#include "control/row_translator.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "control_fixture.h"
#include "records/source_row.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::RowBuilder;
using testing::Translator;

// The two row views share their accessors: the read-only one has every getter and no setter,
// and a mutable view passes where a read-only one is asked for, not the other way round.
template <typename Row>
concept ReadsRow = requires(Row r) {
    r.action(0) + r.loop_list_ref() + r.byte(0);
};
template <typename Row>
concept SetsAction = requires(Row r) {
    r.set_action(0, 1);
};
template <typename Row>
concept WritesByte = requires(Row r) {
    r.byte(0) = 1;
};
static_assert(ReadsRow<ConstControlRow> && ReadsRow<ControlRow>);
static_assert(SetsAction<ControlRow> && WritesByte<ControlRow>);
static_assert(!SetsAction<ConstControlRow> && !WritesByte<ConstControlRow>);
static_assert(std::is_convertible_v<ControlRow, ConstControlRow>);
static_assert(!std::is_convertible_v<ConstControlRow, ControlRow>);

TEST(MinNonzero, SmallestNonzeroOrZero) {
    EXPECT_EQ(min_nonzero(3, 5), 3);
    EXPECT_EQ(min_nonzero(5, 3), 3);
    EXPECT_EQ(min_nonzero(0, 5), 5);
    EXPECT_EQ(min_nonzero(5, 0), 5);
    EXPECT_EQ(min_nonzero(0, 0), 0);
}

// Line pointers run on from row to row: +2 and +1 move them, -1 only reads the line before,
// a named line replaces them, and every line is written modulo 65536 with 0 written as 1.
TEST(RowTranslator, PatternLinesFollowTheRunningPointers) {
    struct Step {
        uint16_t line0, line1;
        uint8_t steps0, steps1, sys3_0, sys3_1;
        uint16_t expected[6];
        int32_t pointer_a, pointer_b;
    } rows[] = {
        // Pointer 0 with -1 reads 65535 and keeps 0; the untouched blocks read line 0 as 1.
        {0, 0, 0x04, 0x00, 0x00, 0x00, {65535, 1, 1, 1, 1, 1}, 0, 0},
        // 65535 with +1 reads 0, written 1; the pointer goes on to 65536. Bed 1's own line.
        {65535, 7, 0x01, 0x02, 0x00, 0x00, {1, 7, 1, 8, 1, 8}, 65536, 8},
        // +1 on system 1 and +1 on system 2 of one bed: two lines on within the row.
        {0, 0, 0x03, 0x00, 0x00, 0x00, {1, 8, 2, 8, 2, 8}, 65538, 8},
        // +2 wins over -1 and +1; -1 wins over +1 and leaves the pointer.
        {100, 0, 0x15, 0x0C, 0x00, 0x00, {102, 7, 102, 7, 102, 8}, 102, 8},
        // System 3: bit 3 is -1, bit 0 is +1 and there is no +2.
        {0, 0, 0x00, 0x00, 0x10, 0x09, {102, 8, 102, 8, 102, 7}, 102, 8},
        {0, 0, 0x00, 0x00, 0x01, 0x01, {102, 8, 102, 8, 103, 9}, 103, 9},
    };
    Translator t(66);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Step &s = rows[i];
        RowBuilder r(66);
        r.lines(s.line0, s.line1).steps(0, s.steps0).steps(1, s.steps1);
        r.set(src::kSys3StepsBed0, s.sys3_0).set(src::kSys3StepsBed1, s.sys3_1);
        ConstControlRow out = t.run(r);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(out.pattern_line(k), s.expected[k]) << i << " block " << k;
        EXPECT_EQ(t.w.control.line_pointer_a, s.pointer_a) << i;
        EXPECT_EQ(t.w.control.line_pointer_b, s.pointer_b) << i;
    }
}

// The action of each bed from its own mode and selections and the other bed's, then the pair
// rule and the clean-up of blocks without selections.
TEST(RowTranslator, ActionCodesWithPartnerTestsPairRuleAndCleanUp) {
    struct Triple {
        uint8_t mode, a, b;
    };
    struct Case {
        const char *what;
        int system;
        Triple bed0, bed1;
        uint8_t disable0;  // source byte 23
        uint8_t expected0, expected1;
    } cases[] = {
        {"both selections meet a knitting bed's B", 1, {0, 0x01, 0x02}, {1, 0x00, 0x01}, 0, 7, 16},
        {"both selections, no common bit", 1, {0, 0x01, 0x02}, {1, 0x00, 0x04}, 0, 13, 1},
        {"both selections, other bed not knitting", 1, {0, 0x01, 0x02}, {2, 0x01, 0x00}, 0, 13, 0},
        {"selection B only", 1, {0, 0x00, 0x02}, {3, 0x01, 0x00}, 0, 8, 0},
        {"selection A meets a knitting bed's B", 1, {0, 0x01, 0x00}, {1, 0x00, 0x01}, 0, 4, 16},
        {"selection A, no common bit", 1, {0, 0x01, 0x00}, {1, 0x00, 0x02}, 0, 10, 1},
        {"selection A, other bed not knitting", 1, {0, 0x01, 0x00}, {0, 0x00, 0x01}, 0, 10, 8},
        {"disable bit", 1, {0, 0x00, 0x01}, {4, 0x01, 0x00}, 0x01, 10, 13},
        {"disable bit of system 2 is bit 4", 2, {0, 0x00, 0x01}, {4, 0x01, 0x00}, 0x10, 10, 13},
        {"system 1 disable bit leaves system 2", 2, {0, 0x00, 0x01}, {4, 0x01, 0x00}, 0x01, 8, 13},
        {"pair rule: both knit", 1, {1, 0x01, 0x02}, {1, 0x04, 0x08}, 0, 6, 6},
        {"pair rule: idle bed 1 transfers", 1, {1, 0x00, 0x01}, {0, 0x00, 0x00}, 0, 1, 4},
        {"pair rule: idle bed 0 transfers", 2, {5, 0x01, 0x00}, {1, 0x00, 0x01}, 0, 4, 1},
        // The knitting bed without selections is cleaned up only after the pair rule.
        {"pair rule before clean-up", 1, {1, 0x00, 0x00}, {2, 0x01, 0x00}, 0, 0, 4},
        {"mode 0 without selections", 1, {0, 0x00, 0x00}, {0, 0x00, 0x00}, 0, 0, 0},
        // System 3 takes its mode from the low six bits but tests the other bed's whole byte.
        {"system 3 flags hide mode 1 from the partner",
         3,
         {0x41, 0x00, 0x01},
         {0, 0x01, 0x00},
         0,
         16,
         10},
        {"system 3 plain mode 1", 3, {0x01, 0x00, 0x01}, {0, 0x01, 0x00}, 0, 16, 4},
        {"system 3 has no disable bit", 3, {0, 0x00, 0x01}, {4, 0x01, 0x00}, 0x11, 8, 13},
    };
    for (const auto &k : cases) {
        Translator t(66);
        RowBuilder r(66);
        r.needles(k.system, 0, k.bed0.mode, k.bed0.a, k.bed0.b);
        r.needles(k.system, 1, k.bed1.mode, k.bed1.a, k.bed1.b);
        r.set(src::kDisableBed0, k.disable0);
        ConstControlRow out = t.run(r);
        int f = block_of(k.system, 0), g = block_of(k.system, 1);
        EXPECT_EQ(out.action(f), k.expected0) << k.what;
        EXPECT_EQ(out.action(g), k.expected1) << k.what;
        EXPECT_EQ(out.action_copy(f), k.expected0) << k.what;
        EXPECT_EQ(out.action_copy(g), k.expected1) << k.what;
    }
}

// The blocks of one system as the rules give them one after the other: each bed's action,
// the pair rule, then the clean-up of blocks without selections. The translator works them out
// by table; this is the same rules written out test by test, to compare with on many rows.
struct ReferenceBlock {
    uint8_t action;
    uint16_t select_a, select_b;
};

uint8_t reference_action(uint8_t mode, uint8_t a, uint8_t b, bool disabled, uint8_t other_mode,
                         uint8_t other_a, uint8_t other_b) {
    if (mode == 0) {
        if (disabled)
            return action::kSelectAOnly;
        if (b)
            return !a                                   ? action::kSelectBOnly
                   : (other_mode == 1 && (a & other_b)) ? action::kSelectBothFacingKnit
                                                        : action::kSelectBoth;
        if (!a)
            return action::kNone;
        return (other_mode == 1 && (a & other_b)) ? action::kSelectAFacingKnit
                                                  : action::kSelectAOnly;
    }
    if (mode == 1)
        return (other_mode == 0 && (b & other_a)) ? action::kKnitFacingSelect : action::kKnit;
    return mode == 4 ? action::kSelectBoth : action::kNone;
}

void reference_system(const uint8_t *row, size_t f_triple, size_t g_triple, uint8_t mask,
                      bool f_disabled, bool g_disabled, ReferenceBlock &f, ReferenceBlock &g) {
    const uint8_t *ft = row + f_triple, *gt = row + g_triple;
    f = {reference_action(ft[0] & mask, ft[1], ft[2], f_disabled, gt[0], gt[1], gt[2]),
         static_cast<uint16_t>(2 * ft[1]), static_cast<uint16_t>(2 * ft[2])};
    g = {reference_action(gt[0] & mask, gt[1], gt[2], g_disabled, ft[0], ft[1], ft[2]),
         static_cast<uint16_t>(2 * gt[1]), static_cast<uint16_t>(2 * gt[2])};
    const uint8_t fa = f.action, ga = g.action;
    if (fa == action::kNone && ga == action::kKnit) {
        f.action = action::kSelectAFacingKnit;
        f.select_a |= g.select_b;
    } else if (fa == action::kKnit && ga == action::kKnit) {
        f.action = g.action = action::kKnitBothBeds;
        f.select_a |= g.select_b;
        g.select_a |= f.select_b;
    } else if (fa == action::kKnit && ga == action::kNone) {
        g.action = action::kSelectAFacingKnit;
        g.select_a |= f.select_b;
    }
    for (ReferenceBlock *k : {&f, &g})
        if (k->select_a == 0 && k->select_b == 0)
            k->action = action::kNone;
}

// Many rows of modes (system 3's with flag bits), sparse selections and disable bits: every
// block comes out as the rules applied one by one give it.
TEST(RowTranslator, BlocksOfManyRowsFollowTheRulesOneByOne) {
    uint32_t state = 2463534242u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    static const uint8_t kModes[] = {0, 0, 1, 1, 4, 2, 3, 0x40, 0x41, 0x44, 0x81, 0xC0, 0xC4};
    // Selections of few bits, so that they meet and miss, and are often empty.
    auto selection = [&] {
        const uint32_t v = next();
        return static_cast<uint8_t>((v & 3u) == 0 ? 0 : (v >> 8) & (v >> 16) & (v >> 24));
    };
    Translator t(66);
    for (int n = 0; n < 20000; ++n) {
        RowBuilder r(66);
        r.carrier_flags(src::kSys1NoCarriers | src::kSys2NoCarriers);
        r.set(src::kSys3NoCarriers, 0x01);
        for (int sys = 1; sys <= 3; ++sys)
            for (int bed = 0; bed < 2; ++bed) {
                const uint8_t mode = kModes[next() % std::size(kModes)];
                const uint8_t a = selection(), b = selection();
                r.needles(sys, bed, mode, a, b);
            }
        r.set(src::kDisableBed0, static_cast<uint8_t>(next() & 0x11));
        r.set(src::kDisableBed1, static_cast<uint8_t>(next() & 0x11));
        const Bytes in = r.bytes();
        ConstControlRow out = t.run(r);

        ReferenceBlock want[6];
        const uint8_t d0 = in[src::kDisableBed0], d1 = in[src::kDisableBed1];
        reference_system(in.data(), src::kSys1Bed0, src::kSys1Bed1, 0xFF, d0 & 0x01, d1 & 0x01,
                         want[0], want[1]);
        reference_system(in.data(), src::kSys2Bed0, src::kSys2Bed1, 0xFF, d0 & 0x10, d1 & 0x10,
                         want[2], want[3]);
        reference_system(in.data(), src::kSys3Bed0, src::kSys3Bed1, src::kSys3ModeMask, false,
                         false, want[4], want[5]);
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(out.action(k), want[k].action) << "row " << n << " block " << k;
            ASSERT_EQ(out.action_copy(k), want[k].action) << "row " << n << " block " << k;
            ASSERT_EQ(out.select_a(k), want[k].select_a) << "row " << n << " block " << k;
            ASSERT_EQ(out.select_b(k), want[k].select_b) << "row " << n << " block " << k;
        }
    }
}

TEST(RowTranslator, SelectionsAreDoubledAndThePairRuleSharesThem) {
    Translator t;
    RowBuilder r;
    r.needles(1, 0, 1, 0x01, 0x02).needles(1, 1, 1, 0x04, 0x08);  // both knit: 6 and 6
    r.needles(2, 0, 0, 0x00, 0x00).needles(2, 1, 1, 0x10, 0x20);  // bed 0 idle: 4
    ConstControlRow out = t.run(r);
    EXPECT_EQ(out.select_a(0), 0x02 | 0x10);
    EXPECT_EQ(out.select_b(0), 0x04);
    EXPECT_EQ(out.select_a(1), 0x08 | 0x04);
    EXPECT_EQ(out.select_b(1), 0x10);
    EXPECT_EQ(out.action(2), action::kSelectAFacingKnit);
    EXPECT_EQ(out.select_a(2), 0x40);
    EXPECT_EQ(out.select_b(2), 0);
}

// A system that carries yarn while none of its beds acts knits with action 8 on colour 15 of
// bed 0, keeping that bed's own selection B in the low byte; the copy stays 0.
TEST(RowTranslator, CarrierOnlyRule) {
    Translator t(66);
    CarrierRecordBuilder rec(98);
    rec.main_pair(1, 1).main_pair(2, 2).main_pair(3, 3);
    t.carriers({rec});
    RowBuilder r(66);
    r.carrier_record(1);
    r.needles(1, 0, 2, 0x00, 0x03).needles(1, 1, 2, 0x01, 0x00);  // mode 2: no action
    r.needles(2, 0, 1, 0x00, 0x01);                               // system 2 knits
    ConstControlRow out = t.run(r);
    EXPECT_EQ(out.action(0), action::kSelectBOnly);
    EXPECT_EQ(out.action_copy(0), 0);
    EXPECT_EQ(out.select_b(0), 0x8006);
    EXPECT_EQ(out.action(1), 0);
    EXPECT_EQ(out.action(2), action::kKnit);  // a system that acts keeps its actions
    EXPECT_EQ(out.action(4), action::kSelectBOnly);
    EXPECT_EQ(out.select_b(4), 0x8000);
    EXPECT_EQ(out.action(5), 0);
}

TEST(RowTranslator, ShortRowsLeaveSystemThreeEmpty) {
    Translator t(44);
    CarrierRecordBuilder rec(98);
    rec.main_pair(3, 3);
    t.carriers({rec});
    RowBuilder r(44);
    r.carrier_record(1).needles(1, 0, 1, 0x01, 0x01).steps(0, 0x01);
    ConstControlRow out = t.run(r);
    for (size_t i = 40; i < 60; ++i)
        EXPECT_EQ(out.byte(i), 0) << i;
    EXPECT_EQ(out.carriers(3), 0);
}

TEST(RowTranslator, ValidLineIsTheSmallestLineOfTheFirstRow) {
    Translator t;
    RowBuilder first;
    first.lines(9, 5).steps(0, 0x02).steps(1, 0x08);  // lines 9, 5, 10, 4
    t.run(first);
    EXPECT_EQ(t.w.control.g_dat_valid_line, 4);
    RowBuilder later;
    later.lines(2, 1);
    t.run(later);
    EXPECT_EQ(t.w.control.g_dat_valid_line, 4);
}

TEST(RowTranslator, RecordStartsClearedForEveryRow) {
    Translator t;
    RowBuilder busy;
    busy.needles(1, 0, 1, 0xFF, 0xFF).set(src::kSetting105, 3);
    t.run(busy);
    RowBuilder quiet;
    quiet.carrier_flags(src::kSys1NoCarriers | src::kSys2NoCarriers);
    ConstControlRow out = t.run(quiet);
    EXPECT_EQ(out.action(0), 0);
    EXPECT_EQ(out.select_a(0), 0);
    EXPECT_EQ(out.byte(row::kSetting105), 0);
}

}  // namespace
}  // namespace tarvo
