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

// The action of a block from its own mode and selections and the partner bed's triple,
// whose mode byte is compared whole (for system 3 with its flag bits).
inline uint8_t action_of(const uint8_t *row, const BlockSource &b) {
    const uint8_t *own = row + b.triple;
    const uint8_t *other = row + kBlocks[b.partner].triple;
    uint8_t mode = own[src::kTripleMode] & b.mode_mask;
    uint8_t sel_a = own[src::kTripleSelectA];
    uint8_t sel_b = own[src::kTripleSelectB];
    uint8_t other_mode = other[src::kTripleMode];
    uint8_t other_a = other[src::kTripleSelectA];
    uint8_t other_b = other[src::kTripleSelectB];
    switch (mode) {
        case 0:
            if (b.disable_bit && (row[b.disable_byte] & b.disable_bit))
                return action::kSelectAOnly;
            if (sel_b) {
                if (!sel_a)
                    return action::kSelectBOnly;
                if (other_mode != 1)
                    return action::kMode0Both;
                return (sel_a & other_b) ? action::kBothSelections : action::kMode0Both;
            }
            if (!sel_a)
                return action::kNone;
            if (other_mode != 1)
                return action::kSelectAOnly;
            return (sel_a & other_b) ? action::kTransferA : action::kSelectAOnly;
        case 1:
            if (other_mode != 0)
                return action::kKnit;
            return (sel_b & other_a) ? action::kKnitMeets : action::kKnit;
        case 4:
            return action::kMode0Both;
        default:
            return action::kNone;
    }
}

// Pattern line, action and selections of block K. The line follows the bed's running line
// pointer: +2 and +1 move the pointer, -1 reads the line before it without moving it. The
// block is a template argument so that its source offsets and step bits are constants.
template <int K>
void translate_block(const uint8_t *row, ControlRow rec, int32_t &pointer_a, int32_t &pointer_b) {
    constexpr int k = K;
    constexpr const BlockSource &b = kBlocks[K];
    int32_t &pointer = b.bed1 ? pointer_b : pointer_a;
    uint8_t steps = row[b.step_byte];
    uint32_t line = static_cast<uint32_t>(pointer);
    if (b.step_plus2 && (steps & b.step_plus2)) {
        line += 2;
        pointer = static_cast<int32_t>(line);
    } else if (steps & b.step_minus1) {
        line -= 1;
    } else if (steps & b.step_plus1) {
        line += 1;
        pointer = static_cast<int32_t>(line);
    }
    uint16_t written = static_cast<uint16_t>(line);
    rec.set_pattern_line(k, written == 0 ? 1 : written);
    uint8_t a = action_of(row, b);
    rec.set_action(k, a);
    rec.set_action_copy(k, a);
    rec.set_select_b(k, static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectB]));
    rec.set_select_a(k, static_cast<uint16_t>(2 * row[b.triple + src::kTripleSelectA]));
}

void set_both_actions(ControlRow rec, int k, uint8_t a) {
    rec.set_action(k, a);
    rec.set_action_copy(k, a);
}

// A knitting bed beside an idle one makes the idle bed transfer onto it; two knitting beds
// knit together. Each bed taking part also takes the other bed's selection B into its A.
void apply_pair_rule(ControlRow rec) {
    for (int s = 1; s <= 4; ++s) {
        int f = block_of(s, 0), g = block_of(s, 1);
        uint8_t fa = rec.action(f), ga = rec.action(g);
        if (fa == action::kNone && ga == action::kKnit) {
            set_both_actions(rec, f, action::kTransferA);
            rec.set_select_a(f, rec.select_a(f) | rec.select_b(g));
        } else if (fa == action::kKnit && ga == action::kKnit) {
            set_both_actions(rec, f, action::kBothBeds);
            set_both_actions(rec, g, action::kBothBeds);
            uint16_t fb = rec.select_b(f), gb = rec.select_b(g);
            rec.set_select_a(f, rec.select_a(f) | gb);
            rec.set_select_a(g, rec.select_a(g) | fb);
        } else if (fa == action::kKnit && ga == action::kNone) {
            set_both_actions(rec, g, action::kTransferA);
            rec.set_select_a(g, rec.select_a(g) | rec.select_b(f));
        }
    }
}

// Blocks without any selected needle do nothing. A system that carries yarn while neither of
// its beds acts knits with action 8 on bed 0, on selection bit 15 only.
void clean_up_idle_blocks(ControlRow rec) {
    for (int k = 0; k < 6; ++k)
        if (rec.select_a(k) == 0 && rec.select_b(k) == 0)
            set_both_actions(rec, k, action::kNone);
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
    const int blocks = c.source.row_length > kShortRow ? 6 : 4;
    const uint8_t *bytes = row.data();
    translate_block<0>(bytes, rec, pointer_a, pointer_b);
    translate_block<1>(bytes, rec, pointer_a, pointer_b);
    translate_block<2>(bytes, rec, pointer_a, pointer_b);
    translate_block<3>(bytes, rec, pointer_a, pointer_b);
    if (blocks == 6) {
        translate_block<4>(bytes, rec, pointer_a, pointer_b);
        translate_block<5>(bytes, rec, pointer_a, pointer_b);
    }
    c.control.line_pointer_a = pointer_a;
    c.control.line_pointer_b = pointer_b;

    apply_pair_rule(rec);
    translate_carriers(c, row, rec);
    clean_up_idle_blocks(rec);

    if (c.control.g_dat_valid_line == 0) {
        int32_t v = rec.pattern_line(0);
        for (int k = 1; k < 4; ++k)
            v = min_nonzero(v, rec.pattern_line(k));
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
