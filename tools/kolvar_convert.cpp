// kolvar-convert: converts Tarvo programs from the command line with the dialog's options.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

const char kUsage[] =
    "usage: kolvar-convert [options] FILE.000...\n"
    "Converts each Tarvo program into FILE.con and FILE.dat beside it.\n"
    "\n"
    "  --elastic-to-machine     leave the elastic-yarn method to the machine (default)\n"
    "  --no-elastic-to-machine  do not leave it to the machine\n"
    "  --single-system          write the single-system layout\n"
    "  --no-board               the machine knits without a cast-on board\n"
    "  --keep-press-line        keep the cast-on press-line pattern (default: replace it)\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when one failed, 2 for a usage error.\n";

struct Options {
    int elastic_to_machine = 1;
    int systems = 2;
    int no_board = 0;
    int keep_press_line = 0;
    std::vector<std::string> files;
};

bool is_regular_file(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a.rfind("--", 0) == 0) {
            if (a == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--version") {
                std::puts("kolvar-convert 1.70");
                return 0;
            } else if (a == "--elastic-to-machine") {
                o.elastic_to_machine = 1;
            } else if (a == "--no-elastic-to-machine") {
                o.elastic_to_machine = 0;
            } else if (a == "--single-system") {
                o.systems = 1;
            } else if (a == "--no-board") {
                o.no_board = 1;
            } else if (a == "--keep-press-line") {
                o.keep_press_line = 1;
            } else {
                std::fprintf(stderr, "kolvar-convert: unknown option '%s' (see --help)\n",
                             a.c_str());
                return 2;
            }
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kolvar-convert: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) {
        std::fputs("kolvar-convert: no input file (see --help)\n", stderr);
        return 2;
    }
    for (const auto &f : o.files) {
        if (!is_regular_file(f)) {
            std::fprintf(stderr, "kolvar-convert: no such file: %s\n", f.c_str());
            return 2;
        }
    }
    // As in the dialog, a machine without a cast-on board always keeps the press line.
    if (o.no_board)
        o.keep_press_line = 1;

    int failed = 0;
    for (const auto &f : o.files) {
        int ok = VcExecConvert(f.c_str(), o.elastic_to_machine, o.systems, o.no_board,
                               o.keep_press_line);
        std::fflush(stdout);
        std::printf("%s: %s\n", f.c_str(), ok ? "converted" : "failed");
        if (!ok)
            ++failed;
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
