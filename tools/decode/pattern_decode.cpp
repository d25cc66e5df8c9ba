/*
 * Unpacks the pixel area of either layout into one byte per pixel and derives the colour lists
 * from that, so that later code need not know how the file was packed. decode_pattern() reads
 * without bounds checks and relies on the bytes having passed the fit test for the same layout.
 */
#include "decode/pattern_decode.h"

#include "records/pass_record.h"
#include "records/pattern_file.h"

namespace kolvar::inspect {

Pattern decode_pattern(const tarvo::Bytes &b, Layout layout) {
    Pattern p;
    p.layout = layout;
    p.width = tarvo::pattern_width(b.data());
    p.height = tarvo::pattern_height(b.data());
    size_t w = static_cast<size_t>(p.width);
    p.pixels.resize(w * static_cast<size_t>(p.height));
    for (size_t line = 0; line < static_cast<size_t>(p.height); ++line) {
        for (size_t c = 0; c < w; ++c) {
            uint8_t v;
            // A line takes w / 2 bytes in the two-system layout and w in the other: at width 10,
            // the line with index 2 starts 10 or 20 bytes into the pixel area.
            if (layout == Layout::kTwoSystem)
                v = tarvo::pixel_at(b.data() + tarvo::kPatternHeaderSize + w / 2 * line, c);
            else
                v = b[tarvo::single_file::kPixels + w * line + c];
            p.pixels[w * line + c] = v;
        }
    }
    return p;
}

namespace {

// The values among the pixels from `first` to `last`, ascending.
std::vector<int> values_among(const uint8_t *first, const uint8_t *last) {
    // One flag for each possible byte value gives an ascending list without duplicates in a single
    // pass.
    bool seen[256] = {};
    for (const uint8_t *p = first; p != last; ++p)
        seen[*p] = true;
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        if (seen[i])
            v.push_back(i);
    return v;
}

}  // namespace

// line0 counts from 0 and must be below the height; it is not checked.
std::vector<int> line_colours(const Pattern &p, int line0) {
    const uint8_t *line =
        p.pixels.data() + static_cast<size_t>(line0) * static_cast<size_t>(p.width);
    return values_among(line, line + p.width);
}

std::vector<int> pattern_colours(const Pattern &p) {
    return values_among(p.pixels.data(), p.pixels.data() + p.pixels.size());
}

Node pattern_node(const Pattern &p) {
    Node n;
    n.add("width", p.width);
    n.add("height", p.height);
    // This reference stays valid through the loop because `n` gets no further field.
    Node &lines = n.add("lines", Node::array());
    for (int line0 = 0; line0 < p.height; ++line0) {
        Node l;
        l.add("line", line0 + 1);
        l.add("colours", Node::numbers(line_colours(p, line0)));
        lines.items.push_back(std::move(l));
    }
    return n;
}

}  // namespace kolvar::inspect
