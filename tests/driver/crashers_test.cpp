/*
 * Feeds saved input files to the routine for their kind, conversion and publishing or the passes,
 * so that a crash on one of them ends the test run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fuzz_inputs.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// A kind without a directory gives an empty list, so the replay passes with nothing to run. Files
// come in the unspecified order of directory_iterator.
std::vector<fs::path> kept(const char *kind) {
    std::vector<fs::path> files;
    fs::path dir = fs::path(KOLVAR_SOURCE_DIR) / "tests" / "crashers" / kind;
    if (fs::exists(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files.push_back(e.path());
    return files;
}

TEST(Crashers, ReplayEveryKeptInput) {
    testing::TempDir dir;
    // A source is converted in memory and as a file, which must agree.
    for (const char *kind : {"convert", "publish"})
        for (const auto &f : kept(kind)) {
            tarvo::Bytes in = testing::read_bytes(f.string());
            testing::run_convert_input(in.data(), in.size());
            EXPECT_TRUE(testing::run_publish_input(in.data(), in.size(), dir.path())) << f;
        }
    for (const auto &f : kept("passes")) {
        tarvo::Bytes in = testing::read_bytes(f.string());
        testing::run_passes_input(in.data(), in.size(), dir.path());
    }
}

}  // namespace
}  // namespace tarvo
