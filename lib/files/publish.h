// Publishing a conversion's outputs: both images are written to new temporary files beside
// the outputs, flushed to the disk and then renamed over the pattern file and the control file,
// under the folder's output lock. Nothing is written under an output's name and no temporary
// is left unless every step succeeds.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/conversion.h"

namespace tarvo {

// Settles what a conversion killed while it published into this folder under the same base name
// left behind: a control file temporary whose pattern file already replaced the old one
// finishes the new pair; a kept old pattern file whose new one was not made final goes back
// under its name; every other temporary is removed. Takes the folder's output lock for it.
void settle_interrupted_publish(const std::string &working_path);

// Publishes the pair for `working_path`: true, or false with the reason in `reason` (an error
// line). `warning` gets a condition that did not stop the publish (a warning line), or stays
// empty.
bool publish_pair(const std::string &working_path, std::span<const uint8_t> control,
                  std::span<const uint8_t> pattern, bool flush_to_disk, DiagLine &reason,
                  std::optional<DiagLine> &warning);

// Publishes the control and pattern images of the conversion; prints the error line on failure.
// Returns nonzero on success, 0 on failure.
int publish_outputs(Conversion &c);

}  // namespace tarvo
