// The range pass and the pattern writer: measure the first pattern block of a source and turn
// its block lines into the pixel rows of the pattern file. The block's signature, markers and
// the coding of its data bytes are laid out in records/source_blocks.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "records/source_blocks.h"

namespace tarvo {

// The range of a pattern block: W, the longest block line in data bytes, and H, two pixel
// rows per block line. Both are 0 when the source holds no pattern block.
struct PatternRange {
    size_t width = 0;
    size_t height = 0;
    bool has_block = false;       // the source holds a pattern block signature
    bool has_end_marker = false;  // the block ends with its end marker, not at the end of the file
    size_t signature_at = 0;      // where the block's signature starts (with has_block)
    size_t end_at = 0;  // the byte after its end marker, or the source size (with has_block)
};

// Measures the first pattern block of the source. Nothing when there is no source at all
// (an empty buffer); otherwise it always yields a range, whatever the source holds.
std::optional<PatternRange> measure_pattern(ByteSlice source);

// The `width` field of the pattern file for a range: W rounded up to an even pixel count.
inline size_t pattern_file_width(const PatternRange &r) {
    return (r.width + 1) / 2 * 2;
}

// True when the pattern file's header can hold the range: the later passes read `width` and
// `height` as signed 16-bit numbers.
bool pattern_range_fits(const PatternRange &r);

// The whole pattern file for the range measured over the same source: the 16-byte header and
// H pixel rows of (W + 1) / 2 bytes. Block line L fills pixel rows 2L (upper) and 2L + 1
// (lower); a block line shorter than W leaves its missing stitches 0 (empty), and a block
// without end marker ends at the end of the source. Nothing when the range does not fit.
std::optional<Bytes> build_pattern_image(ByteSlice source, const PatternRange &range);

}  // namespace tarvo
