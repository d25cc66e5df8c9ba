/*
 * Turns a row of colour pixels into a row of group numbers, one number for each set of stitches
 * that the same selections of system 1 claim within a part of the row. split_colours allocates the
 * new row and leaves the work to split_colours_into, which gives each colour a combination,
 * numbers the combinations found in each part, and then translates three of the four selections
 * into those numbers. The translation reads the number tables, so it has to come last. The slot
 * byte helpers work on their own, and no state is kept between calls.
 */
#include "passes/colour_split.h"

#include <algorithm>

#include "records/control_record.h"
#include "records/pass_record.h"
#include "records/pattern_file.h"

namespace tarvo {

namespace {

bool holds_two(uint8_t slot) {
    return (slot & slot_byte::kSecondHalf) != 0;
}

// Position of the third no-stitch pixel (15) of the row, or 0 when it has fewer than three.
size_t split_position(std::span<const uint8_t> row) {
    // The third such pixel is at index 2 or later, so a result of 0 cannot be mistaken for a real
    // position.
    int seen = 0;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] == pixel::kNoStitch && ++seen == 3)
            return i;
    return 0;
}

// The groups of the chosen combination for every colour of `selection`, OR-ed together.
template <typename Choose>
uint32_t remap(uint16_t selection, const ColourSplit &split, Choose choose) {
    uint32_t mask = 0;
    for (int c = 1; c <= 15; ++c) {
        if (!(selection & (1u << c)))
            continue;
        int k = choose(1u << c);
        // Number 0 means the combination took no pixel in that part, so bit 0 stays clear. Two
        // parts of eight groups can reach number 16, which needs a mask wider than 16 bits.
        if (split.first[k])
            mask |= 1u << split.first[k];
        if (split.second[k])
            mask |= 1u << split.second[k];
    }
    return mask;
}

}  // namespace

uint8_t slot_code(uint8_t slot_sys1, uint8_t slot_sys2) {
    const bool two1 = holds_two(slot_sys1), two2 = holds_two(slot_sys2);
    if (!two1 && !two2)
        return slot_codes::kBothSingle;
    if (two1 && !two2)
        return slot_codes::kFirstDouble;
    if (!two1 && two2)
        return slot_codes::kSecondDouble;
    return slot_codes::kBothDouble;
}

std::array<uint8_t, 4> slot_carriers(uint8_t slot_sys1, uint8_t slot_sys2, bool odd_record) {
    const uint8_t first = odd_record ? slot_sys1 : slot_sys2;
    const uint8_t second = odd_record ? slot_sys2 : slot_sys1;
    const uint8_t halves[4] = {
        static_cast<uint8_t>(first & slot_byte::kFirstHalf), static_cast<uint8_t>(first >> 4),
        static_cast<uint8_t>(second & slot_byte::kFirstHalf), static_cast<uint8_t>(second >> 4)};
    std::array<uint8_t, 4> out{};
    // Nonzero halves close up: bytes 0x21 and 0x03 give 1, 2, 3, 0 for an odd record and 3, 1, 2,
    // 0 for an even one.
    size_t n = 0;
    for (uint8_t h : halves)
        if (h != 0)
            out[n++] = h;
    return out;
}

std::array<uint16_t, kCombinations> combination_masks(const SlotSelections &s) {
    // Pairs across both beds come before the single selections, so a colour in sa0 and sb1 alone
    // is claimed by combination 3, not by 5 or 6. The indices used in the remap calls below depend
    // on this order.
    return {static_cast<uint16_t>(s.sa0 & s.sa1),
            static_cast<uint16_t>(s.sb0 & s.sa1),
            static_cast<uint16_t>(s.sb0 & s.sb1),
            static_cast<uint16_t>(s.sa0 & s.sb1),
            s.sa1,
            s.sb1,
            s.sa0,
            s.sb0};
}

ColourSplit split_colours_into(std::span<const uint8_t> source_row, const SlotSelections &s,
                               bool odd_record, std::span<uint8_t> pixels) {
    const size_t width = std::min(source_row.size(), pixels.size());
    ColourSplit out;
    // Clears the target before the source is read, so the two spans must not overlap. Pixels that
    // no combination claims keep this 0.
    std::fill(pixels.begin(), pixels.end(), 0);
    const auto masks = combination_masks(s);

    // Each stitch pixel goes to the first combination, in their order, that selects its
    // colour; a combination that takes no pixel of a part gets no group number there.
    std::array<uint8_t, 16> first_combination;
    first_combination.fill(kCombinations);
    for (uint8_t p = 0; p < 16; ++p) {
        if (!is_stitch_pixel(p))
            continue;
        for (int k = 0; k < kCombinations; ++k) {
            if (masks[k] & (1u << p)) {
                first_combination[p] = static_cast<uint8_t>(k);
                break;
            }
        }
    }
    auto combination_of = [&](uint8_t p) { return p < 16 ? first_combination[p] : kCombinations; };

    // The right part runs from the split position to the end of the row, the left part from
    // the start up to it; an even record numbers the right part first.
    const size_t m = std::min(split_position(source_row), width);
    struct Part {
        size_t begin, end;
    };
    // With fewer than three no-stitch pixels m is 0: left is empty and right covers the whole row.
    const Part right{m, width}, left{0, m};
    const Part parts[2] = {odd_record ? left : right, odd_record ? right : left};

    int next = 1;
    int given[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        auto &numbers = part == 0 ? out.first : out.second;
        std::array<bool, kCombinations> took{};
        for (size_t i = parts[part].begin; i < parts[part].end; ++i)
            if (const int k = combination_of(source_row[i]); k < kCombinations)
                took[k] = true;
        // Numbers follow combination order, not position in the row, hence the separate walk that
        // fills took. They run on into the second part, so a combination present in both parts
        // gets two numbers.
        for (int k = 0; k < kCombinations; ++k) {
            if (took[k]) {
                numbers[k] = static_cast<uint8_t>(next);
                ++next;
                ++given[part];
            }
        }
        for (size_t i = parts[part].begin; i < parts[part].end; ++i)
            if (const int k = combination_of(source_row[i]); k < kCombinations)
                pixels[i] = numbers[k];
    }

    // With 2 groups in the first part and 3 in the second, this gives 0x2000 | 0x0400 = 0x2400. An
    // empty second part makes both bits coincide.
    if (given[0] != 0)
        out.group_marks =
            static_cast<uint16_t>((0x8000u >> given[0]) | (0x8000u >> (given[0] + given[1])));

    // For a colour that at most one of A and B selects on each bed, the choices here name the
    // combination that claimed its pixels.
    out.list_b_bed1 = remap(s.sb1, out, [&](uint32_t bit) {
        return (s.sb0 & bit) ? 2 : (s.sa0 & bit) ? 3 : 5;
    });
    out.list_b_bed0 = remap(s.sb0, out, [&](uint32_t bit) {
        return (s.sa1 & bit) ? 1 : (s.sb1 & bit) ? 2 : 7;
    });
    out.list_a_bed0 = remap(s.sa0, out, [&](uint32_t bit) {
        return (s.sa1 & bit) ? 0 : (s.sb1 & bit) ? 3 : 6;
    });
    return out;
}

ColourSplit split_colours(std::span<const uint8_t> source_row, const SlotSelections &s,
                          bool odd_record) {
    std::vector<uint8_t> pixels(source_row.size(), 0);
    ColourSplit out = split_colours_into(source_row, s, odd_record, pixels);
    out.pixels = std::move(pixels);
    return out;
}

}  // namespace tarvo
