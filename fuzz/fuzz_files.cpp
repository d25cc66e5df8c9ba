#include "fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tarvo::fuzz {

const std::string &scratch_dir() {
    static const std::string dir = [] {
        std::string templ =
            (std::filesystem::temp_directory_path() / "kolvar-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            fail("mkdtemp");
        return templ;
    }();
    return dir;
}

void fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace tarvo::fuzz
