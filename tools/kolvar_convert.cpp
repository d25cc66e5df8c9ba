// kolvar-convert: converts Tarvo programs from the command line with the dialog's options,
// several files at once.
#include <cstdio>
#include <string>

#include "convert/batch.h"
#include "files/file_io.h"
#include "kolvar_version.h"

// Parses the command line, then either answers at once or hands the options to run_batch, whose
// result becomes the exit status. Help and version return 0; a usage error goes to stderr and
// returns 2.
int main(int argc, char **argv) {
    tarvo::text_to_console();
    namespace kc = kolvar::convert;
    kc::BatchOptions options;
    std::string message;
    switch (kc::parse_command_line(argc, argv, &options, &message)) {
        case kc::CommandLine::kHelp:
            std::fputs(kc::kUsage, stdout);
            return 0;
        case kc::CommandLine::kVersion:
            std::puts("kolvar-convert " KOLVAR_VERSION);
            return 0;
        case kc::CommandLine::kUsageError:
            std::fprintf(stderr, "kolvar-convert: error: %s (see --help)\n", message.c_str());
            return 2;
        case kc::CommandLine::kRun:
            // The other cases return, so run_batch is reached only from here.
            break;
    }
    return kc::run_batch(options, kc::convert_with_library, stdout, stderr);
}
