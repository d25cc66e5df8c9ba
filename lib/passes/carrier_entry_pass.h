// The carrier entry and empty-row pass over the control file.
#pragma once

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/row_origins.h"
#include "base/status.h"
#include "caston/caston_tables.h"

namespace tarvo {

// Works on a whole control file image: brings the carrier in/out codes of systems 1 and 2 into
// line with the carriers in work (not in no-board mode), drops empty rows in pairs, marks the
// pattern lines that the kept rows read in `used_lines` (when the cast-on made one: `present`)
// and stamps the kept rows. `out` becomes the new file: a zero header and the kept rows.
// Returns false, leaving `out` alone, when the image holds fewer than a header and two rows.
bool carrier_entry_image(Conversion &c, const Bytes &file, Bytes &out, UsedLineTable &used_lines);

// The same, over the image as read, which becomes the image to write.
// With `origins` the table loses the rows of the empty pairs dropped.
bool carrier_entry_in_place(Conversion &c, Bytes &file, UsedLineTable &used_lines,
                            RowOrigins *origins = nullptr);

// Runs the pass over the conversion's control image. kTooFewRows, with its line, for an image
// of fewer than two rows, which is then left as it was.
StageStatus carrier_entry_pass(Conversion &c, UsedLineTable &used_lines,
                               RowOrigins *origins = nullptr);

}  // namespace tarvo
