// The colour split of a slot row (a control row with carrier slot lists). The system-1 record
// of such a row reads a pixel row of its own, appended to the pattern, in which each group of
// stitches that system 1's four selections pick out together gets a new colour number. The
// groups are numbered part by part across the row, the two parts divided at the third
// no-stitch pixel (15), in an order that follows the parity of the record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvo {

// How many carriers the two block-0 slot bytes hold (a byte holds two when its high half is
// not 0): 0xC0 both one, 0x40 the first two, 0xA0 the second two, 0x50 both two.
uint8_t slot_code(uint8_t slot_sys1, uint8_t slot_sys2);

// The carriers of the four halves of the two slot bytes, in record order: for an odd record the
// low and high half of the system-1 byte, then of the system-2 byte; for an even record the
// system-2 byte first. A half is taken as it stands; a half of 0 adds nothing. Zero-padded.
std::array<uint8_t, 4> slot_carriers(uint8_t slot_sys1, uint8_t slot_sys2, bool odd_record);

// Selection masks of system 1: A and B of bed 0 (block 0) and bed 1 (block 1).
struct SlotSelections {
    uint16_t sa0 = 0, sb0 = 0, sa1 = 0, sb1 = 0;
};

// The eight combinations of system 1's selections, in the order in which they claim stitches.
inline constexpr int kCombinations = 8;
std::array<uint16_t, kCombinations> combination_masks(const SlotSelections &s);

struct ColourSplit {
    std::vector<uint8_t> pixels;                  // the new pixel row, one byte per pixel
    std::array<uint8_t, kCombinations> first{};   // group number of combination k in the part
    std::array<uint8_t, kCombinations> second{};  // taken first / second, 0 when none
    uint16_t group_marks = 0;
    // Remapped selections, bit g for group number g (only 1 to 15 reach a colour list).
    uint32_t list_b_bed1 = 0;
    uint32_t list_b_bed0 = 0;
    uint32_t list_a_bed0 = 0;
};

// Splits the source pixel row (one byte per pixel) of a slot row for the system-1 record.
ColourSplit split_colours(std::span<const uint8_t> source_row, const SlotSelections &s,
                          bool odd_record);

// The same, writing the new pixel row into `pixels` (as wide as the source row) instead of
// the result's own row, which stays empty.
ColourSplit split_colours_into(std::span<const uint8_t> source_row, const SlotSelections &s,
                               bool odd_record, std::span<uint8_t> pixels);

}  // namespace tarvo
