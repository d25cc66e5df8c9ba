/*
 * Runs whole conversions on small sources in a temporary directory and checks the return value,
 * the log and the files left beside the source. A builder writes the source, convert reads it by
 * path and returns nonzero on success, and prog.000 gives prog.con and prog.dat. The log pointer
 * may be null when a test needs the files alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/driver.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::RowBuilder;
using testing::SourceBuilder;
using testing::TempDir;

// A small but complete source: two main rows, one of which calls a module.
SourceBuilder small_source() {
    SourceBuilder b;
    RowBuilder r(44);
    r.needles(1, 0, 1, 0, 1).lines(1, 1);
    // The call is put on a copy of r, so the module's row and the second main row stay without it.
    b.module({r}).main_run({RowBuilder(r).module_call(1), r}).pattern({{0x80, 0x40}});
    return b;
}

TEST(Driver, OutputsLandBesideTheSourceAndTheWorkingPathIsPrinted) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    std::string log;
    int ok = convert(src.c_str(), ConvertOptions{0, 2, 0, 0}, &log, false);
    EXPECT_NE(ok, 0) << log;
    // rfind with position 0 matches at the start or nowhere, so this tests how the log begins.
    EXPECT_EQ(log.rfind(src + "\nfile size: ", 0), 0u) << log;
    EXPECT_TRUE(std::filesystem::exists(dir.file("prog.con")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("prog.dat")));
}

TEST(Driver, FailureDiagnostics) {
    TempDir dir;
    std::string missing = dir.file("missing.000");
    std::string log;
    EXPECT_EQ(convert(missing.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(log, missing + "\nopen file " + missing + " failed\n");

    EXPECT_EQ(convert(nullptr, ConvertOptions{}, &log, false), 0);
    // The log still held the first failure's text before this call, so full equality also shows
    // that convert replaces it.
    EXPECT_EQ(log, "no input file\n");

    // An empty source has no main row run: the control file stage fails, then stage one says so.
    std::string empty = dir.file("empty.000");
    testing::write_bytes(empty, {});
    EXPECT_EQ(convert(empty.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_NE(log.find("file size: 0\n"), std::string::npos);
    // 44 characters are two lines of 22, newline included.
    EXPECT_EQ(log.substr(log.size() - 44), "convert to cnt failed\nconvert to cnt failed\n");
}

TEST(Driver, EveryCallStartsFresh) {
    // A second conversion of the same source gives the same files, whatever came before it.
    TempDir dir;
    std::string a = dir.file("a.000"), b = dir.file("b.000");
    small_source().write(a);
    SourceBuilder other;
    // Row length, parameters and pattern all differ from the first source, so state left over from
    // this conversion would show in the third.
    RowBuilder r(66);
    r.set(5, 9).set(6, 4).set(7, 0x23).set(8, 3);
    other.parameters(std::vector<int>(31, 42)).main_run({r, r, r}).pattern({{0xE0}});
    other.write(b);

    ASSERT_NE(convert(a.c_str(), ConvertOptions{}, nullptr, false), 0);
    tarvo::Bytes con1 = testing::read_bytes(dir.file("a.con"));
    tarvo::Bytes dat1 = testing::read_bytes(dir.file("a.dat"));
    // The result is ignored, as this run matters only for coming between the other two.
    convert(b.c_str(), ConvertOptions{}, nullptr, false);
    ASSERT_NE(convert(a.c_str(), ConvertOptions{}, nullptr, false), 0);
    EXPECT_EQ(testing::read_bytes(dir.file("a.con")), con1);
    EXPECT_EQ(testing::read_bytes(dir.file("a.dat")), dat1);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

TEST(Driver, AControlFileThatCannotBeCreatedFailsBeforeAnyRowIsWalked) {
    TempDir dir;
    std::string src = dir.file("prog.000");
    small_source().write(src);
    // A directory at the control file's path keeps a file from being created there.
    std::filesystem::create_directory(dir.file("prog.con"));
    std::string log;
    EXPECT_EQ(convert(src.c_str(), ConvertOptions{}, &log, false), 0);
    EXPECT_EQ(log, src + "\nfile size: " + std::to_string(small_source().bytes().size()) +
                       "\nconvert to cnt failed\nconvert to cnt failed\n");
}

}  // namespace
}  // namespace tarvo
