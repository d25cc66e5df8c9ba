#include "control/row_translator.h"

#include <cstring>

#include "base/choose.h"
#include "control/carrier_translation.h"
#include "control/row_settings.h"
#include "records/control_record.h"
#include "records/source_row.h"

namespace tarvo {

int32_t min_nonzero(int32_t a, int32_t b) {
    int32_t m = a < b ? a : b;
    return m != 0 ? m : a + b;
}

namespace {

// Where one SystemBed block takes its needles from in the source row.
struct BlockSource {
    size_t triple;       // mode, selection A, selection B
    bool bed1;           // line pointer b (bed 1) instead of a (bed 0)
    size_t step_byte;    // step bits of this system and bed
    uint8_t step_plus2;  // 0 when the system has no +2 step
    uint8_t step_minus1;
    uint8_t step_plus1;
    size_t disable_byte;  // 0 when the block has no disable bit
    uint8_t disable_bit;
    uint8_t mode_mask;  // system 3 keeps flags in the top two bits of its mode byte
};

constexpr BlockSource kBlocks[kKnittingBlocks] = {
    {src::kSys1Bed0, false, src::kStepsBed0, src::kStepPlus2Sys1, src::kStepMinus1Sys1,
     src::kStepPlus1Sys1, src::kDisableBed0, src::kDisableSys1, 0xFF},
    {src::kSys1Bed1, true, src::kStepsBed1, src::kStepPlus2Sys1, src::kStepMinus1Sys1,
     src::kStepPlus1Sys1, src::kDisableBed1, src::kDisableSys1, 0xFF},
    {src::kSys2Bed0, false, src::kStepsBed0, src::kStepPlus2Sys2, src::kStepMinus1Sys2,
     src::kStepPlus1Sys2, src::kDisableBed0, src::kDisableSys2, 0xFF},
    {src::kSys2Bed1, true, src::kStepsBed1, src::kStepPlus2Sys2, src::kStepMinus1Sys2,
     src::kStepPlus1Sys2, src::kDisableBed1, src::kDisableSys2, 0xFF},
    {src::kSys3Bed0, false, src::kSys3StepsBed0, 0, src::kSys3StepMinus1, src::kSys3StepPlus1, 0, 0,
     src::kSys3ModeMask},
    {src::kSys3Bed1, true, src::kSys3StepsBed1, 0, src::kSys3StepMinus1, src::kSys3StepPlus1, 0, 0,
     src::kSys3ModeMask},
};

// ---- The actions of one system's two beds ----
//
// A bed's action follows from its own mode and selections and from its partner bed's; then a
// knitting bed makes an idle partner transfer onto it, and a bed left without any selected
// needle does nothing. All of that depends on 14 bits of the system's two triples, so the rules
// below are worked out once for every case, into a table, and a row looks up both actions of a
// system at once: the modes and selections of real programs change from row to row, and a
// chain of tests on them is a chain of guesses the processor often gets wrong.

// A mode byte as the rules see it: a bed's own mode is read without system 3's flag bits, its
// partner's mode whole.
enum ModeClass : uint8_t {
    kWhole0,     // 0
    kWhole1,     // 1
    kMasked0,    // 0 without the flag bits, not 0 whole
    kMasked1,    // 1 without the flag bits, not 1 whole
    kMasked4,    // 4 without the flag bits
    kOtherMode,  // anything else
};

constexpr ModeClass mode_class(uint8_t whole, uint8_t mask) {
    const uint8_t m = whole & mask;
    if (whole == 0)
        return kWhole0;
    if (whole == 1)
        return kWhole1;
    if (m == 0)
        return kMasked0;
    if (m == 1)
        return kMasked1;
    return m == 4 ? kMasked4 : kOtherMode;
}

// What one bed's action depends on, beside its partner's.
struct BedCase {
    ModeClass mode;
    bool disabled;  // the block's disable bit is set
    bool has_a;     // selection A is not empty
    bool has_b;     // selection B is not empty
};

// The action of a bed from its own triple, its partner's mode and whether its selection A
// meets the partner's B and its B the partner's A.
constexpr uint8_t bed_action(const BedCase &own, ModeClass partner, bool a_meets, bool b_meets) {
    switch (own.mode) {
        case kWhole0:
        case kMasked0:
            if (own.disabled)
                return action::kSelectAOnly;
            if (own.has_b) {
                if (!own.has_a)
                    return action::kSelectBOnly;
                if (partner != kWhole1)
                    return action::kSelectBoth;
                return a_meets ? action::kSelectBothFacingKnit : action::kSelectBoth;
            }
            if (!own.has_a)
                return action::kNone;
            if (partner != kWhole1)
                return action::kSelectAOnly;
            return a_meets ? action::kSelectAFacingKnit : action::kSelectAOnly;
        case kWhole1:
        case kMasked1:
            if (partner != kWhole0)
                return action::kKnit;
            return b_meets ? action::kKnitFacingSelect : action::kKnit;
        case kMasked4:
            return action::kSelectBoth;
        default:
            return action::kNone;
    }
}

// The two actions of a system, each with bit 7 set when that bed takes its partner's
// selection B into its own A.
struct PairActions {
    uint8_t bed0, bed1;
};
constexpr uint8_t kTakesPartnerB = 0x80;

// Bed 0 (f) and bed 1 (g) of one system; `ab` is f's selection A meeting g's B, `ba` f's B
// meeting g's A.
constexpr PairActions pair_actions(const BedCase &f, const BedCase &g, bool ab, bool ba) {
    uint8_t fa = bed_action(f, g.mode, ab, ba);
    uint8_t ga = bed_action(g, f.mode, ba, ab);
    // A knitting bed beside an idle one makes the idle bed transfer onto it; two knitting beds
    // knit together. Each bed taking part also takes the other bed's selection B into its A.
    const bool f_takes = ga == action::kKnit && (fa == action::kNone || fa == action::kKnit);
    const bool g_takes = fa == action::kKnit && (ga == action::kNone || ga == action::kKnit);
    if (f_takes)
        fa = fa == action::kNone ? action::kSelectAFacingKnit : action::kKnitBothBeds;
    if (g_takes)
        ga = ga == action::kNone ? action::kSelectAFacingKnit : action::kKnitBothBeds;
    // A bed without any selected needle (after taking its partner's B) does nothing.
    if (!f.has_a && !f.has_b && !(f_takes && g.has_b))
        fa = action::kNone;
    if (!g.has_a && !g.has_b && !(g_takes && f.has_b))
        ga = action::kNone;
    return {static_cast<uint8_t>(fa | (f_takes ? kTakesPartnerB : 0)),
            static_cast<uint8_t>(ga | (g_takes ? kTakesPartnerB : 0))};
}

// The 14 bits of a case: both mode classes, then one bit each.
constexpr unsigned kBed1ModeShift = 3, kBed0DisabledShift = 6, kBed1DisabledShift = 7,
                   kBed0HasAShift = 8, kBed0HasBShift = 9, kBed1HasAShift = 10, kBed1HasBShift = 11,
                   kABShift = 12, kBAShift = 13;
constexpr unsigned kPairCases = 1u << 14;

constexpr bool bit_set(unsigned i, unsigned shift) {
    return ((i >> shift) & 1u) != 0;
}

struct PairTable {
    PairActions actions[kPairCases];
};

constexpr PairTable make_pair_table() {
    PairTable t{};
    for (unsigned i = 0; i < kPairCases; ++i) {
        const ModeClass fm = static_cast<ModeClass>(i & 7u);
        const ModeClass gm = static_cast<ModeClass>((i >> kBed1ModeShift) & 7u);
        if (fm > kOtherMode || gm > kOtherMode)
            continue;  // no mode byte gives these
        const BedCase f{fm, bit_set(i, kBed0DisabledShift), bit_set(i, kBed0HasAShift),
                        bit_set(i, kBed0HasBShift)};
        const BedCase g{gm, bit_set(i, kBed1DisabledShift), bit_set(i, kBed1HasAShift),
                        bit_set(i, kBed1HasBShift)};
        t.actions[i] = pair_actions(f, g, bit_set(i, kABShift), bit_set(i, kBAShift));
    }
    return t;
}

constexpr PairTable kPairTable = make_pair_table();

// The mode class of every mode byte, for one mode mask.
struct ModeClassTable {
    uint8_t mode[256];
};

constexpr ModeClassTable make_mode_classes(uint8_t mask) {
    ModeClassTable t{};
    for (unsigned m = 0; m < 256; ++m)
        t.mode[m] = mode_class(static_cast<uint8_t>(m), mask);
    return t;
}

template <uint8_t Mask>
constexpr ModeClassTable kModeClasses = make_mode_classes(Mask);

// Bit `shift` set when b holds.
inline unsigned flag(bool b, unsigned shift) {
    return static_cast<unsigned>(b) << shift;
}

// The actions of system S's two beds from the source row.
template <int S>
PairActions system_actions(const uint8_t *row) {
    constexpr const BlockSource &f = kBlocks[block_of(S, 0)];
    constexpr const BlockSource &g = kBlocks[block_of(S, 1)];
    const uint8_t *ft = row + f.triple, *gt = row + g.triple;
    const uint8_t fa = ft[src::kTripleSelectA], fb = ft[src::kTripleSelectB];
    const uint8_t ga = gt[src::kTripleSelectA], gb = gt[src::kTripleSelectB];
    unsigned i = kModeClasses<f.mode_mask>.mode[ft[src::kTripleMode]] |
                 (static_cast<unsigned>(kModeClasses<g.mode_mask>.mode[gt[src::kTripleMode]])
                  << kBed1ModeShift) |
                 flag(fa != 0, kBed0HasAShift) | flag(fb != 0, kBed0HasBShift) |
                 flag(ga != 0, kBed1HasAShift) | flag(gb != 0, kBed1HasBShift) |
                 flag((fa & gb) != 0, kABShift) | flag((fb & ga) != 0, kBAShift);
    if constexpr (f.disable_bit != 0)
        i |= flag((row[f.disable_byte] & f.disable_bit) != 0, kBed0DisabledShift);
    if constexpr (g.disable_bit != 0)
        i |= flag((row[g.disable_byte] & g.disable_bit) != 0, kBed1DisabledShift);
    return kPairTable.actions[i];
}

// How a bed's line pointer moves for one block: +2 and +1 move the pointer, -1 reads the line
// before it without moving it; the first of them that is set counts.
struct LineStep {
    int8_t delta;    // the block's line against the pointer
    int8_t advance;  // how far the pointer moves: delta or 0
};

constexpr LineStep line_step(uint8_t steps, uint8_t plus2, uint8_t minus1, uint8_t plus1) {
    if (plus2 && (steps & plus2))
        return {2, 2};
    if (steps & minus1)
        return {-1, 0};
    if (steps & plus1)
        return {1, 1};
    return {0, 0};
}

// The step of every step byte, for one system's step bits: one look-up instead of a chain of
// tests on bits that change from row to row.
struct LineStepTable {
    LineStep step[256];
};

constexpr LineStepTable make_line_steps(uint8_t plus2, uint8_t minus1, uint8_t plus1) {
    LineStepTable t{};
    for (unsigned v = 0; v < 256; ++v)
        t.step[v] = line_step(static_cast<uint8_t>(v), plus2, minus1, plus1);
    return t;
}

template <int K>
constexpr LineStepTable kLineSteps = make_line_steps(kBlocks[K].step_plus2, kBlocks[K].step_minus1,
                                                     kBlocks[K].step_plus1);

// The pattern line of block K, which follows its bed's running line pointer.
template <int K>
uint16_t block_line(const uint8_t *row, int32_t &pointer_a, int32_t &pointer_b) {
    constexpr const BlockSource &b = kBlocks[K];
    int32_t &pointer = b.bed1 ? pointer_b : pointer_a;
    const LineStep step = kLineSteps<K>.step[row[b.step_byte]];
    const uint32_t line = static_cast<uint32_t>(pointer) + static_cast<uint32_t>(step.delta);
    pointer =
        static_cast<int32_t>(static_cast<uint32_t>(pointer) + static_cast<uint32_t>(step.advance));
    // Line 0 would mean "no line": the first line is written instead.
    const uint16_t written = static_cast<uint16_t>(line);
    return static_cast<uint16_t>(written | (written == 0));
}

// Block K of the record: its line, both action bytes and its selections, the selection A with
// the partner's selection B when the bed takes it.
template <int K>
void write_block(ControlRow rec, const uint8_t *row, uint16_t line, uint8_t action,
                 uint16_t partner_b) {
    constexpr const BlockSource &b = kBlocks[K];
    const uint8_t a = static_cast<uint8_t>(action & ~kTakesPartnerB);
    const uint16_t sel_a = static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectA]);
    rec.set_pattern_line(K, line);
    rec.set_action(K, a);
    rec.set_action_copy(K, a);
    rec.set_select_b(K, static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectB]));
    rec.set_select_a(
        K, static_cast<uint16_t>(sel_a |
                                 (partner_b & mask_if<uint16_t>((action & kTakesPartnerB) != 0))));
}

// Both blocks of system S. The lines are taken bed 0 first, as the pointers move.
template <int S>
void translate_system(ControlRow rec, const uint8_t *row, int32_t &pointer_a, int32_t &pointer_b) {
    constexpr int f = block_of(S, 0), g = block_of(S, 1);
    const uint16_t f_line = block_line<f>(row, pointer_a, pointer_b);
    const uint16_t g_line = block_line<g>(row, pointer_a, pointer_b);
    const PairActions actions = system_actions<S>(row);
    const uint16_t f_b = static_cast<uint16_t>(2 * row[kBlocks[f].triple + src::kTripleSelectB]);
    const uint16_t g_b = static_cast<uint16_t>(2 * row[kBlocks[g].triple + src::kTripleSelectB]);
    write_block<f>(rec, row, f_line, actions.bed0, g_b);
    write_block<g>(rec, row, g_line, actions.bed1, f_b);
}

// A system that carries yarn while neither of its beds acts knits with action 8 on bed 0, on
// selection bit 15 only (bed 0 keeps the low byte of its own selection B).
void knit_carrier_only_systems(ControlRow rec) {
    for (int s = 1; s <= 3; ++s) {
        int f = block_of(s, 0), g = block_of(s, 1);
        if (rec.carriers(s) != 0 && rec.action(f) == action::kNone &&
            rec.action(g) == action::kNone) {
            rec.set_action(f, action::kSelectBOnly);
            rec.set_select_b(f, static_cast<uint16_t>((rec.select_b(f) & 0x00FF) | 0x8000));
        }
    }
}

}  // namespace

bool translate_row(Conversion &c, ControlWork &w, ControlImage &file, std::span<uint8_t> row,
                   uint8_t *record) {
    if (!record || row.size() < static_cast<size_t>(w.source.row_length))
        return false;
    std::span<const uint8_t> in(row);
    if (c.options.no_board())
        expect_loop_start(w, file, in);
    clear_control_record(record);
    ControlRow rec(record);

    // The line pointers live in locals while the blocks are translated: the compiler need not
    // reload them after every byte written to the row.
    int32_t pointer_a = w.control.line_pointer_a, pointer_b = w.control.line_pointer_b;
    uint16_t line_a = u16le(row.data() + src::kLineBed0);
    uint16_t line_b = u16le(row.data() + src::kLineBed1);
    if (line_a)
        pointer_a = line_a;
    if (line_b)
        pointer_b = line_b;
    const uint8_t *bytes = row.data();
    translate_system<1>(rec, bytes, pointer_a, pointer_b);
    translate_system<2>(rec, bytes, pointer_a, pointer_b);
    // Short rows have no system 3: its blocks stay empty.
    if (w.source.row_length > kShortRow)
        translate_system<3>(rec, bytes, pointer_a, pointer_b);
    w.control.line_pointer_a = pointer_a;
    w.control.line_pointer_b = pointer_b;

    translate_carriers(c, w, row, rec);
    knit_carrier_only_systems(rec);

    if (w.control.g_dat_valid_line == 0) {
        int32_t v = rec.pattern_line(0);
        for (int k = 1; k < 4; ++k)
            v = min_nonzero(v, rec.pattern_line(k));
        if (v != 0)
            w.control.g_dat_valid_line = v;
    }

    // Tracking the three systems' carriers one after the other finds the same carriers new at
    // this row as tracking them together once.
    track_carriers(w.control,
                   static_cast<uint8_t>(rec.carriers(1) | rec.carriers(2) | rec.carriers(3)));
    translate_row_settings(w, in, rec);
    translate_loop_fields(c, w, file, in, rec);
    return true;
}

}  // namespace tarvo
