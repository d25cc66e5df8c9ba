// The elastic filter's loop starts, found through its index of row numbers, against the walk
// back row by row (support/reference_searches.h), on random rows: numbers drawn from a few so
// that many rows share one, numbers near the top that wrap, loops reaching back past every row
// and to numbers no row has.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "caston/cast_on_elastic.h"
#include "elastic_fixture.h"
#include "support/random.h"
#include "support/reference_searches.h"

namespace tarvo {
namespace {

using testing::ControlImage;
using testing::Random;

// Rows with random numbers, every third or so ending a loop of a random distance.
ControlImage random_rows(Random &rnd, size_t count) {
    ControlImage img(count);
    for (size_t i = 0; i < count; ++i) {
        ControlRow r = img.row(i);
        const uint32_t kind = rnd.below(8);
        uint16_t number;
        if (kind < 5)
            number = static_cast<uint16_t>(rnd.below(40));  // few numbers, shared by many rows
        else if (kind < 7)
            number = static_cast<uint16_t>(65535 - rnd.below(20));  // wrapped past the top
        else
            number = static_cast<uint16_t>(rnd.next());
        r.set_row_number(number);
        if (rnd.below(3) == 0) {
            const uint32_t reach = rnd.below(4);
            // Short loops, loops past row 0 and to numbers above the row's own (negative
            // starts), loops across the whole range of numbers.
            const uint16_t back = static_cast<uint16_t>(reach == 0   ? 1 + rnd.below(8)
                                                        : reach == 1 ? 1 + rnd.below(80)
                                                                     : 1 + rnd.below(65535));
            r.set_loop_back(back);
            r.set_repeat_count(static_cast<uint16_t>(rnd.next()));
        }
    }
    return img;
}

TEST(ElasticLoopStarts, IndexedSearchGivesTheWalkBacksEntries) {
    const Bytes pattern = testing::pattern_image(
        16, {testing::pixels_at(16, {1, 2}, 2), testing::pixels_at(16, {}, 0)});
    Random rnd{20241219};
    // Few rows (none or some filtered), then enough for every number to recur many times.
    for (size_t count : {0, 1, 4, 5, 6, 9, 40, 300, 5000}) {
        for (int round = 0; round < 6; ++round) {
            const ControlImage img = random_rows(rnd, count);
            Conversion c = testing::elastic_conversion(1);
            ElasticImages out;
            ASSERT_EQ(elastic_pass(c, CarrierSummary{}, pattern, img.image, out), StageStatus::kOk);
            const std::vector<LoopLinkEntry> want =
                testing::reference_elastic_loop_links(img.image);
            const LoopLinkTable &links = out.tables.loop_links;
            ASSERT_EQ(static_cast<size_t>(links.count), want.size()) << count << " rows";
            for (size_t e = 0; e < want.size(); ++e) {
                SCOPED_TRACE(::testing::Message()
                             << count << " rows, round " << round << ", entry " << e);
                EXPECT_EQ(links.entries[e].span, want[e].span);
                EXPECT_EQ(links.entries[e].end_index, want[e].end_index);
                EXPECT_EQ(links.entries[e].repeat_count, want[e].repeat_count);
            }
        }
    }
}

// A loop whose start number only row 0 has: row 0 is never a start, so the entry spans the
// distance in main rows (6 - 1); when row 2 has the number as well, the loop starts there.
TEST(ElasticLoopStarts, RowZeroIsNeverAStart) {
    const Bytes pattern = testing::pattern_image(16, {testing::pixels_at(16, {}, 0)});
    for (const auto &[row2_number, want_span] : {std::pair{0, 5}, std::pair{1, 4}}) {
        ControlImage img(8);
        img.row(0).set_row_number(1);
        img.row(2).set_row_number(static_cast<uint16_t>(row2_number));
        img.row(6).set_row_number(3);
        img.row(6).set_loop_back(2);
        Conversion c = testing::elastic_conversion(1);
        ElasticImages out;
        ASSERT_EQ(elastic_pass(c, CarrierSummary{}, pattern, img.image, out), StageStatus::kOk);
        ASSERT_EQ(out.tables.loop_links.count, 1);
        EXPECT_EQ(out.tables.loop_links.entries[0].span, want_span) << row2_number;
    }
}

}  // namespace
}  // namespace tarvo
