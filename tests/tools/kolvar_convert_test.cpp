#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/file_io.h"
#include "run_program.h"
#include "support/generated_program.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace {

namespace fs = std::filesystem;
using tarvo::testing::TempDir;

struct ToolRun {
    int status;
    std::string out;
};

// Runs kolvar-convert with the given arguments, standard error joined to standard output.
ToolRun run(const std::string &args) {
    auto r = tarvo::testing::run_program(std::string(KOLVAR_CONVERT) + " " + args + " 2>&1");
    return ToolRun{r.status, r.out};
}

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        if (nl == std::string::npos)
            nl = s.size();
        v.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

size_t count(const std::string &s, const std::string &part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

// A small program of its own for each seed.
void write_program(const std::string &path, uint32_t seed) {
    tarvo::testing::GeneratedProgramShape shape;
    shape.total_rows = 24 + static_cast<int>(seed % 17);
    shape.row_length = 44 + 22 * static_cast<int>(seed % 3);
    shape.seed = seed;
    tarvo::testing::generated_program(shape).write(path);
}

// A file that cannot be converted, whatever its content: its control file would be itself.
void write_unconvertible(const std::string &path) {
    tarvo::testing::write_bytes(path, {0x11, 0x22, 0x33});
}

// True when a conversion of the sample writes its control file; until the control file stage
// does, the tests that compare real outputs have nothing to compare.
bool conversions_write_outputs() {
    TempDir dir;
    tarvo::testing::sample_program().write(dir.file("s.000"));
    run("-j 1 " + dir.file("s.000"));
    return fs::exists(dir.file("s.con"));
}

TEST(KolvarConvert, UsageErrorsNameWhatIsWrongAndExitTwo) {
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"--frobnicate x.000", "unknown option '--frobnicate'"},
        {"-x x.000", "unknown option '-x'"},
        {"", "no input file"},
        {"does-not-exist.000", "no such file: does-not-exist.000"},
        {"-j 0 x.000", "bad value for -j: '0'"},
        {"-jx x.000", "bad value for -j: 'x'"},
        {"x.000 --jobs", "--jobs needs a number"},
        {"x.000 --output-dir", "--output-dir needs a folder"},
    };
    for (const auto &k : cases) {
        ToolRun r = run(k.args);
        EXPECT_EQ(r.status, 2) << k.args;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }
}

TEST(KolvarConvert, HelpAndVersion) {
    ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--single-system", "-j N", "--output-dir DIR", "--quiet"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ToolRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kolvar-convert 1.70\n");
}

TEST(KolvarConvert, OneFileThatFailsLeavesTheOthersConvertedAndEndsWithOneSummary) {
    TempDir dir;
    std::vector<std::string> good = {dir.file("a.000"), dir.file("b.000"), dir.file("c.000")};
    for (size_t i = 0; i < good.size(); ++i)
        write_program(good[i], static_cast<uint32_t>(i + 1));
    std::string bad = dir.file("broken.con");
    write_unconvertible(bad);

    ToolRun r = run("-j 4 " + good[0] + " " + bad + " " + good[1] + " " + good[2]);
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "kolvar-convert: 4 files, 3 converted, 1 not converted");
    EXPECT_EQ(count(r.out, "kolvar-convert: "), 1u) << r.out;
    EXPECT_EQ(count(r.out, bad + ": failed\n"), 1u) << r.out;
    // Each file's diagnostics stand together: from its working path line to its result line
    // no other file's lines come between.
    for (const std::string &f : good) {
        size_t from = r.out.find(f + "\n");
        size_t to = r.out.find(f + ": converted\n");
        ASSERT_NE(from, std::string::npos) << r.out;
        ASSERT_NE(to, std::string::npos) << r.out;
        ASSERT_LT(from, to);
        std::string block = r.out.substr(from, to - from);
        for (const std::string &other : {good[0], good[1], good[2], bad}) {
            if (other != f) {
                EXPECT_EQ(block.find(other), std::string::npos) << block;
            }
        }
    }
}

TEST(KolvarConvert, QuietShowsOnlyWhatWasNotConverted) {
    TempDir dir;
    write_program(dir.file("a.000"), 7);
    write_unconvertible(dir.file("broken.con"));
    ToolRun r = run("--quiet " + dir.file("a.000") + " " + dir.file("broken.con"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find(dir.file("a.000")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir.file("broken.con") + ": failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "kolvar-convert: 2 files, 1 converted, 1 not converted");
}

TEST(KolvarConvert, OutputDirConvertsCopiesAndRefusesASecondSourceOfTheSameName) {
    TempDir dir;
    fs::create_directories(dir.file("sub"));
    std::string a = dir.file("a.000"), b = dir.file("b.000"), twin = dir.file("sub/a.000");
    write_program(a, 3);
    write_program(b, 4);
    write_program(twin, 5);
    tarvo::Bytes original = tarvo::testing::read_bytes(a);
    std::string out = dir.file("out/new");

    ToolRun r = run("--output-dir " + out + " " + a + " " + b + " " + twin);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(twin + ": same file name as " + a + " in " + out + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "kolvar-convert: 3 files, 2 converted, 1 not converted");
    // The copies are what was converted; the originals and their folder stay as they were.
    EXPECT_EQ(tarvo::testing::read_bytes(out + "/a.000"), original);
    EXPECT_EQ(tarvo::testing::read_bytes(a), original);
    EXPECT_NE(tarvo::testing::read_bytes(out + "/a.000"), tarvo::testing::read_bytes(twin));
    EXPECT_FALSE(fs::exists(tarvo::control_path(a)));
    EXPECT_FALSE(fs::exists(tarvo::pattern_path(a)));
    if (!conversions_write_outputs())
        GTEST_SKIP() << "conversions write no control file yet";
    EXPECT_TRUE(fs::exists(out + "/a.con"));
    EXPECT_TRUE(fs::exists(out + "/b.dat"));
}

TEST(KolvarConvert, SourcesWhoseOutputsWouldCollideAreNotBothConverted) {
    TempDir dir;
    write_program(dir.file("a.000"), 1);
    write_program(dir.file("a.001"), 2);
    ToolRun r = run(dir.file("a.000") + " " + dir.file("a.001") + " " + dir.file("a.000"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.out, "its outputs would overwrite those of " + dir.file("a.000") + "\n"), 2u)
        << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "kolvar-convert: 3 files, 1 converted, 2 not converted");
}

TEST(KolvarConvert, ParallelConversionGivesTheSameBytesAsOneAtATime) {
    if (!conversions_write_outputs())
        GTEST_SKIP() << "conversions write no control file yet";
    TempDir dir;
#ifdef _WIN32
    const int kSources = 60;  // the command line goes through cmd.exe, which takes 8191 characters
#else
    const int kSources = 200;
#endif
    std::string serial_args, parallel_args;
    for (const char *sub : {"serial", "parallel"})
        fs::create_directories(dir.file(sub));
    for (int i = 0; i < kSources; ++i) {
        std::string name = "p" + std::to_string(i) + ".000";
        write_program(dir.file("serial/" + name), static_cast<uint32_t>(i + 1));
        fs::copy_file(dir.file("serial/" + name), dir.file("parallel/" + name));
        serial_args += " " + dir.file("serial/" + name);
        parallel_args += " " + dir.file("parallel/" + name);
    }
    ToolRun one = run("--quiet -j 1" + serial_args);
    ToolRun four = run("--quiet -j 4" + parallel_args);
    ASSERT_EQ(one.status, four.status) << one.out << four.out;
    EXPECT_EQ(lines_of(one.out).back(), lines_of(four.out).back());
    int compared = 0;
    for (int i = 0; i < kSources; ++i) {
        for (const char *ext : {".con", ".dat"}) {
            std::string name = "p" + std::to_string(i) + ext;
            ASSERT_EQ(fs::exists(dir.file("serial/" + name)),
                      fs::exists(dir.file("parallel/" + name)))
                << name;
            if (!fs::exists(dir.file("serial/" + name)))
                continue;
            EXPECT_EQ(tarvo::testing::read_bytes(dir.file("serial/" + name)),
                      tarvo::testing::read_bytes(dir.file("parallel/" + name)))
                << name;
            ++compared;
        }
    }
    EXPECT_GE(compared, kSources);
}

}  // namespace
