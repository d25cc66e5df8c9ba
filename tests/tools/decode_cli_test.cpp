#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_program.h"
#include "support/source_builder.h"

namespace {

using tarvo::testing::TempDir;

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

// A single-system pattern of width 8 and height 4 whose first twelve pixels are empty, so that
// its bytes also read as a two-system file, and a single-system control file of one record.
void write_single_pair(const TempDir &dir) {
    tarvo::Bytes dat(4 + 32, 0);
    dat[0] = 8;
    dat[2] = 4;
    for (size_t i = 16; i < dat.size(); ++i)
        dat[i] = static_cast<uint8_t>(1 + i % 15);
    tarvo::testing::write_bytes(dir.file("k.dat"), dat);
    tarvo::Bytes con(4 + 182, 0);
    con[2] = 1;
    con[4 + 175] = 1;
    tarvo::testing::write_bytes(dir.file("k.con"), con);
}

TEST(KolvarInspect, RefusesWhatItCannotReadWithOneLine) {
    TempDir dir;
    tarvo::testing::write_bytes(dir.file("t.con"), tarvo::Bytes(300, 0));
    tarvo::testing::write_bytes(dir.file("p.dat"), tarvo::Bytes{1, 0});
    tarvo::testing::write_bytes(dir.file("x.txt"), tarvo::Bytes(128, 0));
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {dir.file("t.con"), 1,
         "kolvar-inspect: " + dir.file("t.con") + ": not a control file of either layout"},
        {dir.file("p.dat"), 1, "not a pattern file of either layout"},
        {dir.file("none.con"), 1, "kolvar-inspect: cannot read " + dir.file("none.con")},
        {"", 2, "no input file"},
        {dir.file("x.txt"), 2, "name a .con or .dat file"},
        {"--png o.png " + dir.file("t.con"), 2, "--png draws pattern files (.dat) only"},
        {"--scale 0 " + dir.file("p.dat"), 2, "bad value for --scale: '0'"},
        {"--layout three " + dir.file("p.dat"), 2, "bad value for --layout: 'three'"},
        {"--row 1", 2, "no input file"},
    };
    for (const Case &k : cases) {
        ToolRun r = inspect(k.args, dir);
        EXPECT_EQ(r.status, k.status) << k.args;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(KolvarInspect, CompanionFileSettlesAnAmbiguousPattern) {
    TempDir dir;
    write_single_pair(dir);
    ToolRun with = inspect(dir.file("k.dat"), dir);
    EXPECT_EQ(with.status, 0);
    EXPECT_NE(with.out.find("pattern file, single-system layout, width 8, height 4\n"),
              std::string::npos)
        << with.out;
    EXPECT_NE(with.err.find("the companion file is single-system"), std::string::npos);

    std::filesystem::remove(dir.file("k.con"));
    ToolRun forced = inspect("--layout two " + dir.file("k.dat"), dir);
    EXPECT_EQ(forced.status, 0);
    EXPECT_NE(forced.out.find("two-system layout, width 8, height 4\n"), std::string::npos);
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
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

}  // namespace
