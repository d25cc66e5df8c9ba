/*
 * Runs the converter on small built sources in temporary folders and checks return values, log
 * text and the bytes of the two outputs. The first tests call the pure helpers directly: the
 * option word, the loop counter and the output names. The rest write a source, convert it and read
 * back the .con and .dat files beside it. The same work is entered at four levels, VcExecConvert,
 * convert, run_conversion and convert_in_memory, and some tests hold two levels against each
 * other. convert reports 0 for failure, while run_conversion reports the stage status that ended
 * the run.
 */
#include "chain/driver.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <utility>

#include "files/file_io.h"
#include "support/generated_program.h"
#include "support/sample_program.h"
#include "support/source_builder.h"
#include "tarvo.h"

namespace tarvo {
namespace {

using testing::GeneratedProgramShape;
using testing::RowBuilder;
using testing::SourceBuilder;
using testing::TempDir;

// Bit 0 holds elastic, bits 1-3 hold systems minus 1, bits 12-15 the press-line mode and bit 16
// the no-board flag. Elastic 1 with systems 2 gives 1 | (1 << 1) = 3. Systems 0 gives -1, whose
// low three bits are 7, so the word is 0xE. A keep of -1 leaves 15 in its four bits, hence 0xF000,
// while 16 leaves 0 there and so becomes mode 1, since mode 0 would mean no keep at all.
TEST(OptionWord, FieldsFromTheFourArguments) {
    struct Case {
        int elastic, systems, no_board, keep;
        uint32_t expected;
    } cases[] = {
        {1, 2, 0, 0, 0x00000003},  // the dialog's start-up settings
        {1, 2, 1, 1, 0x00011003},  // no board forces press-line mode 1
        {1, 2, 1, 0, 0x00011003},
        {1, 2, 0, 1, 0x00001003},  // keep mode
        {0, 1, 0, 0, 0x00000000},  // one system clears bits 1-3
        {0, 0, 0, 0, 0x0000000E},  // systems 0 sets them to 7
        {0, 2, 0, 7, 0x00007002},  // press-line mode 7
        // Any nonzero value is true, as C and Basic hosts pass it.
        {3, 2, 3, 0, 0x00011003},
        {2, 2, 2, 0, 0x00011003},
        {-1, 2, 0, -1, 0x0000F003},
        {INT_MIN, 2, INT_MIN, 0, 0x00011003},
        {0, 2, 0, 16, 0x00001002},  // keeps the press line, though its low four bits are clear
    };
    for (const auto &k : cases)
        EXPECT_EQ(build_option_word(0, k.elastic, k.systems, k.no_board, k.keep), k.expected)
            << k.elastic << k.systems << k.no_board << k.keep;
    // The loop counter is cleared; bits no field names are left as they were.
    uint32_t old = option::kLoopCounterMask | 0x00000FF0u | 0xFE000000u;
    // The high 0xFE000000 and the middle 0xFF0 come through from the old word, the counter bits
    // drop to zero, and elastic 1 with systems 2 adds the final 3.
    EXPECT_EQ(build_option_word(old, 1, 2, 0, 0), 0xFE000FF3u);
}

// The counter steps before it returns, so a fresh state hands out 1 first. The 256th call takes
// 255 to 256, whose low eight bits are 0; loop id 0 therefore appears only after a wrap.
TEST(LoopCounter, WrapsWithinItsEightBits) {
    ControlState s;
    for (int i = 1; i <= 255; ++i)
        EXPECT_EQ(s.next_loop_id(), i);
    EXPECT_EQ(s.next_loop_id(), 0);
}

// Only the last dot after the last separator starts the extension: x.y.000 keeps its .y, and a
// name without a dot gets the extension appended. A name ending in a bare dot has an empty
// extension, so "x." becomes "x.con" and not "x..con".
TEST(OutputNames, ReplaceTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char *working, *con, *dat;
    } cases[] = {
        {"x.000", "x.con", "x.dat"},
        {"dir/sub/x.000", "dir/sub/x.con", "dir/sub/x.dat"},
        {"a.b/x.y.000", "a.b/x.y.con", "a.b/x.y.dat"},
        {"a.b/noext", "a.b/noext.con", "a.b/noext.dat"},  // a dot in a folder never counts
        {"plain", "plain.con", "plain.dat"},
        {"/abs/x.", "/abs/x.con", "/abs/x.dat"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(control_path(k.working), k.con);
        EXPECT_EQ(pattern_path(k.working), k.dat);
    }
}

// A small but complete source: two main rows, one of which calls a module.
SourceBuilder small_source() {
    SourceBuilder b;
    RowBuilder r(44);
    r.needles(1, 0, 1, 0, 1).lines(1, 1);
    // The module call is put on a copy of r, so the module's own row and the second main row stay
    // free of it.
    b.module({r}).main_run({RowBuilder(r).module_call(1), r}).pattern({{0x80, 0x40}});
    return b;
}

TEST(Driver, NeverOverwritesTheSource) {
    TempDir dir;
    // A source whose own name is an output name.
    for (const char *name : {"prog.con", "prog.dat"}) {
        // The source is itself named as one of its outputs, so control_path or pattern_path gives
        // back the very path being read. The conversion must refuse before publishing, and the
        // bytes are compared to prove it.
        std::string src = dir.file(name);
        small_source().write(src);
        tarvo::Bytes before = testing::read_bytes(src);
        std::string log;
        EXPECT_EQ(convert(src.c_str(), ConvertOptions{}, &log, false), 0);
        EXPECT_NE(log.find(std::string("output file ") + src + " is the source file\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(testing::read_bytes(src), before);
    }
    // The same file reached through a hard link under the output's name.
    std::string src = dir.file("other.000");
    small_source().write(src);
    std::error_code linked;
    // The two names differ as text but lead to one file, so comparing paths would not notice the
    // clash; the check has to go by file identity. The source bytes below would change if it did
    // not.
    std::filesystem::create_hard_link(src, dir.file("other.con"), linked);
    ASSERT_FALSE(linked) << linked.message();
    tarvo::Bytes before = testing::read_bytes(src);
    std::string log;
    EXPECT_EQ(convert(src.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(testing::read_bytes(src), before);
}

TEST(Driver, TheSourceFileIsNeverModified) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    tarvo::Bytes before = testing::read_bytes(src);
    // Covers the 16 combinations of the four options and compares the source after each run. The
    // null log also shows that a caller may decline the log text.
    for (int e = 0; e < 2; ++e)
        for (int s = 1; s <= 2; ++s)
            for (int nb = 0; nb < 2; ++nb)
                for (int k = 0; k < 2; ++k) {
                    convert(src.c_str(), ConvertOptions{e, s, nb, k}, nullptr, false);
                    EXPECT_EQ(testing::read_bytes(src), before);
                }
}

// A host's "true" is any nonzero value: each gives the outputs of 1. A count of systems other than
// 1 or 2 is refused before anything is read or written.
TEST(Driver, OptionValuesAreTakenAsHostsMeanThem) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    // Every call writes to the same two output names, so the bytes are read back before returning.
    // Each result is then independent of later calls, and the order in which a comparison
    // evaluates its two sides does not matter.
    auto outputs = [&](int e, int s, int nb, int k) {
        std::string log;
        EXPECT_EQ(convert(src.c_str(), ConvertOptions{e, s, nb, k}, &log, false), 1) << log;
        return std::make_pair(testing::read_bytes(control_path(src)),
                              testing::read_bytes(pattern_path(src)));
    };
    EXPECT_EQ(outputs(2, 2, 0, 0), outputs(1, 2, 0, 0));
    EXPECT_EQ(outputs(0, 2, -1, 0), outputs(0, 2, 1, 0));
    // 16 is the awkward value here: its low four bits are clear, so a plain mask would turn the
    // option off instead of treating it as 1.
    EXPECT_EQ(outputs(0, 2, 0, 16), outputs(0, 2, 0, 1));
    EXPECT_NE(outputs(0, 2, 0, 0), outputs(1, 2, 0, 0));  // the option does change the outputs

    for (int systems : {0, 3, 9, -1, INT_MAX, INT_MIN}) {
        // A new folder for each count means that an output found below can only come from this
        // refused call.
        TempDir fresh;
        std::string other = fresh.file("prog.000");
        small_source().write(other);
        std::string log;
        EXPECT_EQ(convert(other.c_str(), ConvertOptions{1, systems, 0, 0}, &log, false), 0);
        // The whole log is compared, not a part of it: there is no "file size" line, which shows
        // that the refusal comes before the source is read.
        EXPECT_EQ(log, other + "\nerror: systems must be 1 or 2, not " + std::to_string(systems) +
                           ": nothing converted\n");
        EXPECT_FALSE(std::filesystem::exists(control_path(other)));
        EXPECT_FALSE(std::filesystem::exists(pattern_path(other)));
    }
}

TEST(Driver, ExportedEntryMatchesTheInternalOne) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    ::testing::internal::CaptureStdout();
    // The exported entry has no log argument, so its lines are captured from standard output and
    // must equal, byte for byte, the log that convert fills for the same source and options.
    int ok = VcExecConvert(src.c_str(), 1, 2, 0, 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string log;
    EXPECT_EQ(convert(src.c_str(), ConvertOptions{1, 2, 0, 0}, &log, false), ok);
    EXPECT_EQ(out, log);
    EXPECT_EQ(VcExecConvert(nullptr, 1, 2, 0, 0), 0);
}

TEST(Diagnostics, LinesOfAnyLengthReachTheLogWhole) {
    Conversion c;
    c.echo = false;
    std::string expected;
    // The lengths sit on both sides of 256 and go beyond 65535, so a fixed line buffer or a 16-bit
    // length would cut a name and break the comparison. Lines pile up in one log, which also
    // checks that each is appended after the last.
    for (size_t n : {1u, 255u, 256u, 1000u, 70000u}) {
        const std::string name(n, 'x');
        say<Diag::kOpenFileFailed>(c, name);
        expected += "open file " + name + " failed\n";
    }
    EXPECT_EQ(c.log, expected);
}

TEST(Driver, OutputsLandBesideTheSourceAndTheWorkingPathIsPrinted) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    std::string log;
    int ok = convert(src.c_str(), ConvertOptions{0, 2, 0, 0}, &log, false);
    EXPECT_NE(ok, 0) << log;
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // the path line followed by the size line.
    EXPECT_EQ(log.rfind(src + "\nfile size: ", 0), 0u) << log;
    EXPECT_TRUE(std::filesystem::exists(dir.file("prog.con")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("prog.dat")));
}

TEST(Driver, FailureDiagnostics) {
    TempDir dir;
    std::string missing = dir.file("missing.000");
    std::string log;
    EXPECT_EQ(convert(missing.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(log, missing + "\nerror: cannot open " + missing +
                       ": No such file or directory\nopen file " + missing + " failed\n");

    // The log string still holds the previous failure, yet the exact comparison below expects only
    // the new lines: convert replaces the caller's text rather than adding to it. With no path
    // there is no path line either.
    EXPECT_EQ(convert(nullptr, ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(log, "error: no source file given\nno input file\n");

    // An empty source has no main row run: the control file stage fails, then stage one says so.
    std::string empty = dir.file("empty.000");
    testing::write_bytes(empty, {});
    EXPECT_EQ(convert(empty.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_NE(log.find("file size: 0\n"), std::string::npos);
    const std::string tail =
        "error: " + empty + " is empty\nconvert to cnt failed\nconvert to cnt failed\n";
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST(Driver, EveryCallStartsFresh) {
    // A second conversion of the same source gives the same files, whatever came before it.
    TempDir dir;
    std::string a = dir.file("a.000"), b = dir.file("b.000");
    small_source().write(a);
    SourceBuilder other;
    RowBuilder r(66);
    // This source differs from the first in rows, parameters and pattern, so state left over from
    // converting it would show in the next outputs of a.
    r.set(5, 9).set(6, 4).set(7, 0x23).set(8, 3);
    other.parameters(std::vector<int>(31, 42)).main_run({r, r, r}).pattern({{0xE0}});
    other.write(b);

    ASSERT_NE(convert(a.c_str(), ConvertOptions{}, nullptr, false), 0);
    tarvo::Bytes con1 = testing::read_bytes(dir.file("a.con"));
    tarvo::Bytes dat1 = testing::read_bytes(dir.file("a.dat"));
    convert(b.c_str(), ConvertOptions{}, nullptr, false);
    // Must succeed: a failed run could leave the first run's files in place, and the comparisons
    // below would then pass without testing anything.
    ASSERT_NE(convert(a.c_str(), ConvertOptions{}, nullptr, false), 0);
    EXPECT_EQ(testing::read_bytes(dir.file("a.con")), con1);
    EXPECT_EQ(testing::read_bytes(dir.file("a.dat")), dat1);
}

TEST(Driver, AFolderAtAnOutputNameFailsThePublishAndNothingIsWritten) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    // A folder cannot be replaced by a file, so the run gets through its conversion stages and
    // fails only when it publishes.
    std::filesystem::create_directory(dir.file("prog.con"));
    std::string log;
    EXPECT_EQ(convert(src.c_str(), ConvertOptions{}, &log, false), 0);
    const std::string tail = "error: cannot replace " + dir.file("prog.con") + ": Is a directory\n";
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("prog.dat")));
    // The two entries are the source and the blocking folder. A third would be a temporary file
    // left behind by the failed publish.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(Driver, ConversionInMemoryMatchesTheConversionOfTheFile) {
    // Every option combination over programs that reach every stage, and sources that fail in
    // the control file stage or the pattern stage: the same outcome, the same images as the
    // published files, and the lines of the file conversion after its path and its size.
    GeneratedProgramShape shape;
    shape.total_rows = 64;
    shape.merge_at = 20;
    SourceBuilder no_pattern;
    no_pattern.main_run({RowBuilder(44), RowBuilder(44)});
    const std::vector<std::pair<const char *, Bytes>> sources = {
        {"sample", testing::sample_program().bytes()},
        {"generated", testing::generated_program(shape).bytes()},
        {"empty", Bytes{}},
        {"no pattern", no_pattern.bytes()},
    };
    TempDir dir;
    const std::string src = dir.file("prog.000");
    for (const auto &[name, bytes] : sources)
        for (int opts = 0; opts < 16; ++opts) {
            // Each bit of opts sets one option, with bit 1 choosing 1 system when set and 2 when
            // clear. For example opts 6, binary 0110, gives elastic 0, systems 1, no_board 1, keep
            // 0.
            const ConvertOptions o{opts & 1, (opts & 2) ? 1 : 2, (opts >> 2) & 1, (opts >> 3) & 1};
            // Old outputs are removed first so that the files read after a successful run were
            // written by that run. Removing a file that does not exist is not an error.
            std::filesystem::remove(dir.file("prog.con"));
            std::filesystem::remove(dir.file("prog.dat"));
            testing::write_bytes(src, bytes);
            Conversion file;
            file.echo = false;
            const StageStatus from_file = run_conversion(file, src.c_str(), o);

            Conversion memory;
            memory.echo = false;
            // convert_in_memory receives only bytes, so the paths are set by hand; messages that
            // name the source then read the same in both logs.
            memory.source_path = memory.working_path = src;
            const StageStatus in_memory = convert_in_memory(memory, bytes, o);
            SCOPED_TRACE(std::string(name) + ", options " + std::to_string(opts));
            EXPECT_EQ(stage_status_name(in_memory), stage_status_name(from_file));
            const std::string head = src + "\nfile size: " + std::to_string(bytes.size()) + "\n";
            // Fatal on purpose, because the next line cuts head.size() characters off the file
            // log, which means something only if the log starts with those two lines.
            ASSERT_EQ(file.log.rfind(head, 0), 0u) << file.log;
            EXPECT_EQ(memory.log, file.log.substr(head.size()));
            if (from_file == StageStatus::kOk) {
                EXPECT_EQ(memory.control_image, testing::read_bytes(dir.file("prog.con")));
                EXPECT_EQ(memory.pattern_image, testing::read_bytes(dir.file("prog.dat")));
            } else {
                // A failed conversion must hand back neither image, even when the control file
                // stage had succeeded and only the pattern stage failed.
                EXPECT_TRUE(memory.control_image.empty());
                EXPECT_TRUE(memory.pattern_image.empty());
            }
        }
}

// Each source is prepared to get a step further than a simpler failure would: missing, its own
// output, empty, without a pattern, and finally sound but blocked by a folder at publish time. A
// status that named the wrong stage would show up against its row.
TEST(Driver, TheChainSaysWhichStageStoppedIt) {
    TempDir dir;
    small_source().write(dir.file("prog.000"));
    small_source().write(dir.file("blocked.000"));
    std::filesystem::create_directory(dir.file("blocked.con"));
    small_source().write(dir.file("self.con"));
    testing::write_bytes(dir.file("empty.000"), {});
    SourceBuilder no_pattern;
    no_pattern.main_run({RowBuilder(44), RowBuilder(44)});
    no_pattern.write(dir.file("bare.000"));
    struct Case {
        const char *name;  // nullptr: no path at all
        ConvertOptions options;
        StageStatus status;
    } cases[] = {
        {"prog.000", {0, 2, 0, 0}, StageStatus::kOk},
        {"prog.000", {1, 1, 0, 0}, StageStatus::kOk},
        {nullptr, {}, StageStatus::kNoSource},
        {"missing.000", {}, StageStatus::kSourceUnreadable},
        {"self.con", {}, StageStatus::kOutputIsSource},
        {"empty.000", {}, StageStatus::kNoRows},
        {"bare.000", {1, 2, 0, 0}, StageStatus::kEmpty},  // the elastic cast-on has no pattern
        {"blocked.000", {}, StageStatus::kPublishFailed},
    };
    for (const Case &k : cases) {
        // The string lives until the end of the iteration, so the pointer passed to run_conversion
        // stays valid. A case without a name passes a real null pointer and not an empty path.
        const std::string path = k.name ? dir.file(k.name) : std::string();
        Conversion c;
        c.echo = false;
        const StageStatus got = run_conversion(c, k.name ? path.c_str() : nullptr, k.options);
        EXPECT_STREQ(stage_status_name(got), stage_status_name(k.status))
            << (k.name ? k.name : "no path") << "\n"
            << c.log;
    }
}

}  // namespace
}  // namespace tarvo
