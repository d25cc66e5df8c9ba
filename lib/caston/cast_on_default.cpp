#include "caston/cast_on_default.h"

#include <algorithm>

#include "caston/stitch_line.h"
#include "files/file_io.h"
#include "pattern/pattern_stage.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace tarvo {

namespace {

// Selections of the cast-on rows: bit c of select_b selects colour c.
constexpr uint8_t kOddNeedles = colour_bit(pixel::kOddStitch);
constexpr uint8_t kEvenNeedles = colour_bit(pixel::kEvenStitch);

void point_block(ControlRow row, int block, uint16_t line, uint8_t selection) {
    row.set_pattern_line(block, line);
    row.set_select_b(block, static_cast<uint16_t>((row.select_b(block) & 0xFF00) | selection));
}

}  // namespace

StitchLineResult append_stitch_line(Bytes &pattern) {
    if (pattern.size() < kPatternHeaderSize)
        return {StageStatus::kDamaged};
    const auto width = static_cast<int16_t>(pattern_width(pattern.data()));
    const auto height = static_cast<int16_t>(pattern_height(pattern.data()));
    if (width < 0 || height < 0)
        return {StageStatus::kDamaged};
    const size_t row_bytes = static_cast<size_t>(width / 2);
    const size_t lines_end = kPatternHeaderSize + row_bytes * static_cast<size_t>(height);
    if (pattern.size() < lines_end)
        return {StageStatus::kDamaged};
    if (height >= kMaxPatternExtent)
        return {StageStatus::kPatternTooLarge};

    // Bytes beyond the pixel rows (none in a file this system wrote) stay where they are,
    // as they do when the file is rewritten in place.
    pattern.resize(std::max(pattern.size(), lines_end + row_bytes), 0);
    uint8_t *stitch_line = pattern.data() + lines_end;
    std::fill(stitch_line, stitch_line + row_bytes, 0);
    // Without any line, line 1 is the new line itself, which is empty.
    if (height > 0)
        build_stitch_line(pattern.data() + kPatternHeaderSize, row_bytes, stitch_line);

    const auto line = static_cast<uint16_t>(height + 1);
    set_pattern_height(pattern.data(), line);
    return {StageStatus::kOk, line};
}

void point_cast_on_rows(Bytes &control, uint16_t line) {
    const size_t rows = control_row_count(control.size());
    if (rows >= 1) {
        ControlRow first(control.data() + control_row_offset(0));
        first.set_pattern_line(block_of(1, 0), 0);
        first.set_pattern_line(block_of(1, 1), 0);
        point_block(first, block_of(2, 0), line, kOddNeedles);
        point_block(first, block_of(2, 1), line, kEvenNeedles);
    }
    if (rows >= 2) {
        ControlRow second(control.data() + control_row_offset(1));
        point_block(second, block_of(1, 0), line, kEvenNeedles);
        point_block(second, block_of(1, 1), line, kOddNeedles);
        second.set_pattern_line(block_of(2, 0), 0);
        second.set_pattern_line(block_of(2, 1), 0);
    }
}

StageStatus cast_on_default(Conversion &c, RowOrigins *origins) {
    // The pattern image only grows; in the control image only the first two rows change.
    Bytes &pattern = c.pattern_image;
    const StitchLineResult added = append_stitch_line(pattern);
    if (added.status == StageStatus::kDamaged) {
        say<Diag::kPatternDamaged>(c, pattern_path(c.working_path));
        return added.status;
    }
    if (added.status == StageStatus::kPatternTooLarge) {
        say_pattern_too_large(c, pattern_width(pattern.data()),
                              static_cast<size_t>(pattern_height(pattern.data())) + 1);
        return added.status;
    }
    point_cast_on_rows(c.control_image, added.line);
    if (origins) [[unlikely]] {
        for (size_t i = 0; i < std::min<size_t>(2, origins->rows.size()); ++i)
            origins->rows[i].pointed_at_stitch_line = true;
    }
    return StageStatus::kOk;
}

}  // namespace tarvo
