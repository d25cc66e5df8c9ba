// Readers for the two output files, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace tarvo::testing {

// A 64-bit FNV-1a fingerprint of a file's bytes, for tests that pin whole outputs.
inline uint64_t fingerprint(const Bytes &b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : b)
        h = (h ^ x) * 1099511628211ull;
    return h;
}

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
