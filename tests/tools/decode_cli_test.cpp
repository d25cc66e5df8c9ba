/*
 * Runs the kolvar-inspect program as a child process and compares its exit status, standard output
 * and standard error with what a command line should give. Two wrappers do the run: both send
 * standard error to a file in a temporary folder and read it back, and one first changes into that
 * folder so that names in the output stay relative. Each test builds its input files in its own
 * TempDir, so no test depends on another's files. The last test drives a table of command lines
 * against literal text or golden files, and can rewrite the golden files instead of comparing
 * them.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include "run_program.h"

#include "chain/driver.h"
#include "example_programs.h"
#include "files/file_io.h"
#include "records/control_record.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace {

using tarvo::testing::TempDir;

// The result of one run. The streams are kept apart so that a test can require one of them to be
// empty.
struct ToolRun {
    int status;
    std::string out;  // standard output
    std::string err;  // standard error
};

ToolRun inspect(const std::string &args, const TempDir &dir) {
    std::string err_path = dir.file("stderr.txt");
    auto run =
        tarvo::testing::run_program(std::string(KOLVAR_INSPECT) + " " + args + " 2>" + err_path);
    ToolRun r{run.status, run.out, {}};
    tarvo::Bytes e = tarvo::testing::read_bytes(err_path);
    r.err.assign(e.begin(), e.end());
    return r;
}

// kolvar-inspect run from inside `dir`.
ToolRun inspect_in(const TempDir &dir, const std::string &args) {
    // This path and the tool's own path are used after the cd, so both have to be absolute.
    std::string err_path = dir.file("stderr.txt");
#ifdef _WIN32
    // Without /d, cmd's cd does not switch drives, and a temporary folder on another drive would
    // not become the current one.
    const std::string cd = "cd /d \"" + dir.path() + "\" && ";
#else
    // The && keeps the tool from running in the wrong folder when the cd fails. Single quotes keep
    // spaces and dollar signs in the path literal.
    const std::string cd = "cd '" + dir.path() + "' && ";
#endif
    auto run = tarvo::testing::run_program(cd + std::string(KOLVAR_INSPECT) + " " + args + " 2>" +
                                           err_path);
    ToolRun r{run.status, run.out, {}};
    tarvo::Bytes e = tarvo::testing::read_bytes(err_path);
    for (uint8_t c : e)
        if (c != '\r')  // Windows ends the lines of a text stream with "\r\n"
            r.err.push_back(static_cast<char>(c));
    return r;
}

// A single-system pattern of width 8 and height 4 whose first twelve pixels are empty, so that
// its bytes also read as a two-system file, and a single-system control file of one record.
void write_single_pair(const TempDir &dir) {
    // Four head bytes and one byte for each of the 8 x 4 pixels make 36 bytes. Read as two-system,
    // the file needs a 16-byte header and 8 / 2 * 4 = 16 bytes of pixels, 32 in all, so it is long
    // enough for that reading too.
    tarvo::Bytes dat(4 + 32, 0);
    dat[0] = 8;
    dat[2] = 4;
    // Bytes 4 to 15 stay zero: the twelve empty pixels that pass for the rest of a two-system
    // header. From byte 16 on, the values run from 1 to 15 and are never 0.
    for (size_t i = 16; i < dat.size(); ++i)
        dat[i] = static_cast<uint8_t>(1 + i % 15);
    tarvo::testing::write_bytes(dir.file("k.dat"), dat);
    // Byte 2 is the low byte of the record count, and byte 175 of the record carries the end mark.
    // The 186 bytes are no multiple of 128, so this companion cannot be taken for a two-system
    // file.
    tarvo::Bytes con(4 + 182, 0);
    con[2] = 1;
    con[4 + 175] = 1;
    tarvo::testing::write_bytes(dir.file("k.con"), con);
}

// A refusal has to give the right status, one line on standard error that contains the message,
// and nothing on standard output.
TEST(KolvarInspect, RefusesWhatItCannotReadWithOneLine) {
    TempDir dir;
    // 300 is not a multiple of 128, and the zero bytes give a single-system record count of 0, so
    // neither layout fits.
    tarvo::testing::write_bytes(dir.file("t.con"), tarvo::Bytes(300, 0));
    // Two bytes end before the 4-byte head does. The cases with a bad option value name this file
    // as well, and status 2 there shows that the option is refused before the file is judged.
    tarvo::testing::write_bytes(dir.file("p.dat"), tarvo::Bytes{1, 0});
    // 128 zero bytes would do for a two-system control file without rows, so only the extension
    // can be the reason for refusing this one.
    tarvo::testing::write_bytes(dir.file("x.txt"), tarvo::Bytes(128, 0));
    struct Case {
        std::string args;
        // 1 for a file that cannot be read or recognised, 2 for a command line that makes no
        // sense.
        int status;
        std::string message;
    } cases[] = {
        {dir.file("t.con"), 1,
         "kolvar-inspect: error: " + dir.file("t.con") + ": not a control file of either layout"},
        {dir.file("p.dat"), 1, "not a pattern file of either layout"},
        {dir.file("none.con"), 1,
         "kolvar-inspect: error: cannot read " + dir.file("none.con") +
             ": No such file or directory"},
        {"", 2, "no input file"},
        {dir.file("x.txt"), 2, "name a .con, .dat or .000 file"},
        {"--png o.png " + dir.file("t.con"), 2, "--png draws pattern files (.dat) only"},
        {"--scale 0 " + dir.file("p.dat"), 2, "bad value for --scale: '0'"},
        {"--layout three " + dir.file("p.dat"), 2, "bad value for --layout: 'three'"},
        {"--row 1", 2, "no input file"},
    };
    for (const Case &k : cases) {
        ToolRun r = inspect(k.args, dir);
        EXPECT_EQ(r.status, k.status) << k.args;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
        // The first line feed has to be the last character. Empty text would pass too, because
        // npos equals 0 - 1 in size_t, but the message check above already fails on it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

#ifndef _WIN32
// Windows refuses control characters in file names.
TEST(KolvarInspect, ANameWithANewlineIsRefusedOnOneLine) {
    TempDir dir;
    const std::string name = dir.file("a\nb.con");
    tarvo::testing::write_bytes(name, tarvo::Bytes(300, 0));
    // Within single quotes the shell passes the line feed on as part of the name. The tool has to
    // print it as a backslash and an n, or the message would break into two lines.
    ToolRun r = inspect("'" + name + "'", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kolvar-inspect: error: " + dir.file("a\\nb.con") +
                              ": not a control file of either layout",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}
#endif

// The pattern fits both layouts, so the answer depends on what else the tool is given: first the
// control file beside it, then the --layout option.
TEST(KolvarInspect, CompanionFileSettlesAnAmbiguousPattern) {
    TempDir dir;
    write_single_pair(dir);
    ToolRun with = inspect(dir.file("k.dat"), dir);
    EXPECT_EQ(with.status, 0);
    EXPECT_NE(with.out.find("pattern file, single-system layout, width 8, height 4\n"),
              std::string::npos)
        << with.out;
    EXPECT_NE(with.err.find("the companion file is single-system"), std::string::npos);

    // With the control file gone, nothing but --layout can settle the question. The wanted layout
    // is the opposite of the first answer, which shows that the option really decides.
    std::filesystem::remove(dir.file("k.con"));
    ToolRun forced = inspect("--layout two " + dir.file("k.dat"), dir);
    EXPECT_EQ(forced.status, 0);
    EXPECT_NE(forced.out.find("two-system layout, width 8, height 4\n"), std::string::npos);
    // A forced layout leaves nothing to explain, so the note seen in the first run must be absent.
    EXPECT_EQ(forced.err, "");
}

TEST(KolvarInspect, PngOptionWritesThePicture) {
    TempDir dir;
    write_single_pair(dir);
    ToolRun r = inspect(
        "--png " + dir.file("k.png") + " --scale 2 --grid --line-numbers " + dir.file("k.dat"),
        dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("8 x 4 pixels, single-system layout -> " + dir.file("k.png")),
              std::string::npos)
        << r.out;
    tarvo::Bytes png = tarvo::testing::read_bytes(dir.file("k.png"));
    // A PNG signature is eight bytes long with the letters PNG from byte 1 on. The assertion also
    // makes sure that png[1] exists.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

// Unset, empty and "0" mean no. Any other value means yes, even "false".
bool updating_goldens() {
    const char *v = std::getenv("KOLVAR_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// The path leads into the source tree, so an update changes the files kept with the tests.
std::string golden_file(const std::string &name) {
    return std::string(KOLVAR_SOURCE_DIR) + "/tests/tools/golden/decode/" + name;
}

// Exact standard output, standard error and exit status of kolvar-inspect, run in a folder
// that holds the jacquard example converted for both machines, so that names stay relative.
// Long outputs live in golden files (KOLVAR_UPDATE_GOLDEN=1 rewrites them).
TEST(KolvarInspect, CommandLinesGiveExactlyTheirOutput) {
    TempDir dir;
    const auto &jacquard = kolvar::examples::example_descriptions().front();
    // "j" and "board" differ only in elastic_to_machine, which gives the --diff case two control
    // files that are not equal. "one" supplies the single-system files.
    for (auto [name, systems, elastic] :
         {std::tuple{"j", 2, 1}, std::tuple{"board", 2, 0}, std::tuple{"one", 1, 1}}) {
        std::string source = dir.file(std::string(name) + ".000");
        kolvar::examples::example_program(jacquard).write(source);
        tarvo::ConvertOptions o;
        o.systems = systems;
        o.elastic_to_machine = elastic;
        std::string log;
        ASSERT_TRUE(tarvo::convert(source.c_str(), o, &log, false)) << log;
    }
    // The shipped programs, and three damaged ones: the jacquard cut inside its main row run and
    // inside its pattern block, and bytes of no program at all.
    kolvar::examples::example_program(kolvar::examples::example_descriptions().back())
        .write(dir.file("ss.000"));
    tarvo::testing::write_bytes(dir.file("sample.000"), tarvo::testing::sample_program().bytes());
    const tarvo::Bytes program = tarvo::testing::read_bytes(dir.file("j.000"));
    // Gives program.size() when the signature does not occur, so a result has to be tested before
    // it serves as a place to cut.
    auto find = [&](std::initializer_list<uint8_t> sig) {
        return static_cast<size_t>(
            std::search(program.begin(), program.end(), sig.begin(), sig.end()) - program.begin());
    };
    const size_t run = find({0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x00});
    const size_t pattern = find({0x80, 0x00, 0x02, 0xE1, 0xFC, 0xE3});
    ASSERT_LT(pattern, program.size());
    // Keeps 200 bytes counted from the start of the signature, so the file ends inside the run.
    tarvo::testing::write_bytes(dir.file("cut-run.000"),
                                tarvo::Bytes(program.begin(), program.begin() + run + 200));
    tarvo::testing::write_bytes(dir.file("cut-pattern.000"),
                                tarvo::Bytes(program.begin(), program.begin() + pattern + 40));
    tarvo::Bytes noise(300);
    // The fixed seed makes the same 300 bytes on every run, which the golden file relies on.
    // Unsigned arithmetic wraps at 32 bits by definition, so the platform makes no difference.
    uint32_t seed = 12345;
    for (uint8_t &b : noise) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very few
        // steps.
        b = static_cast<uint8_t>(seed >> 16);
    }
    tarvo::testing::write_bytes(dir.file("random.000"), noise);
    // A program under another name is known by its row-run block.
    tarvo::testing::write_bytes(dir.file("program.bin"), program);
    tarvo::Bytes damaged = tarvo::testing::read_bytes(dir.file("j.con"));
    tarvo::ControlRow(damaged.data() + tarvo::control_row_offset(9)).set_pattern_line(0, 40);
    // Five stray bytes mean that the size is no longer a whole number of 128-byte records.
    damaged.resize(damaged.size() + 5, 0);
    tarvo::testing::write_bytes(dir.file("damaged.con"), damaged);
    std::filesystem::create_directory(dir.file("folder.con"));
    std::filesystem::copy_file(dir.file("j.con"), dir.file("--json.con"));  // reads as an option
#ifndef _WIN32
    // Nothing opens these pipes for writing, so a tool that simply opened one for reading would
    // block and hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.con").c_str(), 0600), 0);
#endif

    struct Case {
        // Names are relative because inspect_in runs the tool inside the folder. The cases run in
        // order in one folder, so a later picture replaces an earlier one of the same name.
        std::string args;
        std::string out;  // the text, or "@file" for a golden file
        std::string err;
        // 0 also stands for equal files and a clean check, 1 for files that differ, findings of
        // --check or unusable input, 2 for a wrong command line. --diff gives 2 for a file it
        // cannot read, which keeps 1 free for "they differ".
        int status;
    } cases[] = {
        {"j.con", "@table-j.con.txt", "", 0},
        {"--row 16 one.con", "@row-16-one.con.txt", "", 0},
        {"j.dat", "@table-j.dat.txt", "", 0},
        // The GNU forms: a value after "=", "--" ending the options.
        {"--row=16 one.con", "@row-16-one.con.txt", "", 0},
        {"--diff -- --json.con j.con",
         "--json.con -> j.con: control files, two-system layout, 25 rows\nequal\n", "", 0},
        {"--scale=0 j.dat", "",
         "kolvar-inspect: error: bad value for --scale: '0' (1 to 64) (see --help)\n", 2},
        {"--json=yes j.con", "", "kolvar-inspect: error: --json takes no value (see --help)\n", 2},
        {"--check j.con", "@check-j.txt", "", 0},
        {"--check --json one.con", "@check-one.json", "", 0},
        {"--check damaged.con j.dat", "@check-damaged.txt", "", 1},
        {"--diff j.con board.con", "@diff-j-board.txt", "", 1},
        {"--diff j.dat j.dat",
         "j.dat -> j.dat: pattern files, two-system layout, width 24, height 17\nequal\n", "", 0},
        {"--chart chart.png j.con",
         "j.con + j.dat: 25 rows, first row at the bottom -> chart.png (534 x 546)\n", "", 0},
        {"--chart chart.png --scale 4 j.con",
         "j.con + j.dat: 25 rows, first row at the bottom -> chart.png (310 x 388)\n", "", 0},
        {"--chart chart.png --top-down one.con",
         "one.con + one.dat: 49 records, first record at the top -> chart.png (546 x 548)\n", "",
         0},
        {"--png p.png --bottom-up j.dat",
         "j.dat: 24 x 17 pixels, two-system layout -> p.png (168 x 128)\n", "", 0},
        {"--check j.dat", "",
         "kolvar-inspect: error: --check needs a control file (.con) first (see --help)\n", 2},
        {"--check none.con", "",
         "kolvar-inspect: error: cannot read none.con: No such file or directory\n", 1},
        {"folder.con", "", "kolvar-inspect: error: folder.con is not a regular file\n", 1},
#ifndef _WIN32
        // Never waits for a writer.
        {"fifo.dat", "", "kolvar-inspect: error: fifo.dat is not a regular file\n", 1},
        {"--diff j.con fifo.con", "", "kolvar-inspect: error: fifo.con is not a regular file\n", 2},
#endif
        {"--frobnicate j.con", "",
         "kolvar-inspect: error: unknown option '--frobnicate' (see --help)\n", 2},
        {"--diff j.con", "", "kolvar-inspect: error: --diff compares two files (see --help)\n", 2},
        {"--diff j.con j.dat", "",
         "kolvar-inspect: error: --diff compares two .con or two .dat files (see --help)\n", 2},
        {"--check --diff j.con j.con", "",
         "kolvar-inspect: error: --check, --diff, --chart and --png go one at a time (see "
         "--help)\n",
         2},
        // The trace: a conversion in memory with kolvar-convert's options, nothing written.
        {"--trace --single-system --keep-press-line j.000", "@trace-j-single-keep.txt", "", 0},
        {"--trace --json --no-board j.000", "@trace-j-no-board.json", "", 0},
        {"--trace j.dat", "", "kolvar-inspect: error: j.dat: no knitting rows found in j.dat\n", 1},
        {"--trace --check j.con", "", "kolvar-inspect: error: --trace goes alone (see --help)\n",
         2},
        {"--single-system j.con", "",
         "kolvar-inspect: error: the conversion options go with --trace (see --help)\n", 2},
        {"--help", "@help.txt", "", 0},
        {"j.000", "@source-j.txt", "", 0},
        {"ss.000", "@source-ss.txt", "", 0},
        {"sample.000", "@source-sample.txt", "", 0},
        {"cut-run.000", "@source-cut-run.txt", "", 0},
        {"cut-pattern.000", "@source-cut-pattern.txt", "", 0},
        {"random.000", "@source-random.txt", "", 0},
        {"--row 16 j.000", "@source-row-16-j.txt", "", 0},
        {"--json --row 3 sample.000", "@source-row-3-sample.json", "", 0},
        {"--json cut-run.000", "@source-cut-run.json", "", 0},
        {"--png p.png j.000", "",
         "kolvar-inspect: error: --png draws pattern files (.dat) only (see --help)\n", 2},
        {"program.bin", "@source-program-bin.txt", "", 0},
        {"--row 24 j.000", "",
         "kolvar-inspect: error: j.000: there is no source row 24 (the file has 23)\n", 1},
    };
    for (const Case &k : cases) {
        ToolRun r = inspect_in(dir, k.args);
        EXPECT_EQ(r.status, k.status) << k.args << "\n" << r.err;
        EXPECT_EQ(r.err, k.err) << k.args;
        // The @ has to be the first character; the rest is a file name, so "@help.txt" leads to
        // help.txt in the golden folder.
        if (k.out.rfind("@", 0) == 0) {
            std::string path = golden_file(k.out.substr(1));
            // Status and standard error were compared above, so an update run still reports
            // failures in those and skips only the comparison of the output.
            if (updating_goldens()) {
                std::ofstream(path, std::ios::binary) << r.out;
                continue;
            }
            // A missing golden file leaves want empty, so the case fails as a mismatch unless the
            // output is empty too. Binary mode on reading and writing keeps line endings from
            // being translated.
            std::ifstream in(path, std::ios::binary);
            std::stringstream want;
            want << in.rdbuf();
            EXPECT_EQ(r.out, want.str()) << k.args << ": " << path;
        } else {
            EXPECT_EQ(r.out, k.out) << k.args;
        }
    }
}

}  // namespace
