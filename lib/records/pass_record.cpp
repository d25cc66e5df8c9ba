#include "records/pass_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tarvo {

void make_blank_record(PassRecord &rec) {
    namespace pr = pass_record;
    for (size_t off = pr::kRowSetting92; off < pr::kRowSettings93To96 + 4; ++off)
        rec[off] = 0x20;
    rec[pr::kRowSetting108] = 1;
    rec[pr::kRowSetting112] = 0x20;
    rec[pr::kRowSetting97] = 1;
    rec[pr::kRowSetting120] = 1;
    rec[pr::kRowSetting107] = 1;
    rec[pr::kRowSetting119] = 1;
}

namespace {

// The numbers a byte of a mask stands for, ascending and zero-padded to eight entries, and how
// many there are. Looked up a byte at a time, a list is two copies instead of a step per bit.
struct ByteNumbers {
    std::array<uint8_t, 8> numbers{};
    uint8_t count = 0;
};
using ByteNumbersTable = std::array<ByteNumbers, 256>;

// Bit b of the byte stands for number_of(b); bits that name no number are left out.
template <typename NumberOf>
constexpr ByteNumbersTable byte_numbers(NumberOf number_of) {
    ByteNumbersTable t{};
    for (unsigned v = 0; v < 256; ++v) {
        ByteNumbers &e = t[v];
        for (int b = 0; b < 8; ++b)
            if (const int n = number_of(b); n != 0 && (v & (1u << b)))
                e.numbers[e.count++] = static_cast<uint8_t>(n);
        std::sort(e.numbers.begin(), e.numbers.begin() + e.count);
    }
    return t;
}

// Colours: bit c of the mask is colour c; bit 0 never counts.
constexpr ByteNumbersTable kColoursLowByte = byte_numbers([](int b) { return b; });
constexpr ByteNumbersTable kColoursHighByte = byte_numbers([](int b) { return 8 + b; });
// Carriers: carrier n is bit 0x80 >> (n - 1).
constexpr ByteNumbersTable kCarriers = byte_numbers([](int b) { return 8 - b; });

static_assert(kColourListSize == 15 && kCarrierListSize == 8,
              "the look-ups fill lists of 15 colours and 8 carriers");

}  // namespace

void put_colours_into_zeroed(std::span<uint8_t> list, uint32_t mask) {
    if (list.size() < kColourListSize)
        return put_colour_list(list, mask);
    // At most 7 numbers from the low byte, so the high byte's 8 entries end inside the list.
    const ByteNumbers &low = kColoursLowByte[mask & 0xFFu];
    const ByteNumbers &high = kColoursHighByte[(mask >> 8) & 0xFFu];
    std::memcpy(list.data(), low.numbers.data(), low.numbers.size());
    std::memcpy(list.data() + low.count, high.numbers.data(), high.numbers.size());
}

void put_carriers_into_zeroed(std::span<uint8_t> list, uint8_t mask) {
    put_carrier_list(list, mask);
}

void put_colour_list(std::span<uint8_t> list, uint32_t mask) {
    std::fill(list.begin(), list.end(), 0);
    if (list.size() >= kColourListSize) {
        put_colours_into_zeroed(list, mask);
        return;
    }
    size_t i = 0;
    // Colours 1 to 15 in ascending order, one set bit at a time.
    for (uint32_t m = mask & 0xFFFEu; m != 0 && i < list.size(); m &= m - 1)
        list[i++] = static_cast<uint8_t>(std::countr_zero(m));
}

void put_carrier_list(std::span<uint8_t> list, uint8_t mask) {
    // The whole list, the zeros after the numbers too.
    const ByteNumbers &carriers = kCarriers[mask];
    std::copy_n(carriers.numbers.begin(), std::min(list.size(), carriers.numbers.size()),
                list.begin());
    std::fill(list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), size_t{8})),
              list.end(), 0);
}

RowWordCode code_row_word(uint8_t high, uint8_t low) {
    const uint8_t h = high & 0xF0;
    const uint8_t l = high & 0x0F;
    RowWordCode out;
    out.word_class = (h >= 0xC0 && h <= 0xE0) ? 0x80 : 0x40;
    uint8_t code = low & 0x0F;
    if (h == 0x90 || h == 0xD0)
        code |= 0xC0;
    else if (h == 0xA0 || h == 0xE0)
        code |= 0xD0;
    else if (l == 1)
        code |= 0xF0;
    else if (l == 8)
        code |= 0xB0;
    else if ((low & 0xC0) == 0x40)
        code |= 0xE0;
    out.code = code;
    return out;
}

void put_row_word(const ConstControlRow &row, PassRecord &rec) {
    RowWordCode w = code_row_word(row.byte(row::kRowWordHigh), row.byte(row::kRowWordLow));
    rec[pass_record::kRowWordClass] = w.word_class;
    rec[pass_record::kRowWordCode] = w.code;
}

void make_record_copies(PassRecord &rec) {
    namespace pr = pass_record;
    auto copy = [&rec](size_t from, size_t to, size_t len) {
        std::copy_n(rec.data() + from, len, rec.data() + to);
    };
    copy(pr::kPixelRowBed1, pr::kPixelRowBed1Copy, 2);
    copy(pr::kActionBed1, pr::kActionBed1Copy, 1);
    copy(pr::kColoursABed1, pr::kColoursABed1Copy, kColourListSize);
    copy(pr::kColoursBBed1, pr::kColoursBBed1Copy, kColourListSize);
    copy(pr::kCarrierList, pr::kCarrierListCopy, kCarrierListSize);
    copy(pr::kActionBed0, pr::kActionBed0Copy, 1);
    copy(pr::kColoursBBed0, pr::kColoursBBed0Copy, kColourListSize);
    copy(pr::kColoursABed0, pr::kColoursABed0Copy, kColourListSize);
    copy(pr::kPixelRowBed0, pr::kPixelRowBed0Copy, 2);
}

Bytes single_control_image(std::span<const uint8_t> head, const std::vector<PassRecord> &records) {
    Bytes image;
    image.reserve(single_control_size(records.size()));
    uint8_t start[single_file::kRecords] = {};
    for (size_t i = 0; i < single_file::kRecordCount && i < head.size(); ++i)
        start[i] = head[i];
    put_u16le(start + single_file::kRecordCount, static_cast<uint16_t>(records.size()));
    image.insert(image.end(), start, start + sizeof start);
    for (const PassRecord &rec : records)
        image.insert(image.end(), rec.bytes.begin(), rec.bytes.end());
    return image;
}

Bytes single_pattern_image(uint16_t width, uint16_t height, std::span<const uint8_t> pixels) {
    Bytes image;
    image.reserve(single_file::kPixels + pixels.size());
    uint8_t start[single_file::kPixels];
    put_u16le(start + single_file::kWidth, width);
    put_u16le(start + single_file::kHeight, height);
    image.insert(image.end(), start, start + sizeof start);
    image.insert(image.end(), pixels.begin(), pixels.end());
    return image;
}

}  // namespace tarvo
