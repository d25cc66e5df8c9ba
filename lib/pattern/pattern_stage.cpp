#include "pattern/pattern_stage.h"

#include <new>

#include "pattern/pattern_writer.h"
#include "records/pattern_file.h"

namespace tarvo {

void say_pattern_too_large(Conversion &c, size_t width, size_t height) {
    say_error(c, "pattern too large: width %zu, height %zu (at most %d each)\n", width, height,
              kMaxPatternExtent);
}

StageStatus convert_to_pat(Conversion &c, const Bytes &source) {
    const ByteSlice src(source.data(), source.size());
    const std::optional<PatternRange> range = measure_pattern(src);
    if (!range) {
        say_error(c, "%s is empty\n", c.source_path.c_str());
        say(c, "get range failed\n");
        return StageStatus::kEmpty;
    }
    if (!range->has_block)
        say_warning(c, "%s holds no pattern block\n", c.source_path.c_str());
    else if (!range->has_end_marker)
        say_warning(c, "the pattern block has no end marker\n");
    if (!pattern_range_fits(*range)) {
        say_pattern_too_large(c, pattern_file_width(*range), range->height);
        say(c, "convert pat failed\n");
        return StageStatus::kPatternTooLarge;
    }
    std::optional<Bytes> image;
    try {
        image = build_pattern_image(src, *range);
    } catch (const std::bad_alloc &) {
        say_error(c, "out of memory\n");
        image.reset();
    }
    if (!image) {
        say(c, "convert pat failed\n");
        return StageStatus::kOutOfMemory;
    }
    c.pattern_image = std::move(*image);
    return StageStatus::kOk;
}

}  // namespace tarvo
