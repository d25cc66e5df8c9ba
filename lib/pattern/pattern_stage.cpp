/*
 * Measures the source's pattern block, checks its size and builds the pattern image from it. A
 * missing or unended block is only reported and noted in `found`; an empty source, an oversized
 * pattern or lack of memory ends the stage with the old image untouched.
 */
#include "pattern/pattern_stage.h"

#include <new>

#include "pattern/pattern_writer.h"
#include "records/pattern_file.h"

namespace tarvo {

void say_pattern_too_large(Conversion &c, size_t width, size_t height) {
    say<Diag::kPatternTooLarge>(c, width, height, kMaxPatternExtent);
}

StageStatus convert_to_pat(Conversion &c, const Bytes &source, PatternBlockFound &found) {
    const ByteSlice src(source.data(), source.size());
    const std::optional<PatternRange> range = measure_pattern(src);
    if (!range) {
        say<Diag::kSourceEmpty>(c, c.source_path);
        say<Diag::kGetRangeFailed>(c);
        return StageStatus::kEmpty;
    }
    found = PatternBlockFound::kWhole;
    // Not a failure: with no block lines the height is 0, so the image built below is a header
    // alone.
    if (!range->has_block) {
        found = PatternBlockFound::kNone;
        say<Diag::kNoPatternBlock>(c, c.source_path);
    } else if (!range->has_end_marker) {
        found = PatternBlockFound::kCutShort;
        say<Diag::kPatternBlockUnended>(c);
    }
    // Tested before building, which also returns nothing for an oversized range, so an empty
    // `image` below can only mean that memory ran out.
    if (!pattern_range_fits(*range)) {
        say_pattern_too_large(c, pattern_file_width(*range), range->height);
        say<Diag::kConvertPatFailed>(c);
        return StageStatus::kPatternTooLarge;
    }
    std::optional<Bytes> image;
    try {
        image = build_pattern_image(src, *range);
    } catch (const std::bad_alloc &) {
        say<Diag::kOutOfMemory>(c);
        image.reset();
    }
    if (!image) {
        say<Diag::kConvertPatFailed>(c);
        return StageStatus::kOutOfMemory;
    }
    c.pattern_image = std::move(*image);
    return StageStatus::kOk;
}

}  // namespace tarvo
