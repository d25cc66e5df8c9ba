// The knitting chart: the rows of a control file in knitting order, each showing the needles
// that each system selects on each bed in their pattern colours, with row numbers, carrier
// chips, loop brackets, shaded cast-on rows and a legend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "decode/check.h"
#include "decode/legend.h"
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

// The words of the chart's legend, so that a caller can word them in its own language.
enum class LegendWord {
    kNone,  // the item is a swatch, a number or a line break
    kRowOneAtBottom,
    kRowOneAtTop,
    kEachRowOneSystem,
    kEachRowS1Lowest,
    kEachRowS1OnTop,
    // The same for the single-system layout, whose chart counts records.
    kRecordOneAtBottom,
    kRecordOneAtTop,
    kEachRecordOneSystem,
    kEachRecordS1Lowest,
    kEachRecordS1OnTop,
    kAndS3,
    kColours,
    kSelectionA,
    kSelectionB,
    kNotSelected,
    kCastOnRows,
    kCarriers,
    kKnits,
    kBroughtIn,
    kTakenOut,
    kLoopTimes,
};

// The chart's own English wording of a legend word.
std::string_view legend_english(LegendWord word);

// One item of the legend, in reading order: a swatch, a word, a number (a colour or carrier
// number, written as it is) or the end of a legend line.
struct ChartLegendItem {
    Legend::Painter swatch;  // set for a swatch
    LegendWord word = LegendWord::kNone;
    std::string number;  // set for a number
    bool line_break = false;
};

// The legend of the chart draw_chart() draws for the same files and options.
std::vector<ChartLegendItem> chart_legend(const tarvo::Bytes &con, const tarvo::Bytes &dat,
                                          const CheckReport &report, const ChartOptions &options);

// `report` is the pair check of the same two files: it gives the layout, the cast-on rows and
// the loops.
Image draw_chart(const tarvo::Bytes &con, const tarvo::Bytes &dat, const CheckReport &report,
                 const ChartOptions &options);

}  // namespace kolvar::inspect
