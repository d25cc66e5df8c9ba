// The library's indexed searches against their straightforward forms (support/
// reference_searches.h) on generated programs: each search gets its real input from a whole
// conversion, and both forms must give the same whole result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/conversion.h"
#include "caston/cast_on_no_board.h"
#include "chain/driver.h"
#include "control/control_stage.h"
#include "control/row_settings.h"
#include "files/file_io.h"
#include "passes/carrier_entry_pass.h"
#include "passes/loop_link_pass.h"
#include "passes/single_system_pass.h"
#include "records/control_record.h"
#include "records/pass_record.h"
#include "support/generated_program.h"
#include "support/reference_searches.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::GeneratedProgramShape;
using testing::TempDir;

struct Shape {
    const char *name;
    GeneratedProgramShape shape;
};

Shape make_shape(const char *name, int rows, int row_length, int loop_every, uint32_t seed,
                 bool module_loops = false, int merge_at = 0, int skip_every = 0) {
    GeneratedProgramShape s;
    s.total_rows = rows;
    s.row_length = row_length;
    s.loop_every = loop_every;
    s.seed = seed;
    s.module_loops = module_loops;
    s.merge_at = merge_at;
    s.skip_every = skip_every;
    return {name, s};
}

const Shape kShapes[] = {
    make_shape("the benchmark's shape", 1024, 66, 16, 1),
    // Loops close together: more than 255 loops, so no-board loop ids wrap and repeat.
    make_shape("dense loops, ids wrap", 2048, 44, 3, 7),
    // Module rows end loops too, a merge drops a written record, skipped pairs.
    make_shape("module loops, merge, skips", 1536, 88, 5, 11, true, 40, 13),
    make_shape("merge after a module row", 600, 66, 2, 3, true, 17, 0),
    make_shape("every row ends a loop", 400, 66, 1, 5, true),
};

const ConvertOptions kNoBoard{1, 2, 1, 1};

// The option word a conversion with these options runs under.
ConversionOptions options_of(const ConvertOptions &o) {
    return {build_option_word(0, o.elastic_to_machine, o.systems, o.no_board, o.keep_press_line),
            o.systems};
}

struct Outputs {
    Bytes control, pattern;
};

Outputs convert_whole(const std::string &src, const ConvertOptions &o) {
    std::string log;
    EXPECT_NE(convert(src.c_str(), o, &log, false), 0) << log;
    return {testing::read_bytes(control_path(src)), testing::read_bytes(pattern_path(src))};
}

// The no-board control file stage: every start row search it could make on the finished
// image, main rows 0 to past the last, finds the same record and leaves the same position as
// reading from the first row on. The image's index has then seen every merge's rewrite.
TEST(SearchForms, MainRowIndexFindsWhatReadingFromTheFirstRowFinds) {
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(s.name);
        Conversion c;
        ControlWork w;
        c.echo = false;
        c.options = options_of(kNoBoard);
        Bytes source = testing::generated_program(s.shape).bytes();
        ControlImage image;
        ASSERT_EQ(build_control_file(c, w, source, image), StageStatus::kOk);
        ASSERT_FALSE(w.control.loop_lists.empty());
        for (int32_t n = -1; n <= w.control.main_rows + 1; ++n) {
            uint8_t fast[kControlRecordSize], reference[kControlRecordSize];
            std::memset(fast, 0x5A, sizeof fast);
            std::memset(reference, 0x5A, sizeof reference);
            image.seek(kControlHeaderSize + 3);
            find_main_row(image, n, fast);
            const size_t fast_position = image.position();
            image.seek(kControlHeaderSize + 3);
            testing::reference_find_main_row(image, n, reference);
            ASSERT_EQ(std::memcmp(fast, reference, sizeof fast), 0) << n;
            ASSERT_EQ(fast_position, image.position()) << n;
            // The reference alone, as a loop end reads it, from the same row and to the same
            // position.
            image.seek(kControlHeaderSize + 3);
            ASSERT_EQ(main_row_list_ref(image, n),
                      n < 0 ? 0u : ConstControlRow(reference).loop_list_ref())
                << n;
            ASSERT_EQ(fast_position, image.position()) << n;
        }
    }
}

int resolved_rows(const Bytes &control) {
    int n = 0;
    for (size_t i = 0; i < control_row_count(control.size()); ++i) {
        ConstControlRow r(control.data() + control_row_offset(i));
        n += r.loop_back() != 0 && r.loop_end_row() == i + 1;
    }
    return n;
}

// The no-board loop links, on the control file as the loop link pass gets it: the whole image
// and every loop id list come out the same from the walk down the rows and from the scan above
// every end row.
TEST(SearchForms, NoBoardLinksMatchTheScanAboveEveryEndRow) {
    TempDir dir;
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = dir.file("prog.000");
        testing::SourceBuilder program = testing::generated_program(s.shape);
        program.write(src);
        const Outputs converted = convert_whole(src, kNoBoard);

        // The stages before the loop link pass, in memory.
        Conversion c;
        ControlWork w;
        c.echo = false;
        c.options = options_of(kNoBoard);
        Bytes source = program.bytes();
        ControlImage image;
        ASSERT_EQ(build_control_file(c, w, source, image), StageStatus::kOk);
        Bytes input = image.bytes();
        widen_no_board_selections(input);
        UsedLineTable no_used_lines;
        ASSERT_TRUE(carrier_entry_in_place(c, input, no_used_lines));

        Bytes fast = input, reference = input;
        LoopIdLists fast_lists = w.control.loop_lists, reference_lists = w.control.loop_lists;
        link_no_board_loops(fast_lists, fast);
        testing::reference_link_no_board_loops(reference_lists, reference);
        EXPECT_TRUE(fast == reference);
        ASSERT_EQ(fast_lists.size(), reference_lists.size());
        for (uint32_t ref = 1; ref <= fast_lists.size(); ++ref)
            EXPECT_EQ(fast_lists.ids(ref), reference_lists.ids(ref)) << ref;

        // The input was the real one: the whole pass over it gives the converted file.
        LoopLinkTable empty_links;  // what the no-board cast-on hands on
        empty_links.present = true;
        ASSERT_TRUE(loop_link_in_place(c, input, empty_links, w.control.loop_lists));
        EXPECT_TRUE(input == converted.control);
        EXPECT_GT(resolved_rows(converted.control), 0);
    }
}

bool same_records(const std::vector<PassRecord> &a, const std::vector<PassRecord> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bytes != b[i].bytes)
            return false;
    return true;
}

// The single-system loop carry-over, on the records built from the two-system outputs of the
// same options (what the single-system pass starts from): one walk over the records and a walk
// over all records per loop give the same records, and those make the converted file.
TEST(SearchForms, SingleSystemLoopsMatchTheWalkOverAllRecords) {
    const ConvertOptions families[] = {
        {0, 2, 0, 0},  // default cast-on: loops stay distances, none carried over
        {1, 2, 0, 1},  // elastic, keep
        {1, 2, 0, 0},  // elastic, replace
        kNoBoard,
    };
    TempDir dir;
    for (const Shape &s : kShapes) {
        const std::string src = dir.file("prog.000");
        testing::generated_program(s.shape).write(src);
        for (const ConvertOptions &two : families) {
            SCOPED_TRACE(std::string(s.name) + ", elastic " +
                         std::to_string(two.elastic_to_machine) + " no-board " +
                         std::to_string(two.no_board) + " keep " +
                         std::to_string(two.keep_press_line));
            const Outputs input = convert_whole(src, two);
            ConvertOptions one = two;
            one.systems = 1;
            const Outputs converted = convert_whole(src, one);

            PixelGrid grid;
            ASSERT_TRUE(unpack_pattern(input.pattern, grid));
            std::vector<PassRecord> records;
            std::vector<uint32_t> source_rows;
            ASSERT_EQ(build_single_records(input.control, grid, records, source_rows),
                      StageStatus::kOk);
            std::vector<PassRecord> fast = records, reference = records;
            carry_loops_over(input.control, source_rows, fast);
            testing::reference_carry_loops_over(input.control, source_rows, reference);
            EXPECT_TRUE(same_records(fast, reference));

            ASSERT_FALSE(reference.empty());
            reference.back()[pass_record::kEndMark] = 1;
            const Bytes whole =
                single_control_image(std::span(input.control).subspan(0, 2), reference);
            ASSERT_GE(converted.control.size(), whole.size());
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), converted.control.begin()));
            int carried = 0;
            for (const PassRecord &r : reference)
                carried += r.loop_repeat() != 0;
            if (two.elastic_to_machine || two.no_board) {
                EXPECT_GT(carried, 0);
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
