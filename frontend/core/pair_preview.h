// The preview of a pair just written: the knitting chart of its control and pattern files, drawn
// by the same code as kolvar-inspect --chart, and the pair check's verdict, in the dialog's
// language. Toolkit-free; a dialog shows the chart's pixels and the texts in its own window.
#pragma once

#include <string>
#include <vector>

#include "decode/chart.h"
#include "decode/check.h"
#include "result_report.h"

namespace kolvar::core {

struct PairPreview {
    std::string control_path, pattern_path;  // the two files beside the source
    std::string read_error;                  // why a file could not be read; empty when both were
    inspect::CheckReport report;             // the pair check, when both were read
    inspect::Image chart;                    // without its legend: the dialog words that
    std::vector<inspect::ChartLegendItem> legend;
    // Read, checked and found consistent.
    bool consistent() const { return read_error.empty() && report.ok && report.findings.empty(); }
    // Read, checked and found inconsistent. (A pair that cannot be read is neither: its
    // preview says why.)
    bool inconsistent() const {
        return read_error.empty() && report.ok && !report.findings.empty();
    }
};

// Reads the pair a conversion of `source` (UTF-8) wrote beside it, checks it and draws its
// chart, `scale` image pixels per needle (less for a long program, so that the chart stays
// within kMaxChartHeight pixels where it can), row 1 at the bottom. With `scale` 0 the pair is
// only checked (a batch's list marks each file by its check).
inline constexpr int kMaxChartHeight = 20000;
PairPreview preview_pair(const std::string &source, int scale = 4);

// One finding in the dialog's language, without its row.
std::string finding_text(const inspect::Finding &finding);

// The verdict shown beside the chart: a heading naming the two files, then the consistent text,
// or how many findings there are and each with its row; or why the pair could not be checked.
std::string verdict_text(const PairPreview &preview);

// The result box of a conversion whose pair the check finds inconsistent gets the warning icon
// and a line saying so; any other leaves it as it was.
void add_pair_check(Report &report, const PairPreview &preview);

// A word of the chart's legend in the dialog's language.
std::string legend_text(inspect::LegendWord word);

}  // namespace kolvar::core
