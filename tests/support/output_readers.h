// Readers for the two output files, for tests.
#pragma once

#include <string>

#include "control/control_record.h"
#include "driver/bytes.h"
#include "pattern/pattern_file.h"

namespace tarvo::testing {

struct ControlFile {
    tarvo::Bytes image;
    size_t rows() const { return control_row_count(image.size()); }
    ConstControlRow row(size_t i) const {
        return ConstControlRow(image.data() + control_row_offset(i));
    }
};

struct PatternFile {
    tarvo::Bytes image;
    int width() const { return pattern_width(image.data()); }
    int height() const { return pattern_height(image.data()); }
    // Pixel c of pattern line n (1-based).
    int pixel(int line, int c) const {
        size_t row_bytes = static_cast<size_t>(width() / 2);
        return pixel_at(
            image.data() + kPatternHeaderSize + row_bytes * static_cast<size_t>(line - 1),
            static_cast<size_t>(c));
    }
};

ControlFile read_control(const std::string &path);
PatternFile read_pattern(const std::string &path);

}  // namespace tarvo::testing
