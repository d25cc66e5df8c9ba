// A conversion record whose working path lies in a fresh scratch folder, for tests that run one
// stage against real files.
#pragma once

#include <string>

#include "driver/conversion.h"
#include "driver/file_io.h"
#include "support/source_builder.h"

namespace tarvo::testing {

struct ScratchConversion {
    TempDir dir;
    Conversion c;
    explicit ScratchConversion(const std::string &source_name = "prog.000") {
        c.echo = false;
        c.source_path = c.working_path = dir.file(source_name);
    }
    std::string con() const { return control_path(c.working_path); }
    std::string dat() const { return pattern_path(c.working_path); }
};

}  // namespace tarvo::testing
