#include "passes/pattern_trim_pass.h"

#include <algorithm>

#include "files/file_io.h"
#include "records/pattern_file.h"

namespace tarvo {

namespace {

// A pixel row counts for the trim when every row does, or when the used-line table marks it;
// a row beyond the end of the table is not marked.
bool row_counts(const UsedLineTable &used, size_t r) {
    return !used.present || (r < used.used.size() && used.used[r] != 0);
}

}  // namespace

StageStatus trim_pattern_image(const UsedLineTable &used, Bytes &image) {
    const ByteSlice in(image.data(), image.size());
    const uint8_t header[4] = {in.at_or_zero(0), in.at_or_zero(1), in.at_or_zero(2),
                               in.at_or_zero(3)};
    const int width = static_cast<int16_t>(pattern_width(header));
    const int height = static_cast<int16_t>(pattern_height(header));
    if (width < 1 || height < 1)
        return StageStatus::kEmpty;

    const size_t row_bytes = static_cast<size_t>(width / 2);
    const size_t rows = static_cast<size_t>(height);
    const size_t file_size = image.size();
    if (file_size < kPatternHeaderSize + rows * row_bytes)
        return StageStatus::kDamaged;

    // The first byte column with a pixel in a counting row is the smallest first nonzero byte
    // over those rows. Rows past the end of the file hold no pixel.
    size_t first = row_bytes;
    for (size_t r = 0; r < rows && first > 0; ++r) {
        const size_t start = kPatternHeaderSize + r * row_bytes;
        if (start >= file_size)
            break;
        if (!row_counts(used, r))
            continue;
        const size_t limit = std::min(first, file_size - start);
        for (size_t col = 0; col < limit; ++col)
            if (image[start + col] != 0) {
                first = col;
                break;
            }
    }
    if (first == 0 || first == row_bytes)
        return StageStatus::kOk;

    // Narrow the rows front to back: each narrowed row starts before the row it comes from, so
    // a byte is read before anything overwrites it. Bytes that the file lacks are written as 0.
    const size_t kept = row_bytes - first;
    const size_t new_end = kPatternHeaderSize + rows * kept;
    image.resize(std::max(file_size, new_end), 0);
    for (size_t r = 0; r < rows; ++r) {
        const size_t from = kPatternHeaderSize + r * row_bytes + first;
        const size_t to = kPatternHeaderSize + r * kept;
        if (from >= file_size) {
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(to),
                      image.begin() + static_cast<std::ptrdiff_t>(new_end), 0);
            break;
        }
        const size_t n = std::min(kept, file_size - from);
        std::copy(image.begin() + static_cast<std::ptrdiff_t>(from),
                  image.begin() + static_cast<std::ptrdiff_t>(from + n),
                  image.begin() + static_cast<std::ptrdiff_t>(to));
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(to + n),
                  image.begin() + static_cast<std::ptrdiff_t>(to + kept), 0);
    }
    set_pattern_width(image.data(), static_cast<uint16_t>(width - 2 * static_cast<int>(first)));
    set_pattern_height(image.data(), static_cast<uint16_t>(height));
    return StageStatus::kOk;
}

StageStatus pattern_trim_pass(Conversion &c, const UsedLineTable &used_lines) {
    // The trim works where the image lies and never shortens it.
    Bytes &image = c.pattern_image;
    const std::string path = pattern_path(c.working_path);
    const StageStatus status = trim_pattern_image(used_lines, image);
    switch (status) {
        case StageStatus::kEmpty:
            say<Diag::kPatternNoPixels>(
                c, path, image.size() >= kPatternHeaderSize ? pattern_width(image.data()) : 0,
                image.size() >= kPatternHeaderSize ? pattern_height(image.data()) : 0);
            return status;
        case StageStatus::kDamaged:
            say<Diag::kPatternDamaged>(c, path);
            return status;
        default:
            break;
    }
    return status;
}

}  // namespace tarvo
