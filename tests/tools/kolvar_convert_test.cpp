// kolvar-convert as a program: exact standard output, standard error and exit status of its
// command lines, and what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "kolvar_version.h"
#include "run_program.h"
#include "support/generated_program.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace {

namespace fs = std::filesystem;
using tarvo::testing::read_bytes;
using tarvo::testing::TempDir;

struct ToolRun {
    int status;
    std::string out, err;
};

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kolvar-convert in `dir` with the given arguments.
ToolRun run_in(const std::string &dir, const std::string &args) {
    TempDir scratch;
    std::string err = scratch.file("stderr");
#ifdef _WIN32
    std::string cd = "cd /d ";
#else
    std::string cd = "cd ";
#endif
    auto r = tarvo::testing::run_program(cd + "\"" + dir + "\" && \"" + KOLVAR_CONVERT + "\" " +
                                         args + " 2>\"" + err + "\"");
    ToolRun t{r.status, r.out, read_text(err)};
#ifdef _WIN32
    // Standard error reaches the file in text mode, each line ending in "\r\n".
    std::erase(t.err, '\r');
#endif
    return t;
}

// A name in a folder as the tool makes it.
std::string in(const std::string &dir, const std::string &name) {
    return (fs::path(dir) / name).string();
}

// A small program of its own for each seed.
void write_program(const std::string &path, uint32_t seed) {
    tarvo::testing::GeneratedProgramShape shape;
    shape.total_rows = 24 + static_cast<int>(seed % 17);
    shape.row_length = 44 + 22 * static_cast<int>(seed % 3);
    shape.seed = seed;
    tarvo::testing::generated_program(shape).write(path);
}

// The files every command line of the table finds in its folder.
void make_fixtures(const TempDir &dir) {
    for (const char *sub : {"sub", "folder.000", "same", "other", "link"})
        fs::create_directory(dir.file(sub));
    write_program(dir.file("a.000"), 1);
    write_program(dir.file("b.000"), 2);
    write_program(dir.file("a.001"), 3);  // its outputs would be a.000's
    write_program(dir.file("sub/a.000"), 4);
    write_program(dir.file("--strict"), 5);  // a name that reads as an option
    tarvo::testing::write_bytes(dir.file("x.con"), {0x11, 0x22, 0x33});  // it would be its own
                                                                         // control file
    fs::copy_file(dir.file("a.000"), dir.file("same/a.000"));
    fs::copy_file(dir.file("b.000"), dir.file("other/a.000"));
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.file("fifo.000").c_str(), 0600), 0);
    fs::create_symlink("../b.000", dir.file("link/a.000"));
#endif
}

// `expected` is the exact text, or "golden:NAME" for the file tests/tools/golden/convert/NAME;
// with KOLVAR_UPDATE_GOLDEN=1 in the environment that file is rewritten with what the run
// printed instead.
void expect_text(const std::string &what, const std::string &actual, const std::string &expected) {
    const std::string kGolden = "golden:";
    if (expected.rfind(kGolden, 0) != 0) {
        EXPECT_EQ(actual, expected) << what;
        return;
    }
    std::string path = std::string(KOLVAR_SOURCE_DIR) + "/tests/tools/golden/convert/" +
                       expected.substr(kGolden.size());
    const char *update = std::getenv("KOLVAR_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with KOLVAR_UPDATE_GOLDEN=1";
    EXPECT_EQ(actual, read_text(path)) << what << " differs from " << path;
}

const std::string kUsageHint = " (see --help)\n";

// The fixtures' programs have no start section: the elastic cast-on replaces their first 8
// rows and warns of the pattern lines only those rows knit.
const std::string kLostA =
    "the cast-on replaced rows 1-8, which knit pattern lines 1-2, 36-39, 46-49 that no other "
    "row knits";
const std::string kLostB =
    "the cast-on replaced rows 1-8, which knit pattern lines 3-8, 18-22, 36, 39 that no other "
    "row knits";
const std::string kLostSub =
    "the cast-on replaced rows 1-8, which knit pattern lines 1-3, 21-23, 41-42 that no other "
    "row knits";
const std::string kLostStrict =
    "the cast-on replaced rows 1-8, which knit pattern lines 1, 26, 32-33, 35-38, 48, 61 that "
    "no other row knits";
const std::string kOneConverted =
    "kolvar-convert: 1 file, 1 converted (1 with warnings), 0 not converted\n";

std::string converted(const std::string &file, const std::string &warning) {
    return file + ": converted with 1 warning\n  warning: " + warning + "\n";
}
std::string warned(const std::string &file, const std::string &warning) {
    return file + ": warning: " + warning + "\n";
}

TEST(KolvarConvert, CommandLinesPrintExactlyThis) {
    const std::string batch = "a.000 missing.000 folder.000 b.000 ./a.000 x.con a.001";
    struct Case {
        std::string args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"--help", "golden:help.out", "", 0},
        {"--version", std::string("kolvar-convert ") + KOLVAR_VERSION + "\n", "", 0},
        // Usage errors: one line on standard error, nothing converted.
        {"--frobnicate a.000", "",
         "kolvar-convert: error: unknown option '--frobnicate'" + kUsageHint, 2},
        {"-x a.000", "", "kolvar-convert: error: unknown option '-x'" + kUsageHint, 2},
        {"", "", "kolvar-convert: error: no input file" + kUsageHint, 2},
        {"-j 0 a.000", "", "kolvar-convert: error: bad value for -j: '0'" + kUsageHint, 2},
        {"-jx a.000", "", "kolvar-convert: error: bad value for -j: 'x'" + kUsageHint, 2},
        {"a.000 --jobs", "", "kolvar-convert: error: --jobs needs a number" + kUsageHint, 2},
        {"a.000 --output-dir", "",
         "kolvar-convert: error: --output-dir needs a folder" + kUsageHint, 2},
        {"-j 1 a.000", converted("a.000", kLostA) + kOneConverted, warned("a.000", kLostA), 0},
        {"-j 1 --verbose a.000", "golden:verbose.out", warned("a.000", kLostA), 0},
        // The tool's own refusals are error lines of the same form as the conversion's.
        {"-j 1 --verbose folder.000",
         "error: folder.000 is not a regular file\n"
         "folder.000: failed: folder.000 is not a regular file\n"
         "kolvar-convert: 1 file, 0 converted, 1 not converted\n",
         "folder.000: error: folder.000 is not a regular file\n", 1},
        // The GNU forms: values after "=", short options sharing a dash, "--" ending the
        // options.
        {"--jobs=2 a.000", converted("a.000", kLostA) + kOneConverted, warned("a.000", kLostA), 0},
        {"-qj1 a.000 missing.000",
         "missing.000: failed: cannot open missing.000: No such file or directory\n"
         "kolvar-convert: 2 files, 1 converted (1 with warnings), 1 not converted\n",
         warned("a.000", kLostA) +
             "missing.000: error: cannot open missing.000: No such file or directory\n",
         1},
        {"--jobs= a.000", "", "kolvar-convert: error: bad value for --jobs: ''" + kUsageHint, 2},
        {"--quiet=yes a.000", "", "kolvar-convert: error: --quiet takes no value" + kUsageHint, 2},
        {"--output-dir= a.000", "",
         "kolvar-convert: error: --output-dir needs a folder" + kUsageHint, 2},
        {"-j 1 -- --strict", converted("--strict", kLostStrict) + kOneConverted,
         warned("--strict", kLostStrict), 0},
        {"-j 1 -- --dash.000",
         "--dash.000: failed: cannot open --dash.000: No such file or directory\n"
         "kolvar-convert: 1 file, 0 converted, 1 not converted\n",
         "--dash.000: error: cannot open --dash.000: No such file or directory\n", 1},
        // A batch: files that cannot be converted fail alone and the others convert; a file
        // named again converts once; sources whose outputs collide are not both converted.
        {"-j 1 " + batch, "golden:batch.out", "golden:batch.err", 1},
        {"-j 1 --quiet " + batch, "golden:batch-quiet.out", "golden:batch.err", 1},
        // The output folder: a copy per source; a file already there is used only when it is
        // the same program, never replaced, never written through a link.
        {"-j 1 --output-dir out/new a.000 b.000 sub/a.000",
         converted("a.000", kLostA) + converted("b.000", kLostB) +
             "sub/a.000: failed: " + in("out/new", "a.000") +
             " is already used for a.000\n"
             "kolvar-convert: 3 files, 2 converted (2 with warnings), 1 not converted\n",
         warned("a.000", kLostA) + warned("b.000", kLostB) +
             "sub/a.000: error: " + in("out/new", "a.000") + " is already used for a.000\n",
         1},
        {"-j 1 --output-dir same a.000", converted("a.000", kLostA) + kOneConverted,
         warned("a.000", kLostA), 0},
        {"-j 1 --output-dir sub sub/a.000", converted("sub/a.000", kLostSub) + kOneConverted,
         warned("sub/a.000", kLostSub), 0},
        {"-j 1 --output-dir other a.000 b.000",
         "a.000: failed: " + in("other", "a.000") + " exists and is a different file\n" +
             converted("b.000", kLostB) +
             "kolvar-convert: 2 files, 1 converted (1 with warnings), 1 not converted\n",
         "a.000: error: " + in("other", "a.000") + " exists and is a different file\n" +
             warned("b.000", kLostB),
         1},
#ifndef _WIN32
        // A FIFO is refused at once, never opened and waited on.
        {"-j 1 fifo.000",
         "fifo.000: failed: fifo.000 is not a regular file\n"
         "kolvar-convert: 1 file, 0 converted, 1 not converted\n",
         "fifo.000: error: fifo.000 is not a regular file\n", 1},
        // The copy goes through the conversion's own checked read: a file that does not hold
        // what its size said when it was opened (as one rewritten meanwhile) fails with that.
        {"-j 1 --output-dir out /proc/self/status",
         "/proc/self/status: failed: /proc/self/status changed while it was read\n"
         "kolvar-convert: 1 file, 0 converted, 1 not converted\n",
         "/proc/self/status: error: /proc/self/status changed while it was read\n", 1},
        {"-j 1 --output-dir link a.000",
         "a.000: failed: link/a.000 is a symbolic link\n"
         "kolvar-convert: 1 file, 0 converted, 1 not converted\n",
         "a.000: error: link/a.000 is a symbolic link\n", 1},
#endif
        {"-j 1 --output-dir x.con a.000 missing.000",
         "a.000: failed: x.con is not a folder\n"
         "missing.000: failed: cannot open missing.000: No such file or directory\n"
         "kolvar-convert: 2 files, 0 converted, 2 not converted\n",
         "a.000: error: x.con is not a folder\n"
         "missing.000: error: cannot open missing.000: No such file or directory\n",
         1},
    };
    for (const auto &k : cases) {
        TempDir dir;
        make_fixtures(dir);
        ToolRun r = run_in(dir.path(), k.args);
        SCOPED_TRACE("kolvar-convert " + k.args);
        EXPECT_EQ(r.status, k.status);
        expect_text("standard output", r.out, k.out);
        expect_text("standard error", r.err, k.err);
    }
}

std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST(KolvarConvert, OutputDirConvertsCopiesAndLeavesEverythingElseAsItWas) {
    TempDir dir;
    make_fixtures(dir);
    tarvo::Bytes a = read_bytes(dir.file("a.000")), b = read_bytes(dir.file("b.000"));
    std::set<std::string> before = names_in(dir.path());

    run_in(dir.path(), "--output-dir out a.000 b.000");
    run_in(dir.path(), "--output-dir other a.000");
    run_in(dir.path(), "--output-dir same a.000");

    // The copies are what was converted, with nothing else left in the folder.
    EXPECT_EQ(names_in(dir.file("out")),
              (std::set<std::string>{"a.000", "a.con", "a.dat", "b.000", "b.con", "b.dat"}));
    EXPECT_EQ(read_bytes(dir.file("out/a.000")), a);
    EXPECT_EQ(names_in(dir.file("same")), (std::set<std::string>{"a.000", "a.con", "a.dat"}));
    EXPECT_EQ(read_bytes(dir.file("same/a.con")), read_bytes(dir.file("out/a.con")));
    // A different program and a link at the copy's name stay as they were, and so does the
    // file the link points to.
    EXPECT_EQ(names_in(dir.file("other")), std::set<std::string>{"a.000"});
    EXPECT_EQ(read_bytes(dir.file("other/a.000")), b);
#ifndef _WIN32
    run_in(dir.path(), "--output-dir link a.000");
    EXPECT_EQ(names_in(dir.file("link")), std::set<std::string>{"a.000"});
    EXPECT_TRUE(fs::is_symlink(dir.file("link/a.000")));
    EXPECT_EQ(read_bytes(dir.file("b.000")), b);
#endif
    // The sources and their folder are untouched.
    EXPECT_EQ(read_bytes(dir.file("a.000")), a);
    std::set<std::string> after = names_in(dir.path());
    after.erase("out");
    EXPECT_EQ(after, before);
}

// Each file's result line, by file.
std::map<std::string, std::string> results(const std::string &out) {
    std::map<std::string, std::string> r;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(".000: ");
        if (colon != std::string::npos && line[0] != ' ')
            r[line.substr(0, colon + 4)] = line.substr(colon + 6);
    }
    return r;
}

TEST(KolvarConvert, StrictFailsExactlyTheFilesWhoseConversionWarns) {
    // The sample cut short at several places: some fail, some convert with warnings about the
    // cut, the whole one with the one warning of its cast-on (the sample has no start section).
    TempDir dir;
    tarvo::Bytes whole = tarvo::testing::sample_program().bytes();
    std::string args;
    for (size_t keep : {whole.size(), whole.size() - 100, whole.size() - 300, size_t{1000}}) {
        std::string name = "cut" + std::to_string(keep) + ".000";
        tarvo::testing::write_bytes(dir.file(name),
                                    tarvo::Bytes(whole.begin(), whole.begin() + keep));
        args += " " + name;
    }
    // Strict first, into an empty folder: a file it fails must get no outputs at all.
    ToolRun strict = run_in(dir.path(), "-j 1 --strict" + args);
    std::map<std::string, std::string> s = results(strict.out);
    for (const auto &[file, result] : s)
        EXPECT_EQ(fs::exists(dir.file(tarvo::control_path(file))), result == "converted") << file;
    ToolRun plain = run_in(dir.path(), "-j 1" + args);
    std::map<std::string, std::string> p = results(plain.out);
    ASSERT_EQ(p.size(), 4u) << plain.out;
    ASSERT_EQ(s.size(), 4u) << strict.out;
    EXPECT_EQ(p["cut" + std::to_string(whole.size()) + ".000"], "converted with 1 warning");
    for (const auto &[file, result] : p) {
        if (result.rfind("converted with ", 0) == 0) {
            EXPECT_EQ(s[file], "failed: " + result.substr(15) +
                                   " and warnings fail the conversion: outputs not written")
                << file;
        } else {
            EXPECT_EQ(s[file], result) << file;
        }
    }
    // Standard error is the same either way but for an error line per file --strict fails.
    std::string strict_err;
    std::istringstream in(strict.err);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" and warnings fail the conversion") == std::string::npos)
            strict_err += line + "\n";
    }
    EXPECT_EQ(strict_err, plain.err);
    EXPECT_EQ(plain.status, plain.out.find("failed") == std::string::npos ? 0 : 1);
    EXPECT_EQ(strict.status, strict.out.find("failed") == std::string::npos ? 0 : 1);
}

std::vector<std::string> sorted_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(KolvarConvert, ParallelConversionGivesTheSameBytesAsOneAtATime) {
    TempDir dir;
    const int kSources = 200;
    std::string args;
    for (const char *sub : {"serial", "parallel"})
        fs::create_directories(dir.file(sub));
    for (int i = 0; i < kSources; ++i) {
        std::string name = "p" + std::to_string(i) + ".000";
        write_program(dir.file("serial/" + name), static_cast<uint32_t>(i + 1));
        fs::copy_file(dir.file("serial/" + name), dir.file("parallel/" + name));
        args += " " + name;
    }
    ToolRun one = run_in(dir.file("serial"), "--quiet -j 1" + args);
    ToolRun four = run_in(dir.file("parallel"), "--quiet -j 4" + args);
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_EQ(one.out, four.out);
    // Standard error gets each file's lines as that file is done: the same lines, in the order
    // the conversions end.
    EXPECT_EQ(sorted_lines(one.err), sorted_lines(four.err));
    for (int i = 0; i < kSources; ++i) {
        for (const char *ext : {".con", ".dat"}) {
            std::string name = "p" + std::to_string(i) + ext;
            ASSERT_TRUE(fs::exists(dir.file("serial/" + name))) << name;
            EXPECT_EQ(read_bytes(dir.file("serial/" + name)),
                      read_bytes(dir.file("parallel/" + name)))
                << name;
        }
    }
}

}  // namespace
