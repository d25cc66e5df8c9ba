// The elastic line, the marker lines and the first-value-15 parity of line 1.
#include <gtest/gtest.h>

#include "caston/elastic_lines.h"
#include "elastic_fixture.h"

namespace tarvo {
namespace {

using testing::ControlImage;
using testing::knit;
using testing::pixels_at;

// The elastic line built over `pattern` (its lines as read plus an extra zero line).
Bytes elastic_line(const Bytes &pattern, const ControlImage &rows, ElasticEdges *edges = nullptr) {
    const int width = pattern_width(pattern.data());
    const size_t b = static_cast<size_t>(width / 2);
    Bytes lines(pattern.begin() + kPatternHeaderSize, pattern.end());
    const size_t count = lines.size() / b + 1;
    lines.resize(count * b, 0);
    ElasticEdges e = build_elastic_line(lines.data(), count, width, rows.row_data(), rows.rows());
    if (edges)
        *edges = e;
    return Bytes(lines.end() - static_cast<long>(b), lines.end());
}

TEST(ElasticLine, AlternatesColoursAndFramesTheSelectedNeedles) {
    // Needles 5, 6 and 9 knit colour 2; needle 7 holds colour 3, which the row does not select.
    auto line1 = pixels_at(16, {5, 6, 9}, 2);
    line1[6] = 3;
    const Bytes pattern = testing::pattern_image(16, {line1});
    ControlImage rows(1);
    rows.row(0).set_carriers(1, 0x80);
    knit(rows.row(0), 0, 1, 1u << 2);
    ElasticEdges e;
    EXPECT_EQ(elastic_line(pattern, rows, &e),
              (Bytes{0x00, 0x33, 0x54, 0x33, 0x53, 0x33, 0x00, 0x00}));
    EXPECT_EQ(e.left, 5);
    EXPECT_EQ(e.right, 9);
}

TEST(ElasticLine, EvenEdgesGetThreePixelsOfBorderLeftAndTwoRight) {
    const Bytes pattern = testing::pattern_image(16, {pixels_at(16, {4, 8}, 1)});
    ControlImage rows(1);
    rows.row(0).set_carriers(2, 0x40);
    knit(rows.row(0), 3, 1, 1u << 1);
    EXPECT_EQ(elastic_line(pattern, rows), (Bytes{0x33, 0x35, 0x33, 0x34, 0x33, 0x00, 0x00, 0x00}));
}

TEST(ElasticLine, NoSelectedNeedleLeavesOnlyPixelOne) {
    const Bytes pattern = testing::pattern_image(16, {pixels_at(16, {5}, 2)});
    ControlImage rows(2);
    EXPECT_EQ(elastic_line(pattern, rows), (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ElasticLine, WhichBlocksSelectNeedles) {
    // Needle 5 knits colour 2 in line 1; one block of one row looks at it.
    const Bytes selected{0x00, 0x33, 0x53, 0x33, 0x00, 0x00, 0x00, 0x00};
    const Bytes empty{0x30, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *what;
        size_t row;
        int block;
        uint8_t carriers_sys1, carriers_sys2, act, copy;
        uint16_t line;
        bool selects;
    } cases[] = {
        {"bed 1 block", 0, 1, 0x80, 0, 8, 8, 1, true},
        {"action 0, copy 13", 0, 0, 0x80, 0, 0, 13, 1, true},
        {"action 8, copy 0", 0, 0, 0x80, 0, 8, 0, 1, true},
        {"action 13", 0, 0, 0x80, 0, 13, 13, 1, true},
        {"system 2 block", 3, 2, 0, 0x01, 8, 8, 1, true},
        {"sixth row", 5, 0, 0x80, 0, 8, 8, 1, true},
        {"action 4", 0, 0, 0x80, 0, 4, 4, 1, false},
        {"system without carriers", 0, 0, 0, 0x80, 8, 8, 1, false},
        {"other system's carriers", 0, 2, 0x80, 0, 8, 8, 1, false},
        {"no pattern line", 0, 0, 0x80, 0, 8, 8, 0, false},
        {"line beyond the pattern", 0, 0, 0x80, 0, 8, 8, 9, false},
        {"seventh row", 6, 0, 0x80, 0, 8, 8, 1, false},
    };
    const Bytes pattern = testing::pattern_image(16, {pixels_at(16, {5}, 2)});
    for (const Case &t : cases) {
        ControlImage rows(8);
        ControlRow r = rows.row(t.row);
        r.set_carriers(1, t.carriers_sys1);
        r.set_carriers(2, t.carriers_sys2);
        knit(r, t.block, t.line, 1u << 2, t.act, t.copy);
        EXPECT_EQ(elastic_line(pattern, rows), t.selects ? selected : empty) << t.what;
    }
}

TEST(ElasticLine, NeedlesLeftOfTheFirstStitchOfLineOneStayUnmarked) {
    // Line 1 knits from needle 5; line 2 knits needles 1 and 9, and only 9 counts.
    const Bytes pattern =
        testing::pattern_image(16, {pixels_at(16, {5}, 2), pixels_at(16, {1, 9}, 2)});
    ControlImage rows(1);
    rows.row(0).set_carriers(1, 0x80);
    knit(rows.row(0), 0, 2, 1u << 2);
    ElasticEdges e;
    elastic_line(pattern, rows, &e);
    EXPECT_EQ(e.left, 9);
    EXPECT_EQ(e.right, 9);
}

// Checks a marker line pixel by pixel: from the edge inwards (step +1 on the left, -1 on the
// right) the colours 1 to 12, a gap, the colours 1 to 12 again, and 0 everywhere else. A fill
// line holds 15 on the same needles and, where `fill_gap`, on the gap but its first needle
// when `skip_first_gap`. Pixels outside the line are not checked.
void expect_marker(const Bytes &line, int edge, int step, int gap, bool fill, bool fill_gap,
                   bool skip_first_gap, const char *what) {
    const int pixels = static_cast<int>(2 * line.size());
    std::vector<int> want(static_cast<size_t>(pixels) + 1, 0);
    auto put = [&](int p, int v) {
        if (p >= 1 && p <= pixels)
            want[static_cast<size_t>(p)] = v;
    };
    for (int t = 0; t < 12; ++t) {
        put(edge + step * t, fill ? 15 : t + 1);
        put(edge + step * (12 + gap + t), fill ? 15 : t + 1);
    }
    if (fill && fill_gap)
        for (int t = skip_first_gap ? 1 : 0; t < gap; ++t)
            put(edge + step * (12 + t), 15);
    for (int p = 1; p <= pixels; ++p)
        ASSERT_EQ(pixel_at(line.data(), static_cast<size_t>(p - 1)), want[static_cast<size_t>(p)])
            << what << " edge " << edge << " pixel " << p;
}

TEST(MarkerLines, RunsOfTwelveColoursAndAGapAtBothEdges) {
    // Edges of both parities, on a wide line and on one narrower than the runs.
    struct Case {
        int width, left, right;
    } cases[] = {{80, 3, 40}, {80, 4, 41}, {80, 1, 80}, {80, 2, 79}, {20, 3, 18}, {20, 6, 13}};
    for (const Case &t : cases) {
        const MarkerLines m = build_marker_lines(t.width, t.left, t.right);
        const size_t b = static_cast<size_t>(t.width / 2);
        ASSERT_EQ(m.left_colour.size(), b);
        ASSERT_EQ(m.right_fill.size(), b);
        const bool left_even = t.left % 2 == 0;
        const bool right_even = t.right % 2 == 0;
        expect_marker(m.left_colour, t.left, 1, left_even ? 3 : 2, false, false, false,
                      "left colour");
        expect_marker(m.left_fill, t.left, 1, left_even ? 3 : 2, true, true, left_even,
                      "left fill");
        expect_marker(m.right_colour, t.right, -1, right_even ? 2 : 3, false, false, false,
                      "right colour");
        expect_marker(m.right_fill, t.right, -1, right_even ? 2 : 3, true, false, false,
                      "right fill");
    }
}

TEST(MarkerLines, ByteLayoutAtLeftThreeAndRightForty) {
    const MarkerLines m = build_marker_lines(80, 3, 40);
    const Bytes run{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    Bytes left(40, 0);
    std::copy(run.begin(), run.end(), left.begin() + 1);
    std::copy(run.begin(), run.end(), left.begin() + 8);
    EXPECT_EQ(m.left_colour, left);
    Bytes left_fill(40, 0);
    std::fill(left_fill.begin() + 1, left_fill.begin() + 14, 0xFF);
    EXPECT_EQ(m.left_fill, left_fill);
    const Bytes back{0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21};  // bytes 14 to 19, read upwards
    Bytes right(40, 0);
    std::copy(back.begin(), back.end(), right.begin() + 14);
    std::copy(back.begin(), back.end(), right.begin() + 7);
    EXPECT_EQ(m.right_colour, right);
    Bytes right_fill(40, 0);
    std::fill(right_fill.begin() + 7, right_fill.begin() + 13, 0xFF);
    std::fill(right_fill.begin() + 14, right_fill.begin() + 20, 0xFF);
    EXPECT_EQ(m.right_fill, right_fill);
}

TEST(StartParity, FirstPixelOfValueFifteen) {
    struct Case {
        std::vector<int> fifteen;
        int parity;
    } cases[] = {{{3}, 1}, {{4, 7}, 0}, {{1}, 1}, {{16}, 0}, {{}, 0}};
    for (const Case &t : cases) {
        auto line = pixels_at(16, {}, 0);
        for (int p : t.fifteen)
            line[static_cast<size_t>(p - 1)] = 15;
        line[1] = 14;  // a stitch before the first 15 does not count
        const Bytes img = testing::pattern_image(16, {line});
        EXPECT_EQ(start_parity(img.data() + kPatternHeaderSize, 8), t.parity)
            << (t.fifteen.empty() ? 0 : t.fifteen[0]);
    }
}

}  // namespace
}  // namespace tarvo
