#include "fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tarvo::fuzz {

const std::string &scratch_dir() {
    static const std::string dir = [] {
        // A folder in memory where the system has one, so that the files cost no disk.
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
                ? shm
                : std::filesystem::temp_directory_path();
        std::string templ = (base / "kolvar-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            fail("mkdtemp");
        return templ;
    }();
    // Removed when the process ends normally (libFuzzer's jobs end through exit()).
    static const bool removal_registered = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removal_registered;
    return dir;
}

void fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace tarvo::fuzz
