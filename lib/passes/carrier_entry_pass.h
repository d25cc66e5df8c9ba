// The carrier entry and empty-row pass over the control file.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"

namespace tarvo {

// Works on a whole control file image: brings the carrier in/out codes of systems 1 and 2 into
// line with the carriers in work (not in no-board mode), drops empty rows in pairs, marks the
// pattern lines that the kept rows read in the UsedLineTable and stamps the kept rows. `out`
// becomes the new file: a zero header and the kept rows. Returns false, leaving `out` alone,
// when the image holds fewer than a header and two rows.
bool carrier_entry_image(Conversion &c, const Bytes &file, Bytes &out);

// The same, over the image as read, which becomes the image to write.
bool carrier_entry_in_place(Conversion &c, Bytes &file);

// Reads the control file, runs the pass over it and recreates the file.
// Returns nonzero on success, 0 on failure (the file is then left as it was). Prints a line only
// for a file with fewer than two rows.
int carrier_entry_pass(Conversion &c);

}  // namespace tarvo
