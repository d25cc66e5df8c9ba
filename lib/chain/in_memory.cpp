// A conversion of source bytes in memory: the steps of the chain between reading the source and
// publishing the outputs, over the images in the record.
#include <new>

#include "chain/driver.h"

namespace tarvo {

// Copies the source bytes into the record, then runs the stage table in order over the images
// there, passing over the source load and the publish. The first step that fails ends the loop and
// leaves its name in the record. The control and pattern images outlive the call only on success.
StageStatus convert_in_memory(Conversion &c, std::span<const uint8_t> source,
                              const ConvertOptions &o) {
    StageStatus status = StageStatus::kFailed;
    try {
        c.options.option_word = build_option_word(c.options.option_word, o.elastic_to_machine,
                                                  o.systems, o.no_board, o.keep_press_line);
        c.options.systems = o.systems;
        c.options.warnings_fail = o.warnings_fail;
        c.source_image.assign(source.begin(), source.end());
        // mark_first_take_out_8 acts only from this state.
        c.control.merge_state = kMergeNone;
        status = StageStatus::kOk;
        for (const StageEntry &s : conversion_stages()) {
            if (s.step == Step::kSourceLoad || s.step == Step::kPublish)
                continue;
            // With systems = 2 an entry marked for a single system is passed over, which is no
            // failure.
            if (s.single_system_only && c.options.systems != 1)
                continue;
            if (!run_step(s.step, c)) {
                c.failed_stage = s.name;
                if (s.failure_line)
                    say(c, s.failure_line, c.source_path.c_str());
                status = StageStatus::kFailed;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        status = StageStatus::kOutOfMemory;
    }
    // Reached after a caught bad_alloc too, so tables and source image go on every outcome.
    c.release_tables();
    Bytes().swap(c.source_image);
    if (status != StageStatus::kOk) {
        Bytes().swap(c.control_image);
        Bytes().swap(c.pattern_image);
    }
    if (status == StageStatus::kOutOfMemory) {
        // Printing may itself run out of memory; the status must still reach the caller.
        try {
            say_error(c, "out of memory\n");
        } catch (const std::bad_alloc &) {
        }
    }
    return status;
}

}  // namespace tarvo
