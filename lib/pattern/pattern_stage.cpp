#include "pattern/pattern_stage.h"

#include <new>

#include "driver/file_io.h"
#include "pattern/pattern_file.h"
#include "pattern/pattern_writer.h"

namespace tarvo {

void say_pattern_too_large(Conversion &c, size_t width, size_t height) {
    say(c, "pattern too large: width %zu, height %zu (at most %d each)\n", width, height,
        kMaxPatternExtent);
}

int convert_to_pat(Conversion &c, const Bytes &source) {
    const ByteSlice src(source.data(), source.size());
    const std::optional<PatternRange> range = measure_pattern(src);
    if (!range) {
        say(c, "get range failed\n");
        return 0;
    }
    if (!pattern_range_fits(*range)) {
        say_pattern_too_large(c, pattern_file_width(*range), range->height);
        say(c, "convert pat failed\n");
        return 0;
    }
    std::optional<Bytes> image;
    try {
        image = build_pattern_image(src, *range);
    } catch (const std::bad_alloc &) {
        image.reset();
    }
    if (!image || !create_file(pattern_path(c.working_path), *image)) {
        say(c, "convert pat failed\n");
        return 0;
    }
    return 1;
}

}  // namespace tarvo
