#include "pattern/pattern_writer.h"

#include <algorithm>
#include <cstring>

#include "records/pattern_file.h"
#include "records/source_blocks.h"

namespace tarvo {

namespace {

// Walks the block lines of the first pattern block and calls on_line(offset, length) for each,
// with the offset of its first data byte and the number of data bytes up to the next marker
// (or the end of the source). The range pass and the writer share this walk, so they always
// agree on which bytes make up which line.
// The offset of the first pattern block signature, or the source size when there is none.
// Only the places of its first byte are tried.
size_t find_signature(ByteSlice src) {
    const size_t size = src.size();
    for (size_t pos = 0; pos < size; ++pos) {
        const void *hit = std::memchr(src.data() + pos, kPatternSignature[0], size - pos);
        if (!hit)
            break;
        pos = static_cast<size_t>(static_cast<const uint8_t *>(hit) - src.data());
        if (src.matches(pos, kPatternSignature))
            return pos;
    }
    return size;
}

enum class BlockEnd { kNoBlock, kEndMarker, kEndOfSource };

// Walks the lines of the block whose signature starts at `pos` (the source size for none).
// `stop`, when given, is where the block ends: the byte after its end marker, or the size.
template <class OnLine>
BlockEnd walk_block_lines(ByteSlice src, size_t pos, OnLine on_line, size_t *stop = nullptr) {
    const size_t size = src.size();
    if (pos >= size)
        return BlockEnd::kNoBlock;
    pos += sizeof kPatternSignature;
    while (pos < size) {
        if (src.at_or_zero(pos) != kPatternLineMarker[0]) {
            ++pos;
            continue;
        }
        if (src.matches(pos, kPatternEndMarker)) {
            if (stop)
                *stop = pos + sizeof kPatternEndMarker;
            return BlockEnd::kEndMarker;
        }
        if (!src.matches(pos, kPatternLineMarker)) {
            ++pos;
            continue;
        }
        pos += sizeof kPatternLineMarker;
        const size_t start = pos;
        while (pos < size && !src.matches(pos, kPatternLineMarker))
            ++pos;
        on_line(start, pos - start);
    }
    if (stop)
        *stop = size;
    return BlockEnd::kEndOfSource;
}

}  // namespace

std::optional<PatternRange> measure_pattern(ByteSlice source) {
    if (source.size() == 0)
        return std::nullopt;
    PatternRange r;
    size_t lines = 0;
    r.signature_at = find_signature(source);
    const BlockEnd end = walk_block_lines(
        source, r.signature_at,
        [&](size_t, size_t length) {
            r.width = std::max(r.width, length);
            ++lines;
        },
        &r.end_at);
    r.has_block = end != BlockEnd::kNoBlock;
    r.has_end_marker = end == BlockEnd::kEndMarker;
    r.height = 2 * lines;
    return r;
}

bool pattern_range_fits(const PatternRange &r) {
    const auto limit = static_cast<size_t>(kMaxPatternExtent);
    return pattern_file_width(r) <= limit && r.height <= limit;
}

std::optional<Bytes> build_pattern_image(ByteSlice source, const PatternRange &range) {
    if (!pattern_range_fits(range))
        return std::nullopt;
    const size_t width = pattern_file_width(range);
    const size_t row_bytes = width / 2;
    Bytes image(kPatternHeaderSize + row_bytes * range.height, 0);
    set_pattern_width(image.data(), static_cast<uint16_t>(width));
    set_pattern_height(image.data(), static_cast<uint16_t>(range.height));

    uint8_t *pixels = image.data() + kPatternHeaderSize;
    size_t upper_row = 0;
    // The block measured is the one walked again: its signature is not looked for twice.
    walk_block_lines(source, range.has_block ? range.signature_at : source.size(),
                     [&](size_t offset, size_t length) {
                         if (upper_row + 1 < range.height) {
                             uint8_t *upper = pixels + upper_row * row_bytes;
                             uint8_t *lower = upper + row_bytes;
                             const size_t stitches = std::min(length, range.width);
                             for (size_t c = 0; c < stitches; ++c) {
                                 const PixelCodes p = pixel_codes(source.data()[offset + c]);
                                 set_pixel(upper, c, p.upper);
                                 set_pixel(lower, c, p.lower);
                             }
                         }
                         upper_row += 2;
                     });
    return image;
}

}  // namespace tarvo
