// A conversion record whose working path lies in a fresh scratch folder, for tests that run one
// stage over output images kept as files, so that they can be looked at with the output readers.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/conversion.h"
#include "base/status.h"
#include "files/file_io.h"
#include "support/chain_record.h"
#include "support/source_builder.h"
#include "support/stage_status_print.h"

namespace tarvo::testing {

// Runs one stage over the images of the files beside the working path (a file that is not
// there gives an empty image) and, when it succeeds, writes the images back as the files. The
// arguments after the stage are handed to it after the record.
template <class Stage, class... Args>
StageStatus run_on_files(Conversion &c, Stage stage, Args &&...args) {
    const std::string con = control_path(c.working_path), dat = pattern_path(c.working_path);
    c.control_image = std::filesystem::exists(con) ? read_bytes(con) : Bytes{};
    c.pattern_image = std::filesystem::exists(dat) ? read_bytes(dat) : Bytes{};
    const StageStatus result = stage(c, std::forward<Args>(args)...);
    if (succeeded(result)) {
        write_bytes(con, c.control_image);
        write_bytes(dat, c.pattern_image);
    }
    return result;
}

struct ScratchConversion {
    TempDir dir;
    ChainRecord c;
    explicit ScratchConversion(const std::string &source_name = "prog.000") {
        c.echo = false;
        c.source_path = c.working_path = dir.file(source_name);
    }
    std::string con() const { return control_path(c.working_path); }
    std::string dat() const { return pattern_path(c.working_path); }
    template <class Stage, class... Args>
    StageStatus run(Stage stage, Args &&...args) {
        return run_on_files(c, stage, std::forward<Args>(args)...);
    }
};

}  // namespace tarvo::testing
