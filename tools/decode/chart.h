// The knitting chart: the rows of a control file in knitting order, each showing the needles
// that each system selects on each bed in their pattern colours, with row numbers, carrier
// chips, loop brackets, shaded cast-on rows and a legend.
#pragma once

#include "base/bytes.h"
#include "decode/check.h"
#include "decode/png_render.h"

namespace kolvar::inspect {

struct ChartOptions {
    int scale = 4;          // image pixels per needle, and per system within a row
    bool bottom_up = true;  // row 1 at the bottom, as fabric is read
    bool legend = true;
};

// Carrier n (1 to 8) as a chip colour, apart from the pattern palette's hues.
Rgb carrier_colour(int n);

// `report` is the pair check of the same two files: it gives the layout, the cast-on rows and
// the loops.
Image draw_chart(const tarvo::Bytes &con, const tarvo::Bytes &dat, const CheckReport &report,
                 const ChartOptions &options);

}  // namespace kolvar::inspect
