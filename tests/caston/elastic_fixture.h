// Small builders for the pattern and control images that the elastic pass tests feed in.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/conversion.h"
#include "records/control_record.h"
#include "records/pattern_file.h"
#include "support/chain_record.h"

namespace tarvo::testing {

// A pattern image of the given width whose lines are given as pixel values, pixel 1 first;
// missing pixels are 0.
inline Bytes pattern_image(int width, const std::vector<std::vector<uint8_t>> &lines) {
    Bytes img(kPatternHeaderSize, 0);
    set_pattern_width(img.data(), static_cast<uint16_t>(width));
    set_pattern_height(img.data(), static_cast<uint16_t>(lines.size()));
    for (const auto &pixels : lines) {
        Bytes row(static_cast<size_t>(width / 2), 0);
        for (size_t c = 0; c < pixels.size() && c / 2 < row.size(); ++c)
            set_pixel(row.data(), c, pixels[c]);
        img.insert(img.end(), row.begin(), row.end());
    }
    return img;
}

// One line of pixel values with the given 1-based pixels set to `value`.
inline std::vector<uint8_t> pixels_at(int width, std::initializer_list<int> pixels, uint8_t value) {
    std::vector<uint8_t> line(static_cast<size_t>(width), 0);
    for (int p : pixels)
        line[static_cast<size_t>(p - 1)] = value;
    return line;
}

// A control image: the zero header and `count` zero rows, to be filled through row().
struct ControlImage {
    Bytes image;
    explicit ControlImage(size_t count = 0)
        : image(kControlHeaderSize + kControlRecordSize * count, 0) {}
    size_t rows() const { return control_row_count(image.size()); }
    ControlRow row(size_t i) { return ControlRow(image.data() + control_row_offset(i)); }
    ConstControlRow row(size_t i) const {
        return ConstControlRow(image.data() + control_row_offset(i));
    }
    // The rows without the header, as the line builders take them.
    const uint8_t *row_data() const { return image.data() + kControlHeaderSize; }
};

// Sets a block to read `line` with action 8 and selection B.
inline void knit(ControlRow r, int k, uint16_t line, uint16_t select_b, uint8_t act = 8,
                 uint8_t copy = 8) {
    r.set_pattern_line(k, line);
    r.set_action(k, act);
    r.set_action_copy(k, copy);
    r.set_select_b(k, select_b);
}

inline ChainRecord elastic_conversion(uint32_t press_line_mode) {
    ChainRecord c;
    c.echo = false;
    c.options.option_word =
        option::kElasticToMachine | (press_line_mode << option::kPressLineShift);
    return c;
}

}  // namespace tarvo::testing
