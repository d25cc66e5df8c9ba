// The stitch line under the stitches of a pattern line.
#include "caston/stitch_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"

namespace tarvo {
namespace {

// Checks build_stitch_line, which reads two pixels per byte, high nibble first and counted from 1,
// and marks values 1 to 14 in the output. The returned edges are the first and last stitch pixel,
// or 0 and 0 without one. For example, 0x12 covers pixels 1 and 2 and gives 0x45.
TEST(BuildStitchLine, MarksStitchPixelsWithColour4OnOddAnd5OnEvenPixels) {
    struct Case {
        const char *name;
        Bytes line, expected;
        int first, last;
    } cases[] = {
        {"stitches at pixels 1, 2 and 5", {0x12, 0x00, 0x30}, {0x45, 0x00, 0x40}, 1, 5},
        {"no stitch pixels: only 0 and 15", {0x00, 0xF0, 0x0F, 0xFF}, {0, 0, 0, 0}, 0, 0},
        {"14 is a stitch, 15 is not", {0xEF, 0xFE}, {0x40, 0x05}, 1, 4},
        {"one stitch in the last pixel", {0x00, 0x00, 0x07}, {0x00, 0x00, 0x05}, 6, 6},
        {"every pixel a stitch", {0x11, 0x7E}, {0x45, 0x45}, 1, 4},
        {"empty line", {}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        // Must start zeroed, because marks are ORed into it.
        Bytes out(c.line.size(), 0);
        StitchEdges e = build_stitch_line(c.line.data(), c.line.size(), out.data());
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(e.first, c.first) << c.name;
        EXPECT_EQ(e.last, c.last) << c.name;
    }
}

TEST(BuildStitchLine, OrsIntoWhatTheOutputLineHolds) {
    const Bytes line = {0x10, 0x01};
    Bytes out = {0x02, 0x30};
    build_stitch_line(line.data(), line.size(), out.data());
    // Pixel 1 adds 0x40 to 0x02, and pixel 4 adds 0x05 to 0x30.
    EXPECT_EQ(out, (Bytes{0x42, 0x35}));
}

}  // namespace
}  // namespace tarvo
