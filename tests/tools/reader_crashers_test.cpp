// The kept inputs of kolvar-inspect's fuzz targets, replayed through the decoding and through the
// program itself: every output must keep its rules, --check must end with 0 or 1, and a kept
// source must list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/reader_inputs.h"
#include "support/source_builder.h"

namespace {

namespace fs = std::filesystem;
using tarvo::Bytes;
using tarvo::testing::TempDir;

std::vector<fs::path> kept(const char *target) {
    std::vector<fs::path> files;
    fs::path dir = fs::path(KOLVAR_SOURCE_DIR) / "tests" / "crashers" / target;
    if (fs::exists(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files.push_back(e.path());
    return files;
}

// The pattern or control file the input is read with, as the fuzz target chooses it.
const Bytes &companion_of(const Bytes &in, bool control) {
    const auto &f = tarvo::testing::inspect_fixtures();
    const int layout = in[0] & 3, companion = (in[0] >> 2) & 3;
    const bool single = companion == 2 || (companion != 1 && layout == 2);
    return control ? (single ? f.single_dat : f.two_dat) : (single ? f.single_con : f.two_con);
}

std::string layout_option(const Bytes &in) {
    switch (in[0] & 3) {
        case 1:
            return "--layout two ";
        case 2:
            return "--layout single ";
    }
    return "";
}

// Writes the pair, the kept file under its own kind's name, and runs kolvar-inspect on it.
int inspect_status(const TempDir &dir, const Bytes &in, bool control, const std::string &args) {
    const Bytes file(in.begin() + tarvo::testing::kInspectHeader, in.end());
    const std::string con = dir.file("kept.con"), dat = dir.file("kept.dat");
    tarvo::testing::write_bytes(control ? con : dat, file);
    tarvo::testing::write_bytes(control ? dat : con, companion_of(in, control));
    const std::string cmd = std::string(KOLVAR_INSPECT) + " " + layout_option(in) + args + " \"" +
                            con + "\" \"" + dat + "\"";
    return tarvo::testing::run_program(cmd + " >\"" + dir.file("out.txt") + "\" 2>&1").status;
}

TEST(InspectCrashers, ReplayEveryKeptInput) {
    TempDir dir;
    for (const char *target : {"reader_control", "reader_pattern"}) {
        const bool control = std::string(target) == "reader_control";
        for (const auto &f : kept(target)) {
            const Bytes in = tarvo::testing::read_bytes(f.string());
            EXPECT_TRUE(
                control
                    ? tarvo::testing::run_reader_control_input(in.data(), in.size(), dir.path())
                    : tarvo::testing::run_reader_pattern_input(in.data(), in.size(), dir.path()))
                << f;
            if (in.size() < tarvo::testing::kInspectHeader)
                continue;
            const int check = inspect_status(dir, in, control, "--check");
            EXPECT_TRUE(check == 0 || check == 1) << f << ": --check ended with " << check;
            const int chart =
                inspect_status(dir, in, control, "--chart \"" + dir.file("chart.png") + "\"");
            EXPECT_TRUE(chart == 0 || chart == 1) << f << ": --chart ended with " << chart;
        }
    }
    for (const auto &f : kept("reader_source")) {
        const Bytes in = tarvo::testing::read_bytes(f.string());
        EXPECT_TRUE(tarvo::testing::run_reader_source_input(in.data(), in.size())) << f;
        if (in.size() < tarvo::testing::kSourceHeader)
            continue;
        const std::string source = dir.file("kept.000");
        tarvo::testing::write_bytes(source,
                                    Bytes(in.begin() + tarvo::testing::kSourceHeader, in.end()));
        // The whole listing always succeeds; one row fails when the source does not hold it.
        std::vector<std::string> rows{""};
        if (in[0])
            rows.push_back("--row " + std::to_string(in[0]) + " ");
        for (const std::string &row : rows)
            for (const char *json : {"", "--json "}) {
                const int status = tarvo::testing::run_program(
                                       std::string(KOLVAR_INSPECT) + " " + row + json + "\"" +
                                       source + "\" >\"" + dir.file("out.txt") + "\" 2>&1")
                                       .status;
                EXPECT_TRUE(status == 0 || (!row.empty() && status == 1))
                    << f << ": " << row << json << "ended with " << status;
            }
    }
}

}  // namespace
