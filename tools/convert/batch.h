// kolvar-convert's work without the process around it: the command line, the plan of which
// files to convert where, the conversions on worker threads, and what is printed about them.
// The conversion itself is a parameter, so tests can give exact lines and results.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "chain/driver.h"

namespace kolvar::convert {

struct BatchOptions {
    tarvo::ConvertOptions convert;
    unsigned jobs = 0;  // 0: the number of cores
    bool quiet = false;
    bool verbose = false;
    bool strict = false;
    std::string output_dir;
    std::vector<std::string> files;
};

extern const char kUsage[];

enum class CommandLine { kRun, kHelp, kVersion, kUsageError };

// Reads the arguments (argv[0] is the program) into `options`; on a usage error `message`
// says what is wrong.
CommandLine parse_command_line(int argc, const char *const *argv, BatchOptions *options,
                               std::string *message);

// One conversion: returns nonzero when it succeeded and leaves every line it printed in `log`.
using ConvertCall =
    std::function<int(const std::string &path, const tarvo::ConvertOptions &, std::string *log)>;

// The library's conversion, printing nothing itself.
int convert_with_library(const std::string &path, const tarvo::ConvertOptions &options,
                         std::string *log);

// What a conversion's lines say about it.
struct Outcome {
    bool converted = false;
    std::string reason;                 // why it failed
    std::vector<std::string> warnings;  // each without its "warning: "
};

// A failure's reason is the text of its first "error: " line, or its last line when it has
// none; every "warning: " line is a warning.
Outcome read_outcome(int result, const std::string &log);

// Converts every file of `options` with `call` and prints the per-file results and the summary
// to `out`, failures and warnings to `err` as well. Returns the exit status: 0 when every file
// converted, 1 when one did not.
int run_batch(const BatchOptions &options, const ConvertCall &call, FILE *out, FILE *err);

}  // namespace kolvar::convert
