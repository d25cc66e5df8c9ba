#include "control/control_stage.h"

#include <gtest/gtest.h>

#include "control/convert_to_cnt.h"
#include "control_fixture.h"
#include "files/file_io.h"
#include "records/source_row.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::ControlFile;
using testing::RowBuilder;
using testing::run_stage;
using testing::SourceBuilder;
using testing::TempDir;

// Main row i (from 1) reads pattern line i on both beds, so that every record names its row.
std::vector<RowBuilder> numbered_rows(int n, int len = 44) {
    std::vector<RowBuilder> rows;
    for (int i = 1; i <= n; ++i) {
        RowBuilder r(len);
        r.lines(static_cast<uint16_t>(i), static_cast<uint16_t>(i)).needles(1, 0, 1, 0, 1);
        rows.push_back(r);
    }
    return rows;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ControlStage, WritesHeaderAndNumberedRowsOfEveryLength) {
    for (int len : {44, 66, 88}) {
        std::vector<RowBuilder> rows = numbered_rows(3, len);
        if (len > 44)
            for (auto &r : rows)
                r.needles(3, 0, 1, 0, 1);
        SourceBuilder b;
        b.junk(3).main_run(rows).junk(5);
        auto s = run_stage(b);
        ASSERT_EQ(s.result, StageStatus::kOk) << len;
        ControlFile out = s.out();
        ASSERT_EQ(out.image.size(), 4 * kControlRecordSize) << len;
        for (size_t i = 0; i < kControlHeaderSize; ++i)
            EXPECT_EQ(out.image[i], 0) << i;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(out.row(i).row_number(), i + 1) << len;
            EXPECT_EQ(out.row(i).pattern_line(0), i + 1) << len;
            EXPECT_EQ(out.row(i).action(0), action::kKnit) << len;
            EXPECT_EQ(out.row(i).action(4), len > 44 ? action::kKnit : 0) << len;
            EXPECT_EQ(out.row(i).action(5), len > 44 ? action::kSelectAFacingKnit : 0) << len;
        }
        EXPECT_EQ(s.w.source.row_length, len);
        EXPECT_TRUE(ends_with(s.c.log, "gauze used: 0\ngauze init dir: 0\ng_dat_valid_line = 1\n"))
            << s.c.log;
    }
}

TEST(ControlStage, Failures) {
    struct Case {
        const char *what;
        SourceBuilder source;
        StageStatus result;
        const char *log;
        size_t records;  // left in the control file
    };
    RowBuilder plain;
    plain.needles(1, 0, 1, 0, 1);
    std::vector<Case> cases;
    cases.push_back({"one row", SourceBuilder().main_run({plain}), StageStatus::kNoRows,
                     "error: prog.000 holds fewer than two knitting rows\nconvert to cnt failed\n",
                     1});
    cases.push_back({"no main row run", SourceBuilder().module({plain, plain}),
                     StageStatus::kNoRows,
                     "error: no knitting rows found in prog.000\nconvert to cnt failed\n", 0});
    cases.push_back({"empty source", SourceBuilder(), StageStatus::kNoRows,
                     "error: prog.000 is empty\nconvert to cnt failed\n", 0});
    cases.push_back(
        {"call of a missing module",
         SourceBuilder().module({plain}).main_run({plain, RowBuilder(plain).module_call(2)}),
         StageStatus::kNoRows,
         "error: a row of prog.000 calls module 2, which the source does not hold\n"
         "convert to cnt failed\n",
         2});
    cases.push_back({"carrier blocks of two record sizes",
                     SourceBuilder()
                         .carriers({CarrierRecordBuilder(66)})
                         .carriers({CarrierRecordBuilder(98)})
                         .main_run({plain, plain}),
                     StageStatus::kSourceRefused,
                     "error: carrier blocks of different record sizes\nvisit cnt failed\n", 0});
    for (const auto &k : cases) {
        auto s = run_stage(k.source);
        EXPECT_EQ(s.result, k.result) << k.what;
        EXPECT_EQ(s.c.log, k.log) << k.what;
        EXPECT_EQ(s.file.size(), control_row_offset(k.records)) << k.what;
    }
}

TEST(ControlStage, ModuleRowsFollowTheirCallingRow) {
    std::vector<RowBuilder> main = numbered_rows(3);
    main[0].module_call(1);
    main[2].module_call(1);
    std::vector<RowBuilder> module = numbered_rows(2);
    for (auto &r : module)
        r.lines(50, 50).module_call(1);  // modules do not nest
    SourceBuilder b;
    b.module(module, 2).main_run(main);
    auto s = run_stage(b);
    ASSERT_EQ(s.result, StageStatus::kOk);
    ControlFile out = s.out();
    ASSERT_EQ(out.rows(), 7u);
    const uint16_t lines[] = {1, 50, 50, 2, 3, 50, 50};
    const uint16_t numbers[] = {1, 0, 0, 2, 3, 0, 0};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(out.row(i).pattern_line(0), lines[i]) << i;
        EXPECT_EQ(out.row(i).row_number(), numbers[i]) << i;
    }
    EXPECT_EQ(s.w.control.rows_written, 7);
    EXPECT_EQ(s.w.control.main_rows, 3);
    EXPECT_EQ(s.c.log,
              "module = 1\nn = 2\nmodule = 1\nn = 2\n"
              "gauze used: 0\ngauze init dir: 0\ng_dat_valid_line = 1\n");
}

TEST(ControlStage, ModuleRowsAreSteppedByTheMainRowLength) {
    // Four 44-byte module rows hold two whole 66-byte rows.
    SourceBuilder b;
    b.module(numbered_rows(4, 44), 0).main_run({RowBuilder(66).module_call(1), RowBuilder(66)});
    auto s = run_stage(b);
    ASSERT_EQ(s.result, StageStatus::kOk);
    EXPECT_EQ(s.out().rows(), 4u);
    EXPECT_NE(s.c.log.find("module = 1\nn = 4\n"), std::string::npos);
}

TEST(ControlStage, SkippedRowPairsLeaveNoGapInTheNumbers) {
    std::vector<RowBuilder> main = numbered_rows(5);
    main[1].skip().module_call(1);  // neither written nor followed
    SourceBuilder b;
    b.module(numbered_rows(1)).main_run(main);
    auto s = run_stage(b);
    ASSERT_EQ(s.result, StageStatus::kOk);
    ControlFile out = s.out();
    ASSERT_EQ(out.rows(), 3u);
    const uint16_t lines[] = {1, 4, 5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.row(i).pattern_line(0), lines[i]);
        EXPECT_EQ(out.row(i).row_number(), i + 1);
    }
}

TEST(ControlStage, WalkEndsBeforeARowCutOffByTheEnd) {
    // The skip of row 3 lands on a row marker whose row the source does not hold whole.
    std::vector<RowBuilder> main = numbered_rows(3);
    main[2].skip();
    SourceBuilder b;
    b.main_run(main).junk(40).raw({0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(b.bytes()[8 + 2 * 44 + 2 * 44], 0x81);
    auto s = run_stage(b);
    EXPECT_EQ(s.result, StageStatus::kOk);
    EXPECT_EQ(s.out().rows(), 2u);
}

// Main row `merge_row` takes carrier 8 out on system 2; rows after it carry merge bits in byte 2.
SourceBuilder merge_source(int rows, int merge_row, int module_after = 0) {
    std::vector<RowBuilder> main = numbered_rows(rows);
    main[static_cast<size_t>(merge_row - 1)].carrier_record(1).carrier_flags(src::kCarriersOut);
    if (merge_row < rows)
        main[static_cast<size_t>(merge_row)].set(src::kSetting106, 0x01);
    if (merge_row + 1 < rows)
        main[static_cast<size_t>(merge_row + 1)].set(src::kSetting106, 0x04);
    if (module_after)
        main[static_cast<size_t>(module_after - 1)].module_call(1);
    SourceBuilder b;
    std::vector<RowBuilder> module = numbered_rows(2);
    for (auto &r : module)
        r.lines(50, 50);
    b.carriers({CarrierRecordBuilder(66).main_pair(2, 8)}).module(module).main_run(main);
    return b;
}

// The merge drops the merge row and the record written before it: the next row takes that
// record's place and number, and gets the merge bits of the two source rows after the merge row.
TEST(ControlStage, MergeDropsTheRowBeforeAndTheMergeRow) {
    for (int p : {9, 10, 99, 100, 101}) {
        bool merged = p >= 10 && p <= 100;
        auto s = run_stage(merge_source(p + 2, p));
        ASSERT_EQ(s.result, StageStatus::kOk) << p;
        ControlFile out = s.out();
        size_t expected_rows = static_cast<size_t>(merged ? p : p + 2);
        ASSERT_EQ(out.rows(), expected_rows) << p;
        EXPECT_EQ(s.w.control.rows_written, merged ? p + 1 : p + 2) << p;
        EXPECT_EQ(s.w.control.merge_state, merged ? kMergeDone : kMergeFirstTakeOut8) << p;
        for (size_t i = 0; i < out.rows(); ++i) {
            size_t source_row = merged && i >= static_cast<size_t>(p - 2) ? i + 3 : i + 1;
            ASSERT_EQ(out.row(i).pattern_line(0), source_row) << p << " record " << i;
            EXPECT_EQ(out.row(i).row_number(), i + 1) << p;
        }
        size_t after = merged ? static_cast<size_t>(p - 2) : static_cast<size_t>(p);
        EXPECT_EQ(out.row(after).byte(row::kSetting106), merged ? 0x05 : 0x01) << p;
        EXPECT_EQ(out.row(after + 1).byte(row::kSetting106), 0x04) << p;
        EXPECT_EQ(s.w.control.pending_bits, 0u) << p;
    }
}

TEST(ControlStage, MergeAfterModuleRowsAndOnTheLastRow) {
    struct Case {
        const char *what;
        int rows, merge_row, module_after;
        std::vector<uint16_t> lines;  // pattern line of every record left
        int32_t rows_written;
    } cases[] = {
        // The last module row is the record that the next main row overwrites.
        {"after a module", 12, 10, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 50, 11, 12}, 13},
        // Nothing follows: the record before the merge row stays, and so does the length.
        {"last main row", 10, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9},
    };
    for (const auto &k : cases) {
        auto s = run_stage(merge_source(k.rows, k.merge_row, k.module_after));
        ASSERT_EQ(s.result, StageStatus::kOk) << k.what;
        ControlFile out = s.out();
        ASSERT_EQ(out.rows(), k.lines.size()) << k.what;
        for (size_t i = 0; i < k.lines.size(); ++i)
            EXPECT_EQ(out.row(i).pattern_line(0), k.lines[i]) << k.what << " record " << i;
        EXPECT_EQ(s.w.control.rows_written, k.rows_written) << k.what;
        EXPECT_EQ(s.file.position(), s.file.size() - (k.module_after ? 0 : kControlRecordSize));
    }
}

TEST(ControlStage, MergeRequestedByAModuleRowDropsTheNextMainRow) {
    std::vector<RowBuilder> main = numbered_rows(12);
    main[9].module_call(1);
    RowBuilder take_out;
    take_out.lines(50, 50).carrier_record(1).carrier_flags(src::kCarriersOut);
    SourceBuilder b;
    b.carriers({CarrierRecordBuilder(66).main_pair(2, 8)}).module({take_out}).main_run(main);
    auto s = run_stage(b);
    ASSERT_EQ(s.result, StageStatus::kOk);
    ControlFile out = s.out();
    const uint16_t lines[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    ASSERT_EQ(out.rows(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(out.row(i).pattern_line(0), lines[i]) << i;
    // The merge takes one number back although the record it overwrote was a module row.
    EXPECT_EQ(out.row(9).row_number(), 10);
    EXPECT_EQ(out.row(10).row_number(), 10);
}

TEST(ControlStage, CarrierSummaries) {
    std::vector<RowBuilder> main = numbered_rows(3);
    main[0].carrier_record(1);  // first row: system 1 dropped, carrier 2 on system 2
    main[1].carrier_record(2);  // record position 1: carriers 1 and 3 first used there
    SourceBuilder b;
    b.carriers({CarrierRecordBuilder(66).main_pair(1, 5).main_pair(2, 2),
                CarrierRecordBuilder(66).main_pair(1, 1).main_pair(2, 3, 2)})
        .main_run(main);
    auto s = run_stage(b);
    ASSERT_EQ(s.result, StageStatus::kOk);
    EXPECT_EQ(s.out().row(0).carriers(1), 0);
    EXPECT_EQ(s.c.log, "gauze used: e0\ngauze init dir: a0\ng_dat_valid_line = 1\n");
    EXPECT_EQ(s.source[s.w.source.main_run_offset + src::kCarrierFlags], src::kSys1NoCarriers);
}

// No-board mode: loops get ids in the order their end rows are written; the ids of loops
// that start at one main row collect in that row's list.
TEST(ControlStage, NoBoardLoopsShareTheListOfTheirStartRow) {
    std::vector<RowBuilder> main = numbered_rows(31);
    main[4].module_call(1);   // a module row ahead of the start row is not a main row
    main[19].loop(1, 10);     // main row 20 back to main row 10
    main[29].loop(1, 20);     // main row 30 back to main row 10
    main[30].module_call(2);  // its module row ends a loop that starts at main row 31
    RowBuilder loop_row;
    loop_row.loop(1, 1);
    SourceBuilder b;
    std::vector<int> params(31, 0);
    params[0] = 4;
    b.parameters(params).module(numbered_rows(1)).module({loop_row}).main_run(main);
    auto s = run_stage(b, true);
    ASSERT_EQ(s.result, StageStatus::kOk);
    ControlFile out = s.out();
    ASSERT_EQ(out.rows(), 33u);
    // Records: main rows 1-5, module row, main rows 6-31, module row.
    auto record_of_main = [](size_t n) { return n <= 5 ? n - 1 : n; };
    uint32_t ref10 = out.row(record_of_main(10)).loop_list_ref();
    uint32_t ref31 = out.row(record_of_main(31)).loop_list_ref();
    ASSERT_NE(ref10, 0u);
    ASSERT_NE(ref31, 0u);
    EXPECT_NE(ref10, ref31);
    ASSERT_TRUE(s.w.control.loop_lists.names(ref10));
    EXPECT_EQ(s.w.control.loop_lists.ids(ref10), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s.w.control.loop_lists.ids(ref31), (std::vector<int32_t>{3}));
    struct End {
        size_t record;
        uint8_t id;
    } ends[] = {{record_of_main(20), 1}, {record_of_main(30), 2}, {32, 3}};
    for (const auto &e : ends) {
        EXPECT_EQ(out.row(e.record).byte(row::kLoopId), e.id) << e.record;
        EXPECT_EQ(out.row(e.record).byte(row::kLoopCountLow), 5) << e.record;
    }
    EXPECT_EQ(s.w.control.loop_counter, 3u);
    for (size_t i = 0; i < out.rows(); ++i) {
        bool module_row = i == 5 || i == 32;
        EXPECT_EQ(out.row(i).byte(row::kModuleRowFlag), module_row ? 1 : 0) << i;
        EXPECT_EQ(out.row(i).byte(row::kModuleRowFlag + 1), 0) << i;
        EXPECT_EQ(out.row(i).repeat_count(), 0) << i;
        bool end = i == ends[0].record || i == ends[1].record || i == ends[2].record;
        if (!end) {
            EXPECT_EQ(out.row(i).row_number(), 0) << i;
        }
        bool start = i == record_of_main(10) || i == record_of_main(31);
        if (!start) {
            EXPECT_EQ(out.row(i).loop_list_ref(), 0u) << i;
        }
    }
}

// A conversion numbers its loops from 1, whatever an earlier one left in the counter.
TEST(ControlStage, NoBoardLoopIdsStartAtOneInEveryConversion) {
    std::vector<RowBuilder> main = numbered_rows(3);
    main[2].loop(1, 2);
    SourceBuilder b;
    b.parameters({4}).main_run(main);
    auto s = run_stage(b, true);
    ASSERT_EQ(s.w.control.loop_counter, 1);
    // The stage run again for the same conversion record starts from a fresh counter.
    ControlHandOn handed;
    ASSERT_EQ(convert_to_cnt(s.c, s.source, handed), StageStatus::kOk);
    EXPECT_EQ(ControlFile{s.c.control_image}.row(2).byte(row::kLoopId), 1);
}

TEST(ControlStage, NoBoardLoopWithoutStartRowIsNotLinked) {
    for (uint16_t distance : {0, 3}) {  // the row itself; before the first main row
        std::vector<RowBuilder> main = numbered_rows(3);
        main[2].loop(1, distance);
        SourceBuilder b;
        b.parameters({4}).main_run(main);
        auto s = run_stage(b, true);
        ASSERT_EQ(s.result, StageStatus::kOk);
        ControlFile out = s.out();
        for (size_t i = 0; i < kControlHeaderSize; ++i)
            EXPECT_EQ(out.image[i], 0);
        for (size_t i = 0; i < out.rows(); ++i) {
            EXPECT_EQ(out.row(i).loop_list_ref(), 0u);
            EXPECT_EQ(out.row(i).row_number(), 0);
        }
        EXPECT_EQ(s.w.control.loop_counter, 0u);
        EXPECT_TRUE(s.w.control.loop_lists.empty());
        std::string line = "loop end at control row 3: loop-back distance " +
                           std::to_string(distance) +
                           " names no earlier main row, loop not linked\n";
        EXPECT_NE(s.c.log.find(line), std::string::npos) << s.c.log;
    }
}

// The stage leaves what it built as the control image, also when it fails, and hands on the
// carrier summaries and the loop id lists it made.
TEST(ConvertToCnt, LeavesTheImageInTheRecordAndHandsOnItsSummaries) {
    std::vector<RowBuilder> loops = numbered_rows(3);
    loops[2].loop(1, 2);
    SourceBuilder no_board_loops;
    no_board_loops.parameters({4}).main_run(loops);
    struct Case {
        SourceBuilder source;
        bool no_board;
        StageStatus result;
    } cases[] = {{merge_source(10, 10), false, StageStatus::kOk},
                 {no_board_loops, true, StageStatus::kOk},
                 {SourceBuilder().main_run(numbered_rows(1)), false, StageStatus::kNoRows}};
    for (auto &k : cases) {
        Conversion c;
        c.echo = false;
        c.source_path = c.working_path = "prog.000";
        if (k.no_board)
            c.options.option_word |= option::kNoBoard;
        Bytes source = k.source.bytes();
        ControlHandOn handed;
        EXPECT_EQ(convert_to_cnt(c, source, handed), k.result);
        auto again = run_stage(k.source, k.no_board);
        EXPECT_EQ(c.control_image, again.file.bytes());
        EXPECT_EQ(c.log, again.c.log);
        EXPECT_EQ(handed.carriers.used, again.w.control.carriers_used);
        EXPECT_EQ(handed.carriers.init_dir, again.w.control.carriers_init_dir);
        ASSERT_EQ(handed.loop_lists.size(), again.w.control.loop_lists.size());
        for (uint32_t ref = 1; ref <= handed.loop_lists.size(); ++ref)
            EXPECT_EQ(handed.loop_lists.ids(ref), again.w.control.loop_lists.ids(ref));
    }
}

}  // namespace
}  // namespace tarvo
