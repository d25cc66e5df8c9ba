// The single-system layout as the inspector reads it: the control file's record count and
// 182-byte records, and the pattern file's one-byte pixels after a 4-byte head.
#pragma once

#include <cstddef>

namespace kolvar::inspect::single {

inline constexpr size_t kCountOffset = 2;    // 16-bit LE number of records
inline constexpr size_t kRecordsOffset = 4;  // the records, one after the other
inline constexpr size_t kRecordSize = 182;
inline constexpr size_t kPatternPixelsOffset = 4;  // pixel rows, one byte per pixel
inline constexpr size_t kColourListSize = 15;
inline constexpr size_t kCarrierListSize = 8;

// Bed 1 is the odd block of the record's system, bed 0 the even one.
inline constexpr size_t kPixelRowBed1 = 0;  // 16-bit LE
inline constexpr size_t kFirstTakeOut8 = 2;
inline constexpr size_t kSetting110 = 3;
inline constexpr size_t kSetting105 = 6;
inline constexpr size_t kSetting106 = 7;
inline constexpr size_t kActionBed1 = 8;
inline constexpr size_t kColoursABed1 = 9;
inline constexpr size_t kColoursBBed1 = 40;
inline constexpr size_t kCarrierList = 70;
inline constexpr size_t kActionBed0 = 86;
inline constexpr size_t kColoursBBed0 = 87;
inline constexpr size_t kColoursABed0 = 118;
inline constexpr size_t kPixelRowBed0 = 148;  // 16-bit LE
inline constexpr size_t kSetting156 = 156;    // 156 to 160
inline constexpr size_t kSetting161 = 161;
inline constexpr size_t kRowWordClass = 162;
inline constexpr size_t kRowWordCode = 163;
inline constexpr size_t kCarrierMode = 164;
inline constexpr size_t kSetting167 = 167;
inline constexpr size_t kSetting168 = 168;
inline constexpr size_t kSetting169 = 169;
inline constexpr size_t kSlotCode = 170;
inline constexpr size_t kSetting171 = 171;
inline constexpr size_t kGroupMarks = 172;  // 16-bit BIG-endian
inline constexpr size_t kSetting174 = 174;
inline constexpr size_t kEndMark = 175;
inline constexpr size_t kLoopStart = 176;   // 16-bit LE
inline constexpr size_t kLoopEnd = 178;     // 16-bit LE
inline constexpr size_t kLoopRepeat = 180;  // 16-bit LE

// Fields that every record holds twice, and where the second copy lies.
inline constexpr size_t kPixelRowBed1Copy = 4;
inline constexpr size_t kActionBed1Copy = 24;
inline constexpr size_t kColoursABed1Copy = 25;
inline constexpr size_t kColoursBBed1Copy = 55;
inline constexpr size_t kCarrierListCopy = 78;
inline constexpr size_t kActionBed0Copy = 102;
inline constexpr size_t kColoursBBed0Copy = 103;
inline constexpr size_t kColoursABed0Copy = 133;
inline constexpr size_t kPixelRowBed0Copy = 152;

}  // namespace kolvar::inspect::single
