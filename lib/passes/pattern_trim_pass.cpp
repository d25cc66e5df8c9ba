#include "passes/pattern_trim_pass.h"

#include <algorithm>

#include "driver/file_io.h"
#include "pattern/pattern_file.h"

namespace tarvo {

namespace {

// A pixel row counts for the trim when every row does, or when the used-line table marks it;
// a row beyond the end of the table is not marked.
bool row_counts(const UsedLineTable &used, size_t r) {
    return !used.present || (r < used.used.size() && used.used[r] != 0);
}

}  // namespace

TrimResult trim_pattern_image(const UsedLineTable &used, Bytes &image) {
    const ByteSlice in(image.data(), image.size());
    const uint8_t header[4] = {in.at_or_zero(0), in.at_or_zero(1), in.at_or_zero(2),
                               in.at_or_zero(3)};
    const int width = static_cast<int16_t>(pattern_width(header));
    const int height = static_cast<int16_t>(pattern_height(header));
    if (width < 1 || height < 1)
        return TrimResult::kFailed;

    const size_t row_bytes = static_cast<size_t>(width / 2);
    const size_t rows = static_cast<size_t>(height);
    auto pixel_byte = [&](size_t r, size_t col) {
        return in.at_or_zero(kPatternHeaderSize + r * row_bytes + col);
    };

    size_t first = row_bytes;  // the first column with a pixel in a counting row
    for (size_t col = 0; col < row_bytes && first == row_bytes; ++col)
        for (size_t r = 0; r < rows; ++r)
            if (row_counts(used, r) && pixel_byte(r, col) != 0) {
                first = col;
                break;
            }
    if (first == 0 || first == row_bytes)
        return TrimResult::kUnchanged;

    // Narrow the rows front to back: each narrowed row lies at or before the row it comes
    // from, so a row is read before anything overwrites it. Bytes that the file lacks are 0.
    const size_t kept = row_bytes - first;
    const size_t old_end = kPatternHeaderSize + rows * row_bytes;
    const size_t new_end = kPatternHeaderSize + rows * kept;
    const size_t file_size = image.size();
    if (image.size() < old_end)
        image.resize(old_end, 0);
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t *from = image.data() + kPatternHeaderSize + r * row_bytes + first;
        std::copy(from, from + kept, image.data() + kPatternHeaderSize + r * kept);
    }
    image.resize(std::max(file_size, new_end));
    set_pattern_width(image.data(), static_cast<uint16_t>(width - 2 * static_cast<int>(first)));
    set_pattern_height(image.data(), static_cast<uint16_t>(height));
    return TrimResult::kTrimmed;
}

int pattern_trim_pass(Conversion &c) {
    const std::string path = pattern_path(c.working_path);
    auto image = read_file(path);
    if (!image)
        return 0;
    switch (trim_pattern_image(c.caston.used_lines, *image)) {
        case TrimResult::kFailed:
            return 0;
        case TrimResult::kUnchanged:
            return 1;
        case TrimResult::kTrimmed:
            break;
    }
    return write_in_place(path, *image) ? 1 : 0;
}

}  // namespace tarvo
