// The reference for the Windows builds: the programs they convert and the fingerprints of what
// each conversion of them gives here.
//
//   kolvar-reference-outputs programs DIR      writes sample.000 and generated.000 into DIR
//   kolvar-reference-outputs fingerprints DIR  converts both in all 16 option combinations and
//                                              prints "name bits result con dat" per conversion
//
// The fingerprints of the Linux build are kept in tests/windows/reference_outputs.txt; a test
// of the Linux build keeps them current, and the DLL host compares the Windows DLL's outputs
// with them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "chain/driver.h"
#include "files/file_io.h"
#include "support/generated_program.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace {

const char *const kPrograms[] = {"sample.000", "generated.000"};

tarvo::testing::SourceBuilder program(const std::string &name) {
    if (name == "sample.000")
        return tarvo::testing::sample_program();
    tarvo::testing::GeneratedProgramShape shape;
    shape.total_rows = 300;
    shape.row_length = 88;
    shape.seed = 7;
    shape.merge_at = 40;
    return tarvo::testing::generated_program(shape);
}

// FNV-1a over the whole file; "-" when there is no file.
std::string fingerprint(const std::string &path) {
    std::optional<tarvo::Bytes> bytes = tarvo::read_file(path);
    if (!bytes)
        return "-";
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : *bytes)
        h = (h ^ x) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "programs") && std::strcmp(argv[1], "fingerprints"))) {
        std::fputs("usage: kolvar-reference-outputs programs|fingerprints DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[2];
    std::filesystem::create_directories(dir);
    for (const char *name : kPrograms) {
        const std::string path = (std::filesystem::path(dir) / name).string();
        program(name).write(path);
        if (std::strcmp(argv[1], "programs") == 0)
            continue;
        for (int bits = 0; bits < 16; ++bits) {
            std::remove(tarvo::control_path(path).c_str());
            std::remove(tarvo::pattern_path(path).c_str());
            tarvo::ConvertOptions o{bits & 1, (bits & 2) ? 1 : 2, (bits >> 2) & 1, (bits >> 3) & 1};
            std::string log;
            int result = tarvo::convert(path.c_str(), o, &log, false);
            std::printf("%s %d %d %s %s\n", name, bits, result != 0,
                        fingerprint(tarvo::control_path(path)).c_str(),
                        fingerprint(tarvo::pattern_path(path)).c_str());
        }
    }
    return 0;
}
