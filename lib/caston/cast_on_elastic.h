// The elastic pass: rebuilds the start of both files when the elastic method is left to the
// machine. In replace mode the translated cast-on rows give way to carrier bring-in rows and
// closing rows over seven new pattern lines; in keep mode a few short cast-on rows knit one new
// line, the elastic line. The rows kept after the new start have their selections limited to
// the colours their lines hold, and their loops become entries of the loop link table.
#pragma once

#include <cstddef>

#include "base/bytes.h"
#include "base/conversion.h"

namespace tarvo {

// What the elastic pass makes of the two images, with the row indices it settled on (rows
// counted from 0 as read; -1 when unset).
struct ElasticImages {
    Bytes pattern;
    Bytes control;
    int first_knit_row = -1;
    int cast_on_end = -1;
    size_t keep_from = 0;
};

enum class ElasticStatus {
    kOk,
    kEmpty,    // width or height 0: nothing to cast on
    kDamaged,  // header cut short, negative width or height, or pixel rows missing
    kTooHigh,  // the grown pattern would have more than 32767 lines
};

// Runs the elastic pass over the pattern and control file images as stage one wrote them. On
// success fills `out` and leaves the used-line and loop link tables in c.caston; otherwise
// changes nothing.
ElasticStatus elastic_pass(Conversion &c, const Bytes &pattern, const Bytes &control,
                           ElasticImages &out);

// The same without a copy of the control image: on success the image becomes out.control (the
// new start spliced in before the kept rows, which do not move to a new image) and `control`
// is left empty; on failure it is unchanged.
ElasticStatus elastic_pass_in_place(Conversion &c, const Bytes &pattern, Bytes &control,
                                    ElasticImages &out);

// Returns nonzero on success, 0 on failure. Prints a line only for a damaged pattern file or
// one that cannot take the new lines; an empty pattern fails without one.
int cast_on_elastic(Conversion &c);

}  // namespace tarvo
