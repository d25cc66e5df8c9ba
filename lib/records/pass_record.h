// The single-system layout of both output files.
//
// Control file: bytes 0-1 as they were, the number of PassRecords (16-bit LE) at offset 2 and
// the records from offset 4. A PassRecord holds the work of one knitting system in one control
// row, or no work at all (a blank record that only puts the next record on the right parity).
//
// Pattern file: width and height (16-bit LE) at offsets 0 and 2 and, from offset 4, the pixel
// rows with one byte per pixel, top row first.
//
// This header is the one description of the PassRecord; every field is read and written
// through the offsets and accessors below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "records/control_record.h"

namespace tarvo {

inline constexpr size_t kPassRecordSize = 182;

// The heads of the two single-system files.
namespace single_file {
inline constexpr size_t kRecordCount = 2;  // control file: 16-bit LE number of PassRecords
inline constexpr size_t kRecords = 4;      // control file: the first PassRecord
inline constexpr size_t kWidth = 0;        // pattern file: 16-bit LE width
inline constexpr size_t kHeight = 2;       // pattern file: 16-bit LE height
inline constexpr size_t kPixels = 4;       // pattern file: the first pixel, one byte each
}  // namespace single_file
static_assert(single_file::kRecordCount + 2 == single_file::kRecords &&
                  single_file::kHeight + 2 == single_file::kPixels,
              "the heads of both single-system files are four bytes");
// The largest record count the single-system control file can name.
inline constexpr size_t kMaxPassRecords = 0xFFFF;
inline constexpr size_t kColourListSize = 15;  // colour numbers 1 to 15
inline constexpr size_t kCarrierListSize = 8;  // carrier numbers 1 to 8

// Bed 1 is the odd block of the record's system (block 1 or 3), bed 0 the even one. The row
// settings the record copies from its control row are named by the control row byte they come
// from (pass_record::kRowSetting92 holds row::kSetting92Sys1 or row::kSetting102Sys2).
namespace pass_record {
inline constexpr size_t kPixelRowBed1 = 0;        // 16-bit LE, 1-based pixel row of bed 1
inline constexpr size_t kFirstTakeOut8 = 2;       // control row byte 111, or 0
inline constexpr size_t kRowSetting110 = 3;       // control row byte 110, or 0
inline constexpr size_t kPixelRowBed1Copy = 4;    // copy of 0-1
inline constexpr size_t kRowSetting105 = 6;       // control row byte 105, or 0
inline constexpr size_t kRowSetting106 = 7;       // control row byte 106, or 0
inline constexpr size_t kActionBed1 = 8;          // effective action of bed 1
inline constexpr size_t kColoursABed1 = 9;        // colour list A of bed 1
inline constexpr size_t kActionBed1Copy = 24;     // copy of 8
inline constexpr size_t kColoursABed1Copy = 25;   // copy of 9-23
inline constexpr size_t kColoursBBed1 = 40;       // colour list B of bed 1
inline constexpr size_t kColoursBBed1Copy = 55;   // copy of 40-54
inline constexpr size_t kCarrierList = 70;        // carrier numbers, ascending
inline constexpr size_t kCarrierListCopy = 78;    // copy of 70-77
inline constexpr size_t kActionBed0 = 86;         // effective action of bed 0
inline constexpr size_t kColoursBBed0 = 87;       // colour list B of bed 0
inline constexpr size_t kActionBed0Copy = 102;    // copy of 86
inline constexpr size_t kColoursBBed0Copy = 103;  // copy of 87-101
inline constexpr size_t kColoursABed0 = 118;      // colour list A of bed 0
inline constexpr size_t kColoursABed0Copy = 133;  // copy of 118-132
inline constexpr size_t kPixelRowBed0 = 148;      // 16-bit LE, 1-based pixel row of bed 0
inline constexpr size_t kPixelRowBed0Copy = 152;  // copy of 148-149
inline constexpr size_t kRowSetting92 = 156;  // control row byte 92 (system 1) or 102 (system 2)
inline constexpr size_t kRowSettings93To96 = 157;  // control row bytes 93 to 96 in 157 to 160
inline constexpr size_t kRowSetting108 = 161;      // control row byte 108
inline constexpr size_t kRowWordClass = 162;       // row word rule: 0x40 or 0x80
inline constexpr size_t kRowWordCode = 163;        // row word rule: code
inline constexpr size_t kCarrierMode = 164;        // carrier in/out code without bit 7
inline constexpr size_t kRowSetting112 = 167;      // control row byte 112
inline constexpr size_t kRowSetting97 = 168;       // control row byte 97
inline constexpr size_t kRowSetting120 = 169;      // control row byte 120
inline constexpr size_t kSlotCode = 170;       // slot rows: how many carriers each slot byte holds
inline constexpr size_t kRowSetting107 = 171;  // control row byte 107
inline constexpr size_t kGroupMarks = 172;     // 16-bit BIG-endian, slot rows only
inline constexpr size_t kRowSetting119 = 174;  // control row byte 119
inline constexpr size_t kEndMark = 175;        // 1 in the last record of the file
inline constexpr size_t kLoopStart = 176;   // loop end record: 1-based number of the first record
inline constexpr size_t kLoopEnd = 178;     // loop end record: its own 1-based number
inline constexpr size_t kLoopRepeat = 180;  // loop end record: repeat count
}  // namespace pass_record

// Byte 170 of a slot row's records: whether system 1's first slot byte (block 0's slot_sys1)
// and system 2's (block 0's slot_sys2) each hold one carrier or two.
namespace slot_codes {
inline constexpr uint8_t kBothSingle = 0xC0;
inline constexpr uint8_t kFirstDouble = 0x40;   // system 1's byte holds two
inline constexpr uint8_t kSecondDouble = 0xA0;  // system 2's byte holds two
inline constexpr uint8_t kBothDouble = 0x50;
}  // namespace slot_codes

// One record of the single-system control file: the work of one knitting system in one
// control row, or a blank record that only sets the parity of the next.
struct PassRecord {
    std::array<uint8_t, kPassRecordSize> bytes{};

    uint8_t *data() { return bytes.data(); }
    const uint8_t *data() const { return bytes.data(); }
    uint8_t &operator[](size_t off) { return bytes[off]; }
    uint8_t operator[](size_t off) const { return bytes[off]; }

    // A record read back from a single-system control file image.
    static PassRecord read(const uint8_t *p) {
        PassRecord r;
        for (size_t i = 0; i < kPassRecordSize; ++i)
            r.bytes[i] = p[i];
        return r;
    }

    uint16_t pixel_row_bed1() const { return u16le(data() + pass_record::kPixelRowBed1); }
    void set_pixel_row_bed1(uint16_t v) { put_u16le(data() + pass_record::kPixelRowBed1, v); }
    uint16_t pixel_row_bed0() const { return u16le(data() + pass_record::kPixelRowBed0); }
    void set_pixel_row_bed0(uint16_t v) { put_u16le(data() + pass_record::kPixelRowBed0, v); }

    // Colour lists (15 bytes) and the carrier list (8 bytes).
    std::span<uint8_t> list(size_t off, size_t size) { return {data() + off, size}; }
    std::span<const uint8_t> list(size_t off, size_t size) const { return {data() + off, size}; }
    std::span<uint8_t> colours(size_t off) { return list(off, kColourListSize); }
    std::span<const uint8_t> colours(size_t off) const { return list(off, kColourListSize); }
    std::span<uint8_t> carrier_list() { return list(pass_record::kCarrierList, kCarrierListSize); }
    std::span<const uint8_t> carrier_list() const {
        return list(pass_record::kCarrierList, kCarrierListSize);
    }

    uint16_t group_marks() const { return u16be(data() + pass_record::kGroupMarks); }
    void set_group_marks(uint16_t v) { put_u16be(data() + pass_record::kGroupMarks, v); }
    uint16_t loop_start() const { return u16le(data() + pass_record::kLoopStart); }
    void set_loop_start(uint16_t v) { put_u16le(data() + pass_record::kLoopStart, v); }
    uint16_t loop_end() const { return u16le(data() + pass_record::kLoopEnd); }
    void set_loop_end(uint16_t v) { put_u16le(data() + pass_record::kLoopEnd, v); }
    uint16_t loop_repeat() const { return u16le(data() + pass_record::kLoopRepeat); }
    void set_loop_repeat(uint16_t v) { put_u16le(data() + pass_record::kLoopRepeat, v); }
};

static_assert(sizeof(PassRecord) == kPassRecordSize, "a PassRecord is 182 bytes with no padding");
static_assert(pass_record::kLoopRepeat + 2 == kPassRecordSize, "the repeat count ends the record");

// Sets the bytes of a blank record in a zeroed record.
void make_blank_record(PassRecord &rec);

// Writes the colours of a 16-bit selection mask (bits 1 to 15; bit 0 never counts) into a
// colour list, ascending and zero-padded.
void put_colour_list(std::span<uint8_t> list, uint32_t mask);

// Writes the carriers of an 8-bit carrier mask (carrier n = 0x80 >> (n - 1)) into a carrier
// list, ascending and zero-padded.
void put_carrier_list(std::span<uint8_t> list, uint8_t mask);

// The same two lists written into a list that is already all zero (a list of a new record):
// only the numbers are written.
void put_colours_into_zeroed(std::span<uint8_t> list, uint32_t mask);
void put_carriers_into_zeroed(std::span<uint8_t> list, uint8_t mask);

// The two record bytes that code a control row's row word (high byte, low byte).
struct RowWordCode {
    uint8_t word_class = 0;
    uint8_t code = 0;
};
RowWordCode code_row_word(uint8_t high, uint8_t low);
// Sets record bytes 162 and 163 from the row word of the control row.
void put_row_word(const ConstControlRow &row, PassRecord &rec);

// Copies the fields that each record holds twice (pixel rows, actions, colour and carrier
// lists) from their first place to their second.
void make_record_copies(PassRecord &rec);

// The single-system control file image: `head` (the former file's first two bytes, or zeros),
// the record count and the records.
Bytes single_control_image(std::span<const uint8_t> head, const std::vector<PassRecord> &records);
inline constexpr size_t single_control_size(size_t records) {
    return single_file::kRecords + kPassRecordSize * records;
}

// The single-system pattern file image: width, height and the pixel bytes (height rows of
// width bytes, the appended rows included).
Bytes single_pattern_image(uint16_t width, uint16_t height, std::span<const uint8_t> pixels);

}  // namespace tarvo
