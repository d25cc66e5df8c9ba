// The control file (.con): a 128-byte ControlHeader of zeros followed by one 128-byte ControlRow
// per knitting row, in knitting order. This header is the one description of the row layout;
// every stage reads and writes rows through the offsets and accessors below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/bytes.h"

namespace tarvo {

inline constexpr size_t kControlRecordSize = 128;
inline constexpr size_t kControlHeaderSize = kControlRecordSize;

// Number of ControlRows in a control file image of the given size.
inline size_t control_row_count(size_t file_size) {
    return file_size < kControlHeaderSize ? 0
                                          : (file_size - kControlHeaderSize) / kControlRecordSize;
}
// Byte offset of row i (from 0) in the control file.
inline size_t control_row_offset(size_t i) {
    return kControlHeaderSize + kControlRecordSize * i;
}

// Sets a whole record to zero. A copy of a zero record of the known size compiles to a few
// wide stores, where a memset of the record is a string instruction slow to start; the row
// translation clears one record per row.
inline void clear_control_record(uint8_t *record) {
    static constexpr uint8_t kZeroRecord[kControlRecordSize] = {};
    std::memcpy(record, kZeroRecord, kControlRecordSize);
}

// ---- SystemBed blocks: eight blocks of 10 bytes, block k = system k/2 + 1, bed k%2 ----
inline constexpr int kSystemBedBlocks = 8;
// The blocks that can hold knitting, those of systems 1 to 3: blocks 6 and 7 (system 4) carry
// only slot bytes and the take-out mark.
inline constexpr int kKnittingBlocks = 6;
inline constexpr size_t kBlockSize = 10;
inline constexpr size_t block_offset(int k) {
    return kBlockSize * static_cast<size_t>(k);
}
inline constexpr int block_system(int k) {
    return k / 2 + 1;
}
inline constexpr int block_bed(int k) {
    return k % 2;
}
inline constexpr int block_of(int system, int bed) {
    return 2 * (system - 1) + bed;
}

namespace block {
inline constexpr size_t kPatternLine = 0;  // 16-bit LE, 1-based pattern line, 0 = none
inline constexpr size_t kAction = 2;       // action code
inline constexpr size_t kSelectB = 3;      // 16-bit LE selection mask B (bit c = colour c)
inline constexpr size_t kSlotSys1 = 5;     // entry k+1 of system 1's carrier slot list
inline constexpr size_t kActionCopy = 6;   // second action byte
inline constexpr size_t kSelectA = 7;      // 16-bit LE selection mask A
inline constexpr size_t kSlotSys2 = 9;     // entry k+9 of system 2's carrier slot list
}  // namespace block

// ---- bytes 80 to 127 ----
namespace row {
inline constexpr size_t kCarriersSys1 = 81;
inline constexpr size_t kCarrierModeSys1 = 82;
inline constexpr size_t kCarriersSys2 = 84;
inline constexpr size_t kCarrierModeSys2 = 85;
inline constexpr size_t kCarriersSys3 = 87;
inline constexpr size_t kCarrierModeSys3 = 88;
// Bytes 92 to 120 carry the row settings for the machine. A setting is named by its byte, and
// by its role where the layout gives one: setting 92 is system 1's (byte 92) and system 2's
// (byte 102, with a fallback of its own), and some bytes are copies of another. The comments
// say where each comes from.
inline constexpr size_t kSetting92Sys1 = 92;  // from source byte 6, 1 to 31, else 94
inline constexpr size_t kSetting93 = 93;      // from source bytes 14 and 1
inline constexpr size_t kSetting94 = 94;      // from source byte 5
inline constexpr size_t kSetting95Copy94 = 95;
inline constexpr size_t kSetting96Copy94 = 96;
inline constexpr size_t kSetting97 = 97;
// Bytes 98 and 116 mark the rows that the elastic and carrier entry passes keep (stamp::).
inline constexpr size_t kKeptMark98 = 98;  // 0xAA on a kept row
inline constexpr size_t kRowWord = 100;    // 16-bit BIG-endian coded row word, high byte in 100
inline constexpr size_t kRowWordHigh = 100;
inline constexpr size_t kRowWordLow = 101;
inline constexpr size_t kSetting102Sys2 = 102;    // setting 92 of system 2: its own fallback to 94
inline constexpr size_t kSetting103Held92 = 103;  // setting 92 before the fallback to 94
inline constexpr size_t kSetting105 = 105;        // from source byte 15
inline constexpr size_t kSetting106 = 106;        // from source byte 2, OR-ed merge bits
inline constexpr size_t kSetting107 = 107;        // from source byte 8, held over
inline constexpr size_t kSetting108 = 108;        // 1
inline constexpr size_t kSetting110 = 110;        // from source byte 14
inline constexpr size_t kFirstTakeOut8 = 111;     // 1 on the first take-out of carrier 8
inline constexpr size_t kSetting112Copy94 = 112;
inline constexpr size_t kRowNumber = 113;     // 16-bit LE main row number (standard mode)
inline constexpr size_t kLoopId = 113;        // no-board mode: loop id on a loop end row
inline constexpr size_t kLoopCountLow = 114;  // no-board mode: low 8 bits of the repeat count
inline constexpr size_t kKeptMark116 = 116;   // bit 7 a kept row, bit 0 the last row of the file
inline constexpr size_t kSetting119 = 119;    // 1
inline constexpr size_t kSetting120 = 120;    // 1
inline constexpr size_t kSlotSummary =
    121;  // bit 7 slot lists present; bits 0-4 slots holding carrier 1
inline constexpr size_t kLoopBack = 122;       // 16-bit LE loop-back distance; resolved: start row
inline constexpr size_t kModuleRowFlag = 122;  // no-board mode: 1 on module rows
inline constexpr size_t kLoopEndRow = 124;     // 16-bit LE: resolved loop end row
inline constexpr size_t kLoopListRef = 124;    // no-board mode: 32-bit LE loop_list_ref
inline constexpr size_t kRepeatCount = 126;    // 16-bit LE repeat count
}  // namespace row

// ---- value codes ----
// The two forms of the coded row word in bytes 100-101, to which a count is added.
namespace row_word {
inline constexpr uint16_t kFirstForm = 0x8000;
inline constexpr uint16_t kSecondForm = 0xC000;
inline constexpr uint8_t kFirstFormHigh = kFirstForm >> 8;  // byte 100 of the first form
}  // namespace row_word

namespace action {
// A bed knits (mode 1) or selects (mode 0) the needles of its selections; where the facing bed
// of the same system knits, or selects the same colours, the code says so.
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kKnit = 1;  // source mode 1
// Mode 0 with selection A only, where the facing bed is in mode 1 and its selection B shares a
// colour with selection A; or, by the pair rule, an idle bed facing a bed that knits.
inline constexpr uint8_t kSelectAFacingKnit = 4;
inline constexpr uint8_t kKnitBothBeds = 6;  // the pair rule: both beds of the system knit
// Mode 0 with both selections, where the facing bed is in mode 1 and its selection B shares a
// colour with selection A.
inline constexpr uint8_t kSelectBothFacingKnit = 7;
inline constexpr uint8_t kSelectBOnly = 8;   // mode 0 with selection B only; carrier-only rule
inline constexpr uint8_t kSelectAOnly = 10;  // mode 0 with selection A only; disable bit
// A selecting code that no stage writes; the overlap rule counts it with 8, 10 and 13.
inline constexpr uint8_t kSelectReserved = 12;
inline constexpr uint8_t kSelectBoth = 13;  // mode 0 with both selections; mode 4
// Mode 1 where the facing bed is in mode 0 and its selection A shares a colour with this bed's
// selection B.
inline constexpr uint8_t kKnitFacingSelect = 16;
}  // namespace action

namespace carrier_mode {
inline constexpr uint8_t kPlain = 0x00;
inline constexpr uint8_t kPlainMarked = 0x80;
inline constexpr uint8_t kBringIn = 0x81;
inline constexpr uint8_t kTakeOut = 0x82;
inline constexpr uint8_t kBringInBit = 0x01;  // set in a mode byte that brings carriers in
inline constexpr uint8_t kTakeOutBit = 0x02;  // set in a mode byte that takes carriers out
inline constexpr uint8_t kMarkBit = 0x80;     // set in every code but plain use
}  // namespace carrier_mode

// The carrier slot lists: eight slots per system, each slot byte two carriers as number - 1
// (the first in the low half), and the summary byte that says which slots are real.
inline constexpr int kCarrierSlots = 8;
namespace slot_byte {
inline constexpr uint8_t kFirstHalf = 0x0F;   // the first carrier, number - 1
inline constexpr uint8_t kSecondHalf = 0xF0;  // the second carrier, number - 1
}  // namespace slot_byte
namespace slot_summary {
inline constexpr uint8_t kListsPresent = 0x80;  // the row has slot lists
}  // namespace slot_summary

// Stamps of the rows that the carrier entry pass keeps, and the end mark of the last row.
namespace stamp {
inline constexpr uint8_t kKeptRow98 = 0xAA;
inline constexpr uint8_t kKeptRow116 = 0x80;  // OR-ed into byte 116
inline constexpr uint8_t kLastRow116 = 0x01;  // byte 116 of the last row before the OR
}  // namespace stamp

// Byte 60 (block 6) is set to this when system 1 takes its carriers out.
inline constexpr size_t kTakeOutMarkByte = 60;
inline constexpr uint8_t kTakeOutMark = 0x88;

// The bit of pattern colour c (0 to 15) in a selection mask.
inline constexpr uint16_t colour_bit(int c) {
    return static_cast<uint16_t>(1u << c);
}

// Carrier n (1 to 8) in a carrier mask; 0 for numbers outside 1 to 8.
inline constexpr uint8_t carrier_bit(int n) {
    return (n >= 1 && n <= 8) ? static_cast<uint8_t>(0x80u >> (n - 1)) : 0;
}
// Carrier 8, the carrier of the cast-on.
inline constexpr uint8_t kCarrier8 = carrier_bit(8);

// A view of one 128-byte ControlRow in a buffer, with typed accessors for its fields. Byte is
// uint8_t for a view that may change the row (ControlRow) or const uint8_t for one that only
// reads it (ConstControlRow); the setters exist only in the first, which converts to the second.
template <typename Byte>
class BasicControlRow {
    static constexpr bool kMutable = !std::is_const_v<Byte>;

  public:
    explicit BasicControlRow(Byte *p) : p_(p) {}
    // A read-only view of a row that a mutable view shows.
    template <typename Other>
    requires(!kMutable && std::is_same_v<Other, uint8_t>)
        BasicControlRow(const BasicControlRow<Other> &other)
        : p_(other.data()) {}

    Byte *data() const { return p_; }
    Byte &byte(size_t off) const { return p_[off]; }

    // SystemBed block fields.
    uint16_t pattern_line(int k) const { return u16le(p_ + block_offset(k) + block::kPatternLine); }
    void set_pattern_line(int k, uint16_t v) const requires kMutable {
        put_u16le(p_ + block_offset(k) + block::kPatternLine, v);
    }
    uint8_t action(int k) const { return p_[block_offset(k) + block::kAction]; }
    void set_action(int k, uint8_t v) const requires kMutable {
        p_[block_offset(k) + block::kAction] = v;
    }
    uint8_t action_copy(int k) const { return p_[block_offset(k) + block::kActionCopy]; }
    void set_action_copy(int k, uint8_t v) const requires kMutable {
        p_[block_offset(k) + block::kActionCopy] = v;
    }
    // The effective action: action, or action_copy when action is 0.
    uint8_t effective_action(int k) const { return action(k) ? action(k) : action_copy(k); }
    uint16_t select_a(int k) const { return u16le(p_ + block_offset(k) + block::kSelectA); }
    void set_select_a(int k, uint16_t v) const requires kMutable {
        put_u16le(p_ + block_offset(k) + block::kSelectA, v);
    }
    uint16_t select_b(int k) const { return u16le(p_ + block_offset(k) + block::kSelectB); }
    void set_select_b(int k, uint16_t v) const requires kMutable {
        put_u16le(p_ + block_offset(k) + block::kSelectB, v);
    }
    // Slot j (1 to 8) of system 1's and of system 2's carrier slot list.
    uint8_t slot_sys1(int j) const { return p_[block_offset(j - 1) + block::kSlotSys1]; }
    void set_slot_sys1(int j, uint8_t v) const requires kMutable {
        p_[block_offset(j - 1) + block::kSlotSys1] = v;
    }
    uint8_t slot_sys2(int j) const { return p_[block_offset(j - 1) + block::kSlotSys2]; }
    void set_slot_sys2(int j, uint8_t v) const requires kMutable {
        p_[block_offset(j - 1) + block::kSlotSys2] = v;
    }

    // Carriers of system s (1 to 3).
    static constexpr size_t carriers_offset(int s) { return row::kCarriersSys1 + 3 * (s - 1); }
    static constexpr size_t carrier_mode_offset(int s) {
        return row::kCarrierModeSys1 + 3 * (s - 1);
    }
    uint8_t carriers(int s) const { return p_[carriers_offset(s)]; }
    void set_carriers(int s, uint8_t v) const requires kMutable { p_[carriers_offset(s)] = v; }
    uint8_t carrier_mode(int s) const { return p_[carrier_mode_offset(s)]; }
    void set_carrier_mode(int s, uint8_t v) const requires kMutable {
        p_[carrier_mode_offset(s)] = v;
    }

    uint16_t row_word() const { return u16be(p_ + row::kRowWord); }
    void set_row_word(uint16_t v) const requires kMutable { put_u16be(p_ + row::kRowWord, v); }
    uint16_t row_number() const { return u16le(p_ + row::kRowNumber); }
    void set_row_number(uint16_t v) const requires kMutable { put_u16le(p_ + row::kRowNumber, v); }
    uint8_t slot_summary() const { return p_[row::kSlotSummary]; }
    void set_slot_summary(uint8_t v) const requires kMutable { p_[row::kSlotSummary] = v; }
    uint16_t loop_back() const { return u16le(p_ + row::kLoopBack); }
    void set_loop_back(uint16_t v) const requires kMutable { put_u16le(p_ + row::kLoopBack, v); }
    uint16_t loop_end_row() const { return u16le(p_ + row::kLoopEndRow); }
    void set_loop_end_row(uint16_t v) const requires kMutable {
        put_u16le(p_ + row::kLoopEndRow, v);
    }
    uint32_t loop_list_ref() const { return u32le(p_ + row::kLoopListRef); }
    void set_loop_list_ref(uint32_t v) const requires kMutable {
        put_u32le(p_ + row::kLoopListRef, v);
    }
    uint16_t repeat_count() const { return u16le(p_ + row::kRepeatCount); }
    void set_repeat_count(uint16_t v) const requires kMutable {
        put_u16le(p_ + row::kRepeatCount, v);
    }

  private:
    Byte *p_;
};

using ControlRow = BasicControlRow<uint8_t>;
using ConstControlRow = BasicControlRow<const uint8_t>;

static_assert(block_offset(kSystemBedBlocks) == 80, "eight SystemBed blocks fill bytes 0 to 79");
static_assert(ControlRow::carriers_offset(3) == row::kCarriersSys3 &&
                  ControlRow::carrier_mode_offset(3) == row::kCarrierModeSys3 &&
                  ControlRow::carriers_offset(2) == row::kCarriersSys2 &&
                  ControlRow::carrier_mode_offset(2) == row::kCarrierModeSys2,
              "the carriers of systems 1 to 3 lie three bytes apart");
static_assert(row::kRepeatCount + 2 == kControlRecordSize, "the repeat count ends the row");
static_assert(row::kLoopListRef + 4 == kControlRecordSize, "the list reference ends the row");

}  // namespace tarvo
