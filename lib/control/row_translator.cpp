#include "control/row_translator.h"

#include <cstring>

#include "control/carrier_translation.h"
#include "control/control_record.h"
#include "control/row_settings.h"
#include "source/source_row.h"

namespace tarvo {

int32_t min_nonzero(int32_t a, int32_t b) {
    int32_t m = a < b ? a : b;
    return m != 0 ? m : a + b;
}

namespace {

// Where one SystemBed block takes its needles from in the source row.
struct BlockSource {
    size_t triple;       // mode, selection A, selection B
    int partner;         // the other bed's block of the same system
    bool bed1;           // line pointer b (bed 1) instead of a (bed 0)
    size_t step_byte;    // step bits of this system and bed
    uint8_t step_plus2;  // 0 when the system has no +2 step
    uint8_t step_minus1;
    uint8_t step_plus1;
    size_t disable_byte;  // 0 when the block has no disable bit
    uint8_t disable_bit;
    uint8_t mode_mask;  // system 3 keeps flags in the top two bits of its mode byte
};

constexpr BlockSource kBlocks[6] = {
    {src::kSys1Bed0, 1, false, src::kStepsBed0, 0x10, 0x04, 0x01, src::kDisableBed0, 0x01, 0xFF},
    {src::kSys1Bed1, 0, true, src::kStepsBed1, 0x10, 0x04, 0x01, src::kDisableBed1, 0x01, 0xFF},
    {src::kSys2Bed0, 3, false, src::kStepsBed0, 0x20, 0x08, 0x02, src::kDisableBed0, 0x10, 0xFF},
    {src::kSys2Bed1, 2, true, src::kStepsBed1, 0x20, 0x08, 0x02, src::kDisableBed1, 0x10, 0xFF},
    {src::kSys3Bed0, 5, false, src::kSys3StepsBed0, 0, 0x08, 0x01, 0, 0, src::kSys3ModeMask},
    {src::kSys3Bed1, 4, true, src::kSys3StepsBed1, 0, 0x08, 0x01, 0, 0, src::kSys3ModeMask},
};

// The action of a block, told by what matters of its own mode and selections and of the
// partner bed's triple (whose mode byte is compared whole, for system 3 with its flag bits).
struct ActionCase {
    int mode_class;   // own mode: 0, 1, 4 or anything else
    bool disabled;    // the block's disable bit is set
    bool has_a;       // own selection A is not empty
    bool has_b;       // own selection B is not empty
    bool other_is_1;  // partner mode is 1
    bool other_is_0;  // partner mode is 0
    bool a_meets;     // own selection A meets the partner's selection B
    bool b_meets;     // own selection B meets the partner's selection A
};

constexpr int kModeClass0 = 0, kModeClass1 = 1, kModeClass4 = 2, kModeClassOther = 3;

constexpr uint8_t action_of(const ActionCase &x) {
    switch (x.mode_class) {
        case kModeClass0:
            if (x.disabled)
                return action::kSelectAOnly;
            if (x.has_b) {
                if (!x.has_a)
                    return action::kSelectBOnly;
                if (!x.other_is_1)
                    return action::kMode0Both;
                return x.a_meets ? action::kBothSelections : action::kMode0Both;
            }
            if (!x.has_a)
                return action::kNone;
            if (!x.other_is_1)
                return action::kSelectAOnly;
            return x.a_meets ? action::kTransferA : action::kSelectAOnly;
        case kModeClass1:
            if (!x.other_is_0)
                return action::kKnit;
            return x.b_meets ? action::kKnitMeets : action::kKnit;
        case kModeClass4:
            return action::kMode0Both;
        default:
            return action::kNone;
    }
}

// The cases packed into 9 bits, so that every action is one table look-up: the modes and
// selections of real programs change from row to row, and a chain of tests on them is a chain
// of guesses the processor often gets wrong.
constexpr unsigned kDisabledBit = 1u << 2, kHasABit = 1u << 3, kHasBBit = 1u << 4,
                   kOtherIs1Bit = 1u << 5, kOtherIs0Bit = 1u << 6, kAMeetsBit = 1u << 7,
                   kBMeetsBit = 1u << 8;
constexpr unsigned kActionCases = 1u << 9;

constexpr ActionCase unpack(unsigned i) {
    return {static_cast<int>(i & 3u), (i & kDisabledBit) != 0, (i & kHasABit) != 0,
            (i & kHasBBit) != 0,      (i & kOtherIs1Bit) != 0, (i & kOtherIs0Bit) != 0,
            (i & kAMeetsBit) != 0,    (i & kBMeetsBit) != 0};
}

struct ActionTable {
    uint8_t action[kActionCases];
    uint8_t mode_class[256];
};

constexpr ActionTable make_action_table() {
    ActionTable t{};
    for (unsigned i = 0; i < kActionCases; ++i)
        t.action[i] = action_of(unpack(i));
    for (unsigned m = 0; m < 256; ++m)
        t.mode_class[m] = m == 0   ? kModeClass0
                          : m == 1 ? kModeClass1
                          : m == 4 ? kModeClass4
                                   : kModeClassOther;
    return t;
}

constexpr ActionTable kActionTable = make_action_table();

// One block while the row is translated, before it is written to the record.
struct Block {
    uint16_t line;
    uint8_t action;
    uint16_t select_a, select_b;
};

inline unsigned flag(bool b, unsigned bit) {
    return b ? bit : 0u;
}

// The action of block K from the source row.
template <int K>
uint8_t block_action(const uint8_t *row) {
    constexpr const BlockSource &b = kBlocks[K];
    const uint8_t *own = row + b.triple;
    const uint8_t *other = row + kBlocks[b.partner].triple;
    const uint8_t sel_a = own[src::kTripleSelectA], sel_b = own[src::kTripleSelectB];
    const uint8_t other_mode = other[src::kTripleMode];
    bool disabled = false;
    if constexpr (b.disable_bit != 0)
        disabled = (row[b.disable_byte] & b.disable_bit) != 0;
    const unsigned i = kActionTable.mode_class[own[src::kTripleMode] & b.mode_mask] |
                       flag(disabled, kDisabledBit) | flag(sel_a != 0, kHasABit) |
                       flag(sel_b != 0, kHasBBit) | flag(other_mode == 1, kOtherIs1Bit) |
                       flag(other_mode == 0, kOtherIs0Bit) |
                       flag((sel_a & other[src::kTripleSelectB]) != 0, kAMeetsBit) |
                       flag((sel_b & other[src::kTripleSelectA]) != 0, kBMeetsBit);
    return kActionTable.action[i];
}

// How a bed's line pointer moves for one block: +2 and +1 move the pointer, -1 reads the line
// before it without moving it; the first of them that is set counts.
struct LineStep {
    int8_t delta;  // the block's line against the pointer
    int8_t moves;  // -1 when the pointer moves to that line, else 0 (a mask)
};

constexpr LineStep line_step(uint8_t steps, uint8_t plus2, uint8_t minus1, uint8_t plus1) {
    if (plus2 && (steps & plus2))
        return {2, -1};
    if (steps & minus1)
        return {-1, 0};
    if (steps & plus1)
        return {1, -1};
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

// Pattern line, action and selections of block K, which follows its bed's running line pointer.
// The block is a template argument so that its source offsets and step bits are constants.
template <int K>
Block translate_block(const uint8_t *row, int32_t &pointer_a, int32_t &pointer_b) {
    constexpr const BlockSource &b = kBlocks[K];
    int32_t &pointer = b.bed1 ? pointer_b : pointer_a;
    const LineStep step = kLineSteps<K>.step[row[b.step_byte]];
    const uint32_t line = static_cast<uint32_t>(pointer) + static_cast<uint32_t>(step.delta);
    pointer = static_cast<int32_t>(static_cast<uint32_t>(pointer) +
                                   (static_cast<uint32_t>(step.delta) &
                                    static_cast<uint32_t>(static_cast<int32_t>(step.moves))));
    // Line 0 would mean "no line": the first line is written instead.
    const uint16_t written = static_cast<uint16_t>(line);
    return {static_cast<uint16_t>(written | (written == 0)), block_action<K>(row),
            static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectA]),
            static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectB])};
}

// A mask of all ones when b holds, else 0.
inline uint16_t mask_if(bool b) {
    return static_cast<uint16_t>(-static_cast<int>(b));
}

// A knitting bed beside an idle one makes the idle bed transfer onto it (action 4); two knitting
// beds knit together (action 6 on both). Each bed taking part also takes the other bed's
// selection B into its A. Worked out without branches: 0 + 4 = 4 and 1 + 5 = 6.
inline void apply_pair_rule(Block &f, Block &g) {
    const uint8_t fa = f.action, ga = g.action;
    const bool f_takes = ga == action::kKnit && fa <= action::kKnit;
    const bool g_takes = fa == action::kKnit && ga <= action::kKnit;
    static_assert(action::kNone == 0 && action::kKnit == 1 && action::kTransferA == 4 &&
                  action::kBothBeds == 6);
    f.select_a = static_cast<uint16_t>(f.select_a | (g.select_b & mask_if(f_takes)));
    g.select_a = static_cast<uint16_t>(g.select_a | (f.select_b & mask_if(g_takes)));
    f.action = static_cast<uint8_t>(fa + ((4 + fa) & mask_if(f_takes)));
    g.action = static_cast<uint8_t>(ga + ((4 + ga) & mask_if(g_takes)));
}

// Blocks without any selected needle do nothing; both action bytes carry the action.
inline void write_block(ControlRow rec, int k, const Block &b) {
    const uint8_t a = static_cast<uint8_t>(b.action & mask_if((b.select_a | b.select_b) != 0));
    rec.set_pattern_line(k, b.line);
    rec.set_action(k, a);
    rec.set_action_copy(k, a);
    rec.set_select_b(k, b.select_b);
    rec.set_select_a(k, b.select_a);
}

// A system that carries yarn while neither of its beds acts knits with action 8 on bed 0, on
// selection bit 15 only.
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

bool translate_row(Conversion &c, ControlImage &file, std::span<uint8_t> row, uint8_t *record) {
    if (!record || row.size() < static_cast<size_t>(c.source.row_length))
        return false;
    clear_control_record(record);
    ControlRow rec(record);
    std::span<const uint8_t> in(row);

    // The line pointers live in locals while the blocks are translated: the compiler need not
    // reload them after every byte written to the row.
    int32_t pointer_a = c.control.line_pointer_a, pointer_b = c.control.line_pointer_b;
    uint16_t line_a = u16le(row.data() + src::kLineBed0);
    uint16_t line_b = u16le(row.data() + src::kLineBed1);
    if (line_a)
        pointer_a = line_a;
    if (line_b)
        pointer_b = line_b;
    const uint8_t *bytes = row.data();
    Block blocks[6];
    blocks[0] = translate_block<0>(bytes, pointer_a, pointer_b);
    blocks[1] = translate_block<1>(bytes, pointer_a, pointer_b);
    blocks[2] = translate_block<2>(bytes, pointer_a, pointer_b);
    blocks[3] = translate_block<3>(bytes, pointer_a, pointer_b);
    apply_pair_rule(blocks[0], blocks[1]);
    apply_pair_rule(blocks[2], blocks[3]);
    for (int k = 0; k < 4; ++k)
        write_block(rec, k, blocks[k]);
    // Short rows have no system 3: its blocks stay empty.
    if (c.source.row_length > kShortRow) {
        blocks[4] = translate_block<4>(bytes, pointer_a, pointer_b);
        blocks[5] = translate_block<5>(bytes, pointer_a, pointer_b);
        apply_pair_rule(blocks[4], blocks[5]);
        write_block(rec, 4, blocks[4]);
        write_block(rec, 5, blocks[5]);
    }
    c.control.line_pointer_a = pointer_a;
    c.control.line_pointer_b = pointer_b;

    translate_carriers(c, row, rec);
    knit_carrier_only_systems(rec);

    if (c.control.g_dat_valid_line == 0) {
        int32_t v = blocks[0].line;
        for (int k = 1; k < 4; ++k)
            v = min_nonzero(v, blocks[k].line);
        if (v != 0)
            c.control.g_dat_valid_line = v;
    }

    // Tracking the three systems' carriers one after the other finds the same carriers new at
    // this row as tracking them together once.
    track_carriers(c.control,
                   static_cast<uint8_t>(rec.carriers(1) | rec.carriers(2) | rec.carriers(3)));
    translate_row_settings(c, in, rec);
    translate_loop_fields(c, file, in, rec);
    return true;
}

}  // namespace tarvo
