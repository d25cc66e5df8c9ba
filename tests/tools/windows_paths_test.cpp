// The command-line tools on Windows take paths with Chinese characters: their manifests make
// UTF-8 the code page of the command line and of every 8-bit file call.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsPaths, ToolsConvertAndInspectUnderAChineseFolder) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test program's manifest sets UTF-8";
    tarvo::testing::TempDir dir;
    // A folder and a file named "pattern" and "sample" in Chinese.
    const std::string folder = dir.file("\xe8\x8a\xb1\xe6\xa0\xb7");
    const std::string source = folder + "\\\xe6\xa0\xb7\xe5\x93\x81.000";
    fs::create_directory(fs::u8path(folder));
    tarvo::testing::sample_program().write(source);

    auto quoted = [](const std::string &s) { return "\"" + s + "\""; };
    auto convert = tarvo::testing::run_program(std::string(KOLVAR_CONVERT) + " " + quoted(source));
    ASSERT_EQ(convert.status, 0) << convert.out;
    const std::string stem = folder + "\\\xe6\xa0\xb7\xe5\x93\x81";
    for (const char *ext : {".con", ".dat"})
        EXPECT_TRUE(fs::exists(fs::u8path(stem + ext))) << ext;

    const std::string png = folder + "\\\xe5\x9b\xbe.png";  // "picture"
    auto inspect = tarvo::testing::run_program(std::string(KOLVAR_INSPECT) + " --png " +
                                               quoted(png) + " " + quoted(stem + ".dat"));
    EXPECT_EQ(inspect.status, 0) << inspect.out;
    EXPECT_TRUE(fs::exists(fs::u8path(png)));
}

}  // namespace

#endif
