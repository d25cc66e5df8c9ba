#include "caston/elastic_lines.h"

#include <initializer_list>

#include "caston/stitch_line.h"
#include "records/control_record.h"

namespace tarvo {

namespace {

// Byte of the line that holds pixel p (1-based); pixel 0 counts as lying in byte 0.
int byte_of_pixel(int p) {
    return (p - 1) / 2;
}

// Marks the needles that one block knits in the elastic line: the stitch pixels of its line
// whose colour the block selects get the block's bed bit.
void mark_block(ConstControlRow row, int k, uint8_t *lines, size_t line_count, size_t row_bytes,
                size_t first_byte, uint8_t *out) {
    uint8_t a = row.effective_action(k);
    if (a != action::kSelectBOnly && a != action::kSelectBoth)
        return;
    uint16_t line = row.pattern_line(k);
    if (line == 0 || line > line_count)
        return;
    const uint8_t *src = lines + row_bytes * (line - 1);
    uint16_t select = row.select_b(k);
    uint8_t bed_bit = block_bed(k) == 0 ? 1 : 2;
    for (size_t j = first_byte; j < row_bytes; ++j) {
        uint8_t high = src[j] >> 4;
        uint8_t low = src[j] & 0x0F;
        if (is_stitch_pixel(high) && (select >> high) & 1)
            out[j] |= static_cast<uint8_t>(bed_bit << 4);
        if (is_stitch_pixel(low) && (select >> low) & 1)
            out[j] |= bed_bit;
    }
}

}  // namespace

ElasticEdges build_elastic_line(uint8_t *lines, size_t line_count, int width, const uint8_t *rows,
                                size_t row_count) {
    ElasticEdges e;
    if (line_count == 0 || width <= 0)
        return e;
    const size_t row_bytes = static_cast<size_t>(width / 2);
    uint8_t *out = lines + row_bytes * (line_count - 1);

    // Needles left of the first stitch of line 1 are never marked.
    size_t first_byte = 0;
    if (line_count > 1) {
        for (size_t j = 0; j < row_bytes; ++j) {
            if (is_stitch_pixel(lines[j] >> 4) || is_stitch_pixel(lines[j] & 0x0F)) {
                first_byte = j;
                break;
            }
        }
    }

    // Collect the needles that the first rows knit, on either bed, with a system that has
    // carriers.
    for (size_t i = 0; i < row_count && i < kElasticLineRows; ++i) {
        ConstControlRow row(rows + kControlRecordSize * i);
        for (int system = 1; system <= 2; ++system) {
            if (row.carriers(system) == 0)
                continue;
            for (int bed = 0; bed < 2; ++bed)
                mark_block(row, block_of(system, bed), lines, line_count, row_bytes, first_byte,
                           out);
        }
    }

    // Number the selected needles off alternately in colours 5 and 4; the unselected needles
    // from the first selected one on get colour 3.
    uint8_t colour = 5;
    const int pixels = static_cast<int>(2 * row_bytes);
    for (int p = 1; p <= pixels; ++p) {
        size_t c = static_cast<size_t>(p - 1);
        uint8_t v = static_cast<uint8_t>(c % 2 == 0 ? out[c / 2] >> 4 : out[c / 2] & 0x0F);
        uint8_t nv = 0;
        if (v != 0) {
            nv = colour;
            colour = colour == 5 ? 4 : 5;
            if (e.left == 0)
                e.left = p;
            e.right = p;
        } else if (e.left != 0) {
            nv = 3;
        }
        if (c % 2 == 0)
            out[c / 2] = static_cast<uint8_t>((out[c / 2] & 0x0F) | (nv << 4));
        else
            out[c / 2] = static_cast<uint8_t>((out[c / 2] & 0xF0) | nv);
    }

    // Borders of colour 3 before the first and after the last selected needle.
    auto in_line = [&](int j) { return j >= 0 && static_cast<size_t>(j) < row_bytes; };
    const int lb = byte_of_pixel(e.left);
    if (e.left > 2 && in_line(lb - 1))
        out[lb - 1] = 0x33;
    if (e.left % 2 == 0 && in_line(lb))
        out[lb] |= 0x30;
    const int rb = byte_of_pixel(e.right);
    if (e.right > 0 && e.right < width - 2 && in_line(rb + 1)) {
        out[rb + 1] = 0x33;
        for (size_t j = static_cast<size_t>(rb) + 2; j < row_bytes; ++j)
            out[j] = 0;
    }
    if (e.right % 2 == 1 && in_line(rb))
        out[rb] |= 0x03;
    return e;
}

namespace {

// Writes the bytes of a run into the line from byte `start`, going up (step 1) or down
// (step -1); bytes outside the line are left out.
void put_run(Bytes &line, int start, int step, std::initializer_list<uint8_t> bytes) {
    int j = start;
    for (uint8_t b : bytes) {
        if (j >= 0 && static_cast<size_t>(j) < line.size())
            line[static_cast<size_t>(j)] = b;
        j += step;
    }
}

}  // namespace

MarkerLines build_marker_lines(int width, int left, int right) {
    const size_t row_bytes = width > 0 ? static_cast<size_t>(width / 2) : 0;
    MarkerLines m{Bytes(row_bytes, 0), Bytes(row_bytes, 0), Bytes(row_bytes, 0),
                  Bytes(row_bytes, 0)};
    const int l = (left - 1) / 2;
    const int q = (right - 1) / 2;

    // Left edge: colours 1 to 12 inwards, a gap, colours 1 to 12 again; the fill line covers
    // the same needles and the gap with colour 15.
    if (left % 2 != 0) {
        put_run(m.left_colour, l, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        put_run(m.left_colour, l + 7, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        for (int j = 0; j <= 12; ++j)
            put_run(m.left_fill, l + j, 1, {0xFF});
    } else {
        put_run(m.left_colour, l, 1, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xC0});
        put_run(m.left_colour, l + 8, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
        put_run(m.left_fill, l, 1, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0});
        for (int j = 7; j <= 13; ++j)
            put_run(m.left_fill, l + j, 1, {0xFF});
    }

    // Right edge: the same runs outwards from the right edge; the fill line keeps the gap empty.
    if (right % 2 != 0) {
        put_run(m.right_colour, q, -1, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0x0C});
        put_run(m.right_colour, q - 8, -1, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB});
        put_run(m.right_fill, q, -1, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
        put_run(m.right_fill, q - 8, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    } else {
        put_run(m.right_colour, q, -1, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB});
        put_run(m.right_colour, q - 7, -1, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB});
        put_run(m.right_fill, q, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        put_run(m.right_fill, q - 7, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    return m;
}

int start_parity(const uint8_t *line, size_t row_bytes) {
    for (size_t j = 0; j < row_bytes; ++j) {
        if ((line[j] >> 4) == 0x0F)
            return 1;
        if ((line[j] & 0x0F) == 0x0F)
            return 0;
    }
    return 0;
}

uint16_t colour_set(const uint8_t *line, size_t row_bytes) {
    uint16_t set = 0;
    for (size_t j = 0; j < row_bytes; ++j) {
        set |= static_cast<uint16_t>(1u << (line[j] >> 4));
        set |= static_cast<uint16_t>(1u << (line[j] & 0x0F));
    }
    return static_cast<uint16_t>(set & ~1u);
}

}  // namespace tarvo
