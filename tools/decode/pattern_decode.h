// The pixels of a pattern file of either layout, one value per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "decode/layout.h"
#include "decode/node.h"

namespace kolvar::inspect {

struct Pattern {
    Layout layout = Layout::kTwoSystem;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // height rows of width values, pattern line 1 first
    uint8_t at(int line0, int c) const {
        return pixels[static_cast<size_t>(line0) * static_cast<size_t>(width) +
                      static_cast<size_t>(c)];
    }
};

// Decodes a pattern file image that fits the given layout (see recognise()).
Pattern decode_pattern(const tarvo::Bytes &b, Layout layout);

// The pixel values that occur in pattern line line0 + 1, ascending.
std::vector<int> line_colours(const Pattern &p, int line0);

// The pixel values that occur anywhere in the pattern, ascending.
std::vector<int> pattern_colours(const Pattern &p);

Node pattern_node(const Pattern &p);

}  // namespace kolvar::inspect
