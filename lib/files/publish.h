// Publishing a conversion's outputs: both images are written to new files beside the outputs
// and flushed to the disk (before the lock, where the platform can make files that a killed
// process leaves nothing of: without a name, or removed as their handles close), then, under
// the lock of that pair of outputs and with a record of what the publish is making, given their
// temporary names and renamed over the pattern file and the control file. Nothing
// is written under an output's name and no temporary is left unless every step succeeds, and
// nothing but the files a publish made and recorded is ever renamed or removed.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/status.h"

namespace tarvo {

// The files a publish of one pair makes besides the outputs, named from its unguessable token:
// "<output name>.tmp-<token>" for each new file and "<pattern name>.old-<token>" for the old
// pattern file kept while the pair is replaced; where those names would be too long for the
// file system, ".kolvar-<token>.con.tmp", ".kolvar-<token>.dat.tmp" and ".kolvar-<token>.dat.old".
struct PublishNames {
    std::string con, dat;
    std::string con_temporary, dat_temporary, kept;
    std::string token;
    bool short_form = false;
};
PublishNames publish_names(const std::string &working_path, const std::string &token,
                           bool short_form);

// What the record of a publish holds: a header a person recognises, the names of the two
// outputs and the token and form of the names it makes.
Bytes publish_record_text(const PublishNames &names);

// The names a record holds, when it is the whole record of a publish of the outputs of
// `working_path`; nothing for anything else.
std::optional<PublishNames> read_publish_record(const std::string &working_path,
                                                std::span<const uint8_t> record);

// Settles what a conversion killed while it published this pair left behind, as its record
// says: a control file temporary whose pattern file already replaced the old one finishes the
// new pair; a kept old pattern file whose new one was not made final goes back under its name;
// the publish's other files go. Waits for no one: a publish in progress settles itself.
void settle_interrupted_publish(const std::string &working_path);

// Publishes the pair for `working_path`: true, or false with the reason in `reason` (an error
// line). `warnings` gets the conditions that did not stop the publish (warning lines), if any.
bool publish_pair(const std::string &working_path, std::span<const uint8_t> control,
                  std::span<const uint8_t> pattern, bool flush_to_disk, DiagLine &reason,
                  std::vector<DiagLine> &warnings);

// Publishes the control and pattern images of the conversion; prints the error line on failure.
// kWarningsFail when the conversion printed warnings and they fail it, kPublishFailed when the
// pair cannot be replaced.
StageStatus publish_outputs(Conversion &c);

}  // namespace tarvo
