// The elastic pass: rebuilds the start of both files when the elastic method is left to the
// machine. In replace mode the translated cast-on rows give way to carrier bring-in rows and
// closing rows over seven new pattern lines; in keep mode a few short cast-on rows knit one new
// line, the elastic line. The rows kept after the new start have their selections limited to
// the colours their lines hold, and their loops become entries of the loop link table.
#pragma once

#include <cstddef>
#include <vector>

#include "base/bytes.h"
#include "base/conversion.h"
#include "base/row_origins.h"
#include "base/status.h"
#include "caston/caston_tables.h"
#include "control/control_state.h"

namespace tarvo {

// What the elastic pass makes of the two images, with the row indices it settled on (rows
// counted from 0 as read; -1 when unset).
struct ElasticImages {
    Bytes pattern;
    Bytes control;
    int first_knit_row = -1;
    int cast_on_end = -1;
    size_t keep_from = 0;
    // The rows of the new start, by kind, and the rows it replaced (the first rows as read).
    size_t bring_in_rows = 0;
    size_t closing_rows = 0;
    size_t keep_rows = 0;
    size_t replaced_rows = 0;
    // The pattern lines (from 1) that only the replaced rows knit, in order.
    std::vector<uint16_t> lost_lines;
    // The used-line table of the new pattern and the loop link table of the kept rows.
    CastOnTables tables;
};

// Runs the elastic pass over the pattern and control file images as stage one wrote them, with
// the carrier summaries of the translated rows for the bring-in rows. On success fills `out`;
// otherwise changes nothing. kEmpty for a width or height of 0 (nothing to cast on); kDamaged
// for a header cut short, a negative width or height, or pixel rows missing; kPatternTooLarge
// when the grown pattern would have more than 32767 lines.
StageStatus elastic_pass(Conversion &c, const CarrierSummary &carriers, const Bytes &pattern,
                         const Bytes &control, ElasticImages &out);

// The same without a copy of the control image: on success the image becomes out.control (the
// new start spliced in before the kept rows, which do not move to a new image) and `control`
// is left empty; on failure it is unchanged.
StageStatus elastic_pass_in_place(Conversion &c, const CarrierSummary &carriers,
                                  const Bytes &pattern, Bytes &control, ElasticImages &out);

// The pass over the conversion's images; on success `handed_on` gets the used-line and loop
// link tables for the refinement passes. Prints a line for an empty or damaged pattern file or
// one that cannot take the new lines, and a warning when the replaced rows knit pattern lines
// that no kept row knits. With `origins` the table follows the new start.
StageStatus cast_on_elastic(Conversion &c, const CarrierSummary &carriers, CastOnTables &handed_on,
                            RowOrigins *origins = nullptr);

}  // namespace tarvo
