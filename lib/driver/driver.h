// The conversion driver: option word, working path, stage one, the stage chain and the
// clean-up at the end of every call.
#pragma once

#include <string>

#include "driver/conversion.h"

namespace tarvo {

struct ConvertOptions {
    int elastic_to_machine = 1;
    int systems = 2;
    int no_board = 0;
    int keep_press_line = 0;
};

// Stage one: source load, control file stage, pattern stage and one cast-on pass.
int stage_one(Conversion &c);

// One whole conversion on a fresh Conversion record: what VcExecConvert does. When `log` is
// given it receives every diagnostic line; `echo` sends them to standard output as well.
int convert(const char *path, const ConvertOptions &options, std::string *log = nullptr,
            bool echo = true);

// The same on a record the caller made (tests inspect it afterwards). The record must be fresh.
int convert(Conversion &c, const char *path, const ConvertOptions &options);

}  // namespace tarvo
