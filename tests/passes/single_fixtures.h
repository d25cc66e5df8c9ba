// Hand-built two-system control and pattern images for the single-system tests.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "records/control_record.h"
#include "records/pass_record.h"
#include "records/pattern_file.h"

namespace tarvo::testing {

// A two-system control file image: the zero header and `rows` zero rows.
struct ControlImage {
    tarvo::Bytes image;
    explicit ControlImage(size_t rows) : image(control_row_offset(rows), 0) {}
    ControlRow row(size_t i) { return ControlRow(image.data() + control_row_offset(i)); }
};

// Makes system s (1 or 2) knit in the row: bed 1 knits, pattern lines name the row.
inline void knit(ControlRow row, int system, uint8_t carriers = 0) {
    row.set_action(block_of(system, 1), action::kKnit);
    row.set_action_copy(block_of(system, 1), action::kKnit);
    row.set_carriers(system, carriers);
}

// A loop end row after the loop link pass: start row, its own row and the repeat count.
inline void end_loop(ControlRow row, uint16_t start, uint16_t end, uint16_t count) {
    row.set_loop_back(start);
    row.set_loop_end_row(end);
    row.set_repeat_count(count);
}

// A two-system pattern file image from pixel rows of one value per pixel.
inline tarvo::Bytes pattern_image(uint16_t width, const std::vector<std::vector<uint8_t>> &rows) {
    const size_t row_bytes = width / 2;
    tarvo::Bytes image(kPatternHeaderSize + row_bytes * rows.size(), 0);
    set_pattern_width(image.data(), width);
    set_pattern_height(image.data(), static_cast<uint16_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            set_pixel(image.data() + kPatternHeaderSize + row_bytes * y, x, rows[y][x]);
    return image;
}

// The records of a single-system control file image.
inline std::vector<PassRecord> read_records(const tarvo::Bytes &image) {
    std::vector<PassRecord> out;
    const size_t n = u16le(image.data() + 2);
    for (size_t i = 0; i < n; ++i)
        out.push_back(PassRecord::read(image.data() + 4 + kPassRecordSize * i));
    return out;
}

inline std::vector<uint8_t> list_of(std::span<const uint8_t> list) {
    std::vector<uint8_t> out;
    for (uint8_t v : list)
        if (v)
            out.push_back(v);
    return out;
}

inline bool is_blank(const PassRecord &rec) {
    PassRecord blank;
    make_blank_record(blank);
    blank[pass_record::kEndMark] = rec[pass_record::kEndMark];
    return rec.bytes == blank.bytes;
}

}  // namespace tarvo::testing
