// The pattern stage with its files and diagnostics.
#include "pattern/pattern_stage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/output_readers.h"
#include "support/scratch_conversion.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::pattern_byte;
using testing::SourceBuilder;
using testing::TempDir;

// The block state starts as whole, so the tests that expect another state prove that the stage has
// set it.
struct PatternStage : ::testing::Test, testing::ScratchConversion {
    PatternStage() : ScratchConversion("shape.000") {}
    PatternBlockFound found = PatternBlockFound::kWhole;
};

TEST_F(PatternStage, WritesThePatternFileBesideTheSource) {
    // Three lines of ten stitches give six rows, because each source byte holds one pixel for an
    // upper row and one for the row below it. Row 1 is thus the upper code 3 of the first line,
    // row 4 the lower code 6 of the second and row 6 the lower code 15 of the third.
    Bytes source = SourceBuilder()
                       .junk(64)
                       .pattern({Bytes(10, pattern_byte(3, 4)), Bytes(10, pattern_byte(5, 6)),
                                 Bytes(10, pattern_byte(7, 15))})
                       .bytes();
    // A stale, longer file of the same name is replaced.
    testing::write_bytes(dat(), Bytes(200, 0xEE));
    ASSERT_EQ(
        testing::run_on_files(c, [&](Conversion &c) { return convert_to_pat(c, source, found); }),
        StageStatus::kOk);
    EXPECT_EQ(c.log, "");
    testing::PatternFile p = testing::read_pattern(dat());
    // The stale file had 200 bytes, so any leftover of it would show in the size.
    ASSERT_EQ(p.image.size(), 46u);
    EXPECT_EQ(p.width(), 10);
    EXPECT_EQ(p.height(), 6);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(p.pixel(1, c), 3);
        EXPECT_EQ(p.pixel(4, c), 6);
        EXPECT_EQ(p.pixel(6, c), 15);
    }
}

TEST_F(PatternStage, EmptySourceFailsTheRange) {
    EXPECT_EQ(convert_to_pat(c, Bytes{}, found), StageStatus::kEmpty);
    // The log names the cause first and then the step that failed.
    EXPECT_EQ(c.log, "error: " + c.source_path + " is empty\nget range failed\n");
    EXPECT_FALSE(std::filesystem::exists(dat()));
}

TEST_F(PatternStage, ASourceWithoutAPatternBlockOrEndMarkerIsWarnedOf) {
    EXPECT_EQ(convert_to_pat(c, SourceBuilder().junk(8).bytes(), found), StageStatus::kOk);
    EXPECT_EQ(c.log, "warning: " + c.source_path + " holds no pattern block\n");
    EXPECT_EQ(found, PatternBlockFound::kNone);
    // The log grows from call to call, so it is emptied before the second source is tried.
    c.log.clear();
    Bytes cut = SourceBuilder().pattern({{0x20}}).bytes();
    // Dropping the last byte breaks the end marker; the stage still succeeds, but with a warning.
    cut.pop_back();
    EXPECT_EQ(convert_to_pat(c, cut, found), StageStatus::kOk);
    EXPECT_EQ(c.log, "warning: the pattern block has no end marker\n");
    EXPECT_EQ(found, PatternBlockFound::kCutShort);
}

TEST_F(PatternStage, PatternTooWideIsRefusedBeforeAnythingIsWritten) {
    // The width is rounded up to an even number, so 32767 stitches become 32768, one past the
    // limit.
    Bytes source = SourceBuilder().pattern({Bytes(32767, 0x20)}).bytes();
    EXPECT_EQ(convert_to_pat(c, source, found), StageStatus::kPatternTooLarge);
    EXPECT_EQ(c.log,
              "error: pattern too large: width 32768, height 2 (at most 32767 each)\n"
              "convert pat failed\n");
    EXPECT_FALSE(std::filesystem::exists(dat()));
}

}  // namespace
}  // namespace tarvo
