// Layout of one source row (44, 66 or 88 bytes) and of one carrier record (66 or 98 bytes)
// of a Tarvo program. Offsets count from the row or record start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

inline constexpr uint8_t kRowMarker = 0x81;
inline constexpr uint8_t kFirstExtensionMarker = 0x83;   // at byte 44 of 66- and 88-byte rows
inline constexpr uint8_t kSecondExtensionMarker = 0x85;  // at byte 66 of 88-byte rows
inline constexpr int kShortRow = 44;
inline constexpr int kMediumRow = 66;
inline constexpr int kLongRow = 88;

// The row settings for the machine have no names of their own: each is named by the control row
// byte it fills (setting 92 goes to byte 92, and so on).
namespace src {
inline constexpr size_t kMarker = 0;
inline constexpr size_t kSetting93Fallback = 1;  // bits 1-2
inline constexpr uint8_t kSetting93FallbackMask = 0x06;
// Byte 2 holds two fields: bit 7 skips this row and the next one, bits 0-3 are setting 106.
inline constexpr size_t kSkipTwoRows = 2;
inline constexpr uint8_t kSkipBit = 0x80;
inline constexpr size_t kSetting106 = 2;
inline constexpr uint8_t kSetting106Mask = 0x0F;
inline constexpr size_t kCarrierRecord = 3;  // 1-based carrier record number, 0 = none
inline constexpr size_t kCarrierFlags = 4;
inline constexpr uint8_t kSys1NoCarriers = 0x01;
inline constexpr uint8_t kSys2NoCarriers = 0x02;
inline constexpr uint8_t kCarriersIn = 0x40;
inline constexpr uint8_t kCarriersOut = 0x80;
inline constexpr size_t kSetting94 = 5;  // bits 0-4, 0 = as before
inline constexpr uint8_t kSetting94Mask = 0x1F;
inline constexpr size_t kSetting92 = 6;  // bits 0-5, valid 1 to 31
inline constexpr uint8_t kSetting92Mask = 0x3F;
// Coded row word, 0 = as before: bit 0 chooses the form, bits 1-4 a count, bit 5 one step more
// in the second form.
inline constexpr size_t kRowWord = 7;
inline constexpr uint8_t kRowWordFirstForm = 0x01;
inline constexpr uint8_t kRowWordExtraStep = 0x20;
inline constexpr size_t kSetting107 = 8;  // bits 0-3, 0 = as before
inline constexpr uint8_t kSetting107Mask = 0x0F;
inline constexpr size_t kModuleCall = 9;  // bits 0-4 module number, bit 5 bit 12 of loop distance
inline constexpr uint8_t kModuleMask = 0x1F;
inline constexpr uint8_t kDistanceBit12 = 0x20;
// Bits 0-4: the ParameterTable entry that holds the repeat count of a loop that ends at this
// row; 0 = no loop ends here.
inline constexpr size_t kRepeatCountEntry = 10;
inline constexpr uint8_t kRepeatCountEntryMask = 0x1F;
inline constexpr size_t kDistanceLow = 11;   // bits 0-7 of the loop-back distance
inline constexpr size_t kDistanceHigh = 12;  // bits 0-3: bits 8-11 of the distance
inline constexpr uint8_t kDistanceHighMask = 0x0F;
// Bit 0 forces row settings 105 and 110 to 1; bits 1-2 row setting 110; bits 4-6 row setting 93.
inline constexpr size_t kSettings93And110 = 14;
inline constexpr uint8_t kForce105And110 = 0x01;
inline constexpr size_t kSetting105 = 15;  // bits 0-3
inline constexpr uint8_t kSetting105Mask = 0x0F;
inline constexpr size_t kDisableBed0 = 23;  // bit 0 system 1, bit 4 system 2
inline constexpr size_t kDisableBed1 = 24;
inline constexpr uint8_t kDisableSys1 = 0x01;
inline constexpr uint8_t kDisableSys2 = 0x10;
// Mode, selection A, selection B triples of systems 1 and 2, beds 0 and 1.
inline constexpr size_t kSys1Bed0 = 26;
inline constexpr size_t kSys1Bed1 = 29;
inline constexpr size_t kSys2Bed0 = 32;
inline constexpr size_t kSys2Bed1 = 35;
inline constexpr size_t kLineBed0 = 38;   // 16-bit LE, 0 = continue
inline constexpr size_t kStepsBed0 = 40;  // line steps of systems 1 and 2, bits below
inline constexpr size_t kLineBed1 = 41;
inline constexpr size_t kStepsBed1 = 43;
inline constexpr uint8_t kStepPlus1Sys1 = 0x01;
inline constexpr uint8_t kStepPlus1Sys2 = 0x02;
inline constexpr uint8_t kStepMinus1Sys1 = 0x04;
inline constexpr uint8_t kStepMinus1Sys2 = 0x08;
inline constexpr uint8_t kStepPlus2Sys1 = 0x10;
inline constexpr uint8_t kStepPlus2Sys2 = 0x20;
inline constexpr size_t kExtensionMarker = 44;
inline constexpr size_t kSys3StepsBed0 = 45;  // bit 0 +1, bit 3 -1
inline constexpr size_t kSys3StepsBed1 =
    46;  // bit 0 +1, bit 3 -1; low 4 bits read by the merge rule
inline constexpr uint8_t kSys3StepPlus1 = 0x01;
inline constexpr uint8_t kSys3StepMinus1 = 0x08;
inline constexpr size_t kSys3NoCarriers = 47;  // bit 0
inline constexpr uint8_t kSys3NoCarriersBit = 0x01;
inline constexpr size_t kSys3Bed0 = 48;  // mode in bits 0-5
inline constexpr size_t kSys3Bed1 = 51;
inline constexpr uint8_t kSys3ModeMask = 0x3F;
inline constexpr size_t kSecondExtensionMarker = 66;
// Within a triple.
inline constexpr size_t kTripleMode = 0;
inline constexpr size_t kTripleSelectA = 1;
inline constexpr size_t kTripleSelectB = 2;
}  // namespace src

static_assert(src::kSys3Bed1 + 3 <= kMediumRow && src::kSecondExtensionMarker < kLongRow,
              "the system 3 fields lie in the first extension, its marker in the second");
static_assert(src::kStepsBed1 < kShortRow, "the fields of systems 1 and 2 lie in a 44-byte row");

// Row length decided from a run's first row: 88 if byte 66 is 0x85, else 66 if byte 44 is 0x83,
// else 44. `available` is the number of bytes from the row start to the end of the buffer; a
// marker that lies beyond it does not count.
inline int row_length_of(const uint8_t *row, size_t available) {
    if (available > src::kSecondExtensionMarker &&
        row[src::kSecondExtensionMarker] == kSecondExtensionMarker)
        return kLongRow;
    if (available > src::kExtensionMarker && row[src::kExtensionMarker] == kFirstExtensionMarker)
        return kMediumRow;
    return kShortRow;
}

// Carrier records: 32-byte system sections; +3 the main carrier pair (slot 1), and in systems 1
// and 2 the bytes +5, +7, ..., +17 the pairs of slots 2 to 8.
namespace carrier_rec {
inline constexpr size_t kShortRecord = 66;
inline constexpr size_t kLongRecord = 98;
inline constexpr size_t kSectionSize = 32;
inline constexpr size_t kMainPair = 3;
inline constexpr size_t kLongRecordMarkerOffset =
    66;  // 0x30 here in the first record: 98-byte records
inline constexpr uint8_t kLongRecordMarker = 0x30;
// Byte of system s (1 to 3) main pair: 3, 35, 67.
inline constexpr size_t main_pair(int s) {
    return kSectionSize * static_cast<size_t>(s - 1) + kMainPair;
}
// Byte of slot j (2 to 8) of system s (1 or 2): 2j + 1 + 32(s - 1).
inline constexpr size_t slot_pair(int s, int j) {
    return kSectionSize * static_cast<size_t>(s - 1) + 2 * static_cast<size_t>(j) + 1;
}
static_assert(main_pair(3) < kLongRecord && slot_pair(2, 8) < kShortRecord &&
                  kLongRecordMarkerOffset < kLongRecord,
              "the pairs of a record lie within it; the long-record marker in every record");
}  // namespace carrier_rec

// The two carrier numbers of a carrier pair byte (0 = none): the first in the low half, the
// second in the high half.
inline constexpr int first_carrier_of(uint8_t pair) {
    return pair & 0x0F;
}
inline constexpr int second_carrier_of(uint8_t pair) {
    return pair >> 4;
}

}  // namespace tarvo
