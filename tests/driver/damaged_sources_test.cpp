// What a damaged or foreign file gets: every kind of malformed input ends in a defined result
// with a clear diagnostic, never a crash, and the source stays as it was.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "chain/driver.h"
#include "files/file_io.h"
#include "records/source_row.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::RowBuilder;
using testing::SourceBuilder;

// A row that does knit, unlike a bare RowBuilder(44), which the cases below use as an empty row.
// The length is that of the row record in bytes, and the cut positions below count on the default
// of 44.
RowBuilder knit(int len = 44) {
    RowBuilder r(len);
    r.needles(1, 0, 1, 0, 1).needles(1, 1, 1, 0, 2).lines(1, 1);
    return r;
}
// Equal rows; a case that needs a call or a loop changes one of them by index afterwards.
std::vector<RowBuilder> knits(int n, int len = 44) {
    return std::vector<RowBuilder>(n, knit(len));
}
// One pattern line of four bytes. The case cut inside the pattern block counts on that 4.
const std::vector<tarvo::Bytes> kPattern = {{0x80, 0x40, 0x20, 0x10}};

// Takes bytes off the end, so the block to be damaged must be the last one added to the builder.
// drop must not exceed the size, or the unsigned subtraction wraps round to a huge length.
tarvo::Bytes cut(const SourceBuilder &b, size_t drop) {
    tarvo::Bytes s = b.bytes();
    s.resize(s.size() - drop);
    return s;
}

// One damaged source with what convert must make of it. The result also steers the general checks
// of the test: 0 asks for exactly one "error: " in the log and no control file, 1 for no "error: "
// and a control file that exists. The name in kind appears in the failure messages.
struct Case {
    const char *kind;
    tarvo::Bytes source;
    ConvertOptions options;
    int result;
    std::vector<std::string> lines;  // diagnostics that must appear, in this order
};

// Builds the table of cases. Most sources have a single defect, so that the expected diagnostic
// can be put down to it, and the order in which blocks are added decides what a cut at the end
// hits.
std::vector<Case> cases() {
    std::vector<Case> v;
    // As the case names below show, the first value picks the cast-on, 1 being the elastic one,
    // the second is the number of systems, and 1 in the third means no cast-on board.
    const ConvertOptions plain{0, 2, 0, 0};
    // "@" stands for the source's path.
    v.push_back({"empty file",
                 {},
                 plain,
                 0,
                 {"file size: 0\n", "error: @ is empty\n",
                  "convert to cnt failed\nconvert to cnt failed\n"}});
    {
        // The module holds two rows, which would be enough if module rows counted as knitting rows
        // of the source.
        SourceBuilder b;
        b.module(knits(2)).pattern(kPattern);
        v.push_back({"no main row run",
                     b.bytes(),
                     plain,
                     0,
                     {"error: no knitting rows found in @\n",
                      "convert to cnt failed\nconvert to cnt failed\n"}});
    }
    // The bytes 80 00 02 in the middle match the start of the module header used further down, but
    // go on with 11 instead of F0.
    v.push_back({"random bytes",
                 Bytes{0x4d, 0x5a, 0x90, 0x00, 0x03, 0x80, 0x00, 0x02, 0x11, 0xff, 0x7f, 0x03},
                 plain,
                 0,
                 {"error: no knitting rows found in @\n",
                  "convert to cnt failed\nconvert to cnt failed\n"}});
    {
        SourceBuilder b;
        b.main_run(knits(1)).pattern(kPattern);
        v.push_back({"a single knitting row",
                     b.bytes(),
                     plain,
                     0,
                     {"error: @ holds fewer than two knitting rows\n",
                      "convert to cnt failed\nconvert to cnt failed\n"}});
    }
    {
        // The source holds one module and its second row calls number 3. The call cannot be
        // resolved, so the conversion fails instead of leaving the call out.
        std::vector<RowBuilder> rows = knits(3);
        rows[1].module_call(3);
        SourceBuilder b;
        b.module(knits(1)).main_run(rows).pattern(kPattern);
        v.push_back({"call of a module the source does not hold",
                     b.bytes(),
                     plain,
                     0,
                     {"error: a row of @ calls module 3, which the source does not hold\n",
                      "convert to cnt failed\nconvert to cnt failed\n"}});
    }
    {
        // The pattern goes first so that the cut falls into the rows. It takes the 4 bytes after
        // the run and 20 of the last row's 44, which leaves two whole rows: enough to convert with
        // a warning.
        SourceBuilder b;
        b.pattern(kPattern).main_run(knits(3));
        v.push_back({"truncated row",
                     cut(b, 4 + 20),
                     plain,
                     1,
                     {"warning: the last row is cut off by the end of the source at byte ",
                      "gauze used: "}});
    }
    {
        // The carrier block goes last, and the cut leaves 36 of the second record's 66 bytes. No
        // row here refers to a carrier record, so the loss costs a warning and not the conversion.
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern).carriers(
            {CarrierRecordBuilder(66), CarrierRecordBuilder(66)});
        v.push_back({"truncated carrier block",
                     cut(b, 4 + 30),
                     plain,
                     1,
                     {"warning: carrier record runs off the end of the source\n"}});
    }
    {
        // The eight bytes open a module and twenty zeros follow, after which the source ends. The
        // next case gets further, to a row marker, and so is reported as a cut row instead of a
        // cut header.
        SourceBuilder b;
        b.main_run(knits(3))
            .pattern(kPattern)
            .raw({0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x10})
            .junk(20, 0);
        v.push_back({"module header running off the end",
                     b.bytes(),
                     plain,
                     1,
                     {"warning: module header runs off the end of the source\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern);
        Bytes s = b.bytes();
        // A module whose first row starts but does not end before the end of the file.
        s.insert(s.end(), {0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x10});
        s.resize(s.size() + 15, 0);
        // The row has its marker and ten more bytes, far short of the 44 bytes of the other rows.
        s.push_back(kRowMarker);
        s.resize(s.size() + 10, 0);
        v.push_back({"module row running off the end",
                     s,
                     plain,
                     1,
                     {"warning: module row runs off the end of the source\n"}});
    }
    {
        // The parameter block goes last so that the ten bytes cut off belong to it; rows and
        // pattern stay whole and the source still converts.
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern).parameters({1, 2, 3});
        v.push_back({"parameter block running off the end",
                     cut(b, 10),
                     plain,
                     1,
                     {"warning: the parameter block runs off the end of the source\n"}});
    }
    {
        // 32 modules, one over the limit of 31. No row calls the last one, so passing it over does
        // no harm to the result.
        SourceBuilder b;
        for (int i = 0; i < 32; ++i)
            b.module(knits(1));
        b.main_run(knits(3)).pattern(kPattern);
        v.push_back({"more than 31 modules",
                     b.bytes(),
                     plain,
                     1,
                     {"warning: module 32 passed over: at most 31 modules\n"}});
    }
    {
        // Each block is sound by itself, with records of 66 and of 98 bytes, but a source must
        // keep to one record size. Unlike the cut carrier block above, this ends the conversion.
        SourceBuilder b;
        b.carriers({CarrierRecordBuilder(66)})
            .carriers({CarrierRecordBuilder(98)})
            .main_run(knits(3));
        v.push_back({"mixed carrier record sizes",
                     b.bytes(),
                     plain,
                     0,
                     {"error: carrier blocks of different record sizes\n", "visit cnt failed\n",
                      "convert to cnt failed\n"}});
    }
    {
        // The last three bytes are the end marker. The one pattern line before it is whole, so it
        // still counts and the source converts.
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern);
        v.push_back({"pattern block without end marker",
                     cut(b, 3),
                     plain,
                     1,
                     {"g_dat_valid_line = 1\n", "warning: the pattern block has no end marker\n"}});
    }
    {
        // Lines of 3, 1 and 2 bytes give a count of 1, so the shorter lines after the first are
        // not counted, yet the conversion goes through.
        SourceBuilder b;
        b.main_run(knits(3)).pattern({{0x80, 0x40, 0x20}, {0x80}, {0x10, 0x10}});
        v.push_back({"lines of different length", b.bytes(), plain, 1, {"g_dat_valid_line = 1\n"}});
    }
    {
        // A width of 32768 is one over the limit. The height in the message is 2 although the
        // pattern has one line.
        SourceBuilder b;
        b.main_run(knits(3)).pattern({tarvo::Bytes(32768, 0x80)});
        v.push_back({"pattern too large",
                     b.bytes(),
                     plain,
                     0,
                     {"error: pattern too large: width 32768, height 2 (at most 32767 each)\n",
                      "convert pat failed\n", "convert to pat failed\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3));
        // Whatever the cast-on, the reason is the source's missing block, not the empty
        // pattern file that follows from it.
        for (auto [kind, options] :
             {std::pair{"no pattern block, default cast-on", plain},
              std::pair{"no pattern block, elastic cast-on", ConvertOptions{1, 2, 0, 0}},
              std::pair{"no pattern block, no cast-on board", ConvertOptions{0, 2, 1, 0}},
              std::pair{"no pattern block, single system", ConvertOptions{1, 1, 0, 0}}})
            v.push_back({kind,
                         b.bytes(),
                         options,
                         0,
                         {"warning: @ holds no pattern block\n",
                          "error: @ holds no pattern block, so there are no pattern lines to "
                          "knit\n"}});
    }
    {
        // A source cut short names the place, whichever stage then fails: the row walk that
        // finds no rows or no module, or the cast-on that finds no pattern.
        SourceBuilder rows_first;
        rows_first.main_run(knits(6)).pattern(kPattern);
        // 132 bytes off the end take the whole pattern block and reach back into the six rows. In
        // the truncated row case the pattern came first and survived; here it is lost as well, so
        // the conversion fails and the reason names the cut.
        const size_t run_cut = rows_first.bytes().size() - 44 * 3;
        tarvo::Bytes in_run = rows_first.bytes();
        in_run.resize(run_cut);
        v.push_back({"cut inside the main row run",
                     in_run,
                     plain,
                     0,
                     {"error: @ is cut short at byte " + std::to_string(run_cut) +
                      ", inside its main row run\n"}});
        SourceBuilder carriers_first;
        carriers_first.carriers({CarrierRecordBuilder(66), CarrierRecordBuilder(66)})
            .main_run(knits(3))
            .pattern(kPattern);
        tarvo::Bytes in_carriers = carriers_first.bytes();
        // 6 bytes ahead of the records, the first record's 66 and 20 of the second make 92, the
        // byte the message names. The rows came after the carriers and are gone.
        in_carriers.resize(6 + 66 + 20);
        v.push_back({"cut inside the carrier records",
                     in_carriers,
                     plain,
                     0,
                     {"error: @ is cut short at byte 92, inside its carrier records\n",
                      "convert to cnt failed\n"}});
        // A cut that comes after the rows does not explain that they are too few.
        SourceBuilder one_row;
        // The run is complete with its single row, and the cut lies in the carrier block behind
        // it. The cut is therefore a warning, and the error gives the number of rows as the
        // reason.
        one_row.main_run(knits(1)).pattern(kPattern).carriers(
            {CarrierRecordBuilder(66), CarrierRecordBuilder(66)});
        v.push_back({"a single knitting row, carrier records cut after it",
                     cut(one_row, 4 + 30),
                     plain,
                     0,
                     {"warning: carrier record runs off the end of the source\n",
                      "error: @ holds fewer than two knitting rows\n"}});
        // The second row calls module 1, which is the very module that the end of the file cuts
        // short. The reason must be the cut and not a call of a module that the source does not
        // hold.
        std::vector<RowBuilder> calls = knits(3);
        calls[1].module_call(1);
        SourceBuilder module_last;
        module_last.main_run(calls).pattern(kPattern).raw(
            {0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x10});
        tarvo::Bytes in_module = module_last.bytes();
        in_module.resize(in_module.size() + 20, 0);
        v.push_back({"cut inside a called module",
                     in_module,
                     ConvertOptions{1, 1, 0, 0},
                     0,
                     {"error: @ is cut short at byte " + std::to_string(in_module.size()) +
                          ", inside a module\n",
                      "convert to cnt failed\n"}});
        SourceBuilder pattern_last;
        pattern_last.main_run(knits(3)).pattern(kPattern);
        // Of the nine bytes dropped, 4 are the line's pattern bytes, 3 the end marker and 2 the
        // rest of what follows the signature.
        tarvo::Bytes in_pattern = pattern_last.bytes();
        // Cut just after the block's signature: no line of the block is left.
        in_pattern.resize(in_pattern.size() - (2 + 4 + 3));
        // The reason must be the same for the default cast-on, the elastic one and no cast-on
        // board, although they use the pattern differently.
        for (auto options : {plain, ConvertOptions{1, 2, 0, 0}, ConvertOptions{0, 2, 1, 0}})
            v.push_back({"cut inside the pattern block",
                         in_pattern,
                         options,
                         0,
                         {"warning: the pattern block has no end marker\n",
                          "error: @ is cut short at byte " + std::to_string(in_pattern.size()) +
                              ", inside its pattern block\n"}});
    }
    {
        SourceBuilder b;
        // The expected height of 32769 is twice the 16381 lines plus 7. Twice the lines alone,
        // 32762, would still be within the limit of 32767.
        b.main_run(knits(3)).pattern(std::vector<tarvo::Bytes>(16381, {0x80}));
        v.push_back({"pattern too high for the elastic lines",
                     b.bytes(),
                     ConvertOptions{1, 2, 0, 0},
                     0,
                     {"error: pattern too large: width 2, height 32769 (at most 32767 each)\n"}});
    }
    {
        // Two rows that knit nothing: the carrier entry pass drops them as an empty pair, and
        // the loop link pass then finds no rows.
        SourceBuilder b;
        b.main_run({RowBuilder(44), RowBuilder(44)}).pattern(kPattern);
        // "%" stands for the control file's path. The pass that fails reads a control file already
        // written, and still none may be left behind afterwards.
        v.push_back({"control file too short for a pass",
                     b.bytes(),
                     ConvertOptions{1, 2, 1, 1},
                     0,
                     {"error: control file % holds fewer than two rows\n"}});
    }
    {
        std::vector<RowBuilder> rows = knits(3);
        // The second row asks to go back 5 rows when one row lies before it. The loop stays
        // unlinked with a warning, and the conversion succeeds.
        rows[1].loop(1, 5);
        SourceBuilder b;
        b.parameters({2}).main_run(rows).pattern(kPattern);
        v.push_back({"no-board loop pointing before the first row",
                     b.bytes(),
                     ConvertOptions{1, 2, 1, 1},
                     1,
                     {"warning: loop end at control row 2: loop-back distance 5 names no earlier "
                      "main row, loop not linked\n"}});
    }
    {
        // The loop starts at a row that knits nothing; the carrier entry pass drops it with
        // the empty row beside it, so the end row finds no start row.
        std::vector<RowBuilder> rows = {RowBuilder(44), RowBuilder(44), knit(), knit(), knit()};
        // The fifth row goes back 3, to the second one, which is empty. With both empty rows
        // dropped the fifth row becomes control row 3, the number in the warning.
        rows.back().loop(1, 3);
        SourceBuilder b;
        b.parameters({2}).main_run(rows).pattern(kPattern);
        v.push_back(
            {"no-board loop whose start row is dropped",
             b.bytes(),
             ConvertOptions{1, 2, 1, 1},
             1,
             {"warning: loop end at control row 3: no start row found, loop not linked\n"}});
    }
    {
        // Every row gives two single-system records: more than the record count can number.
        RowBuilder both = knit();
        both.needles(2, 0, 1, 0, 1);
        SourceBuilder b;
        // 33000 rows would fit under 65535; two records from each make 66000, which do not.
        b.main_run(std::vector<RowBuilder>(33000, both)).pattern(kPattern);
        v.push_back({"too many single-system records",
                     b.bytes(),
                     ConvertOptions{0, 1, 0, 0},
                     0,
                     {"error: too many single-system records: more than 65535\n"}});
    }
    {
        // Every row moves a carrier with a slot list: each adds a pattern line for the single
        // system, on top of a pattern that is already tall.
        RowBuilder slotted = knit();
        slotted.carrier_record(1);
        SourceBuilder b;
        // Neither number is over 32767 by itself, but 17000 added lines on top of a pattern of
        // 16000 lines make at least 33000.
        b.carriers({CarrierRecordBuilder(66).main_pair(1, 1).slot(1, 2, 3)})
            .main_run(std::vector<RowBuilder>(17000, slotted))
            .pattern(std::vector<tarvo::Bytes>(16000, {0x80}));
        v.push_back({"single-system pattern too high",
                     b.bytes(),
                     ConvertOptions{0, 1, 0, 0},
                     0,
                     {"error: single-system pattern too high: more than 32767 rows\n"}});
    }
    return v;
}

// The lines that report a failed stage, which the reason must come before.
const char *const kFailureLines[] = {
    "open file ",       "convert to cnt failed", "visit cnt failed", "convert to pat failed",
    "get range failed", "convert pat failed",    "no input file"};

// Moves on by one character after a match, so overlapping matches would count as well. The text
// searched for here, "error: ", cannot overlap itself.
size_t count_of(const std::string &log, const std::string &what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
    return n;
}

TEST(DamagedSources, EachKindGetsItsDiagnosticAndResult) {
    testing::TempDir dir;
    for (const auto &k : cases()) {
        // The same name serves for every case, which is why the outputs are removed at the end of
        // each round: a control file left by one case would upset the existence check of the next.
        const std::string src = dir.file("damaged.000");
        testing::write_bytes(src, k.source);
        std::string log;
        EXPECT_EQ(convert(src.c_str(), k.options, &log, false), k.result) << k.kind << "\n" << log;
        size_t at = 0;
        // The line is a copy, so the paths can be put in without changing the case. For each mark
        // the first occurrence is replaced.
        for (std::string line : k.lines) {
            for (auto [mark, name] : {std::pair{'@', src}, std::pair{'#', pattern_path(src)},
                                      std::pair{'%', control_path(src)}})
                if (size_t m = line.find(mark); m != std::string::npos)
                    line.replace(m, 1, name);
            // The search starts behind the previous match, which enforces the order. After a
            // missing line the position stays where it was, so the lines that follow are still
            // looked for and reported separately.
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << k.kind << ": missing \"" << line << "\" in\n"
                                                << log;
            if (found != std::string::npos)
                at = found + line.size();
        }
        // A failure says why exactly once, before the lines that report it; a conversion
        // never says "error: " when it succeeds.
        EXPECT_EQ(count_of(log, "error: "), k.result ? 0u : 1u) << k.kind << "\n" << log;
        if (!k.result) {
            // A failure line that does not appear counts as standing at the end of the log and so
            // passes. If the log had no "error: " at all, error_at would be npos and the
            // comparisons would fail.
            const size_t error_at = log.find("error: ");
            for (const char *failure : kFailureLines)
                EXPECT_GT(log.find(failure) == std::string::npos ? log.size() : log.find(failure),
                          error_at)
                    << k.kind << ": \"" << failure << "\" before the reason\n"
                    << log;
        }
        EXPECT_EQ(testing::read_bytes(src), k.source) << k.kind;
        // A failed conversion must not leave a control file that could be taken for a result.
        EXPECT_EQ(std::filesystem::exists(control_path(src)), k.result != 0) << k.kind;
        // remove returns false for a file that is not there instead of throwing, so these calls
        // suit failed cases too.
        std::filesystem::remove(control_path(src));
        std::filesystem::remove(pattern_path(src));
    }
}

// A source that is never converted: it is refused at once with its reason, before the line
// that reports the failed load.
void expect_refused(const std::string &path, const std::string &reason) {
    // Compares the whole log, so nothing may be printed beyond the path, the reason and the failed
    // load; a line from a later stage would show up here.
    std::string log;
    EXPECT_EQ(convert(path.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(log, path + "\nerror: " + reason + "\nopen file " + path + " failed\n");
    EXPECT_FALSE(std::filesystem::exists(control_path(path))) << path;
}

TEST(DamagedSources, SourcesThatCannotBeReadAreRefusedWithTheirReason) {
    testing::TempDir dir;
    const std::string missing = dir.file("missing.000");
    const std::string folder = dir.file("folder.000");
    std::filesystem::create_directory(folder);
    const std::string huge = dir.file("huge.000");
    testing::write_bytes(huge, {});
    // 64 << 20 is 67108864, the largest size accepted, and the file is one byte larger.
    std::filesystem::resize_file(huge, (64u << 20) + 1);  // sparse: takes no space
    // /dev/zero has no end, so it has to be turned away by its type and not by reading it. The
    // paths under /dev and /proc and the wording of the missing file's reason are those of Linux.
    struct Refusal {
        std::string path, reason;
    } refusals[] = {
        {missing, "cannot open " + missing + ": No such file or directory"},
        {folder, folder + " is not a regular file"},
        {"/dev/zero", "/dev/zero is not a regular file"},
        {huge, huge + " is too large: 67108865 bytes, at most 67108864 bytes"},
        // A file whose size says 0 but that holds bytes when read.
        {"/proc/self/status", "/proc/self/status changed while it was read"},
    };
    for (const Refusal &r : refusals)
        expect_refused(r.path, r.reason);
}

TEST(DamagedSources, ASourceWhoseReadFailsIsRefusedWithTheReason) {
    // A file the system reports as regular and 4096 bytes long, whose read fails.
    const std::string unreadable = "/sys/class/net/lo/speed";
    // Tries the read directly first, because whether it fails, and with which error, depends on
    // the machine.
    const int fd = ::open(unreadable.c_str(), O_RDONLY);
    if (fd < 0)
        GTEST_SKIP() << "no " << unreadable << " here";
    char byte;
    const bool fails = ::read(fd, &byte, 1) < 0;
    // Taken before close, which may change errno. The value has meaning only if the read failed,
    // and otherwise the test is skipped before using it.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    if (!fails)
        GTEST_SKIP() << unreadable << " reads here";
    // The expected reason is the system's own text from the trial read, so no particular error is
    // fixed here.
    expect_refused(unreadable, "cannot read " + unreadable + ": " + reason);
}

}  // namespace
}  // namespace tarvo
