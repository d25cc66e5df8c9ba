// The knitting chart: the rows of a control file in knitting order, each showing the needles
// that each system selects on each bed in their pattern colours, with row numbers, carrier
// chips, loop brackets, shaded cast-on rows and a legend.
#pragma once

#include "base/bytes.h"
#include "decode/check.h"
#include "decode/png_render.h"

namespace kolvar::inspect {

struct ChartOptions {
    // Image pixels per needle, and per system within a row: at 8 a chip holds its carrier's
    // number and a shipped example's chart reads at a glance.
    int scale = 8;
    bool bottom_up = true;  // row 1 at the bottom, as fabric is read
    bool legend = true;
};

// The colour of carrier n's chip (1 to 8): one stone grey that no pattern colour is; chips are
// told apart by their column and the number in them.
Rgb carrier_colour(int n);

// `report` is the pair check of the same two files: it gives the layout, the cast-on rows and
// the loops.
Image draw_chart(const tarvo::Bytes &con, const tarvo::Bytes &dat, const CheckReport &report,
                 const ChartOptions &options);

}  // namespace kolvar::inspect
