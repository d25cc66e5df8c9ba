// The result boxes: what the operator is told after one conversion and after a batch of them.
// Toolkit-free; a dialog shows a Report in its own message box.
#pragma once

#include <string>
#include <vector>

#include "diagnostics.h"

namespace kolvar::core {

// The icon of a result box.
enum class ReportKind { Information, Warning, Error };

struct Report {
    ReportKind kind = ReportKind::Information;
    std::string caption;
    std::string text;     // the main text; its first line is the success or the failure text
    std::string details;  // shown on request below the text; empty for none
};

// One conversion as it came out: the source path as converted, the converter's result and
// what it printed.
struct Outcome {
    std::string path;
    bool converted = false;
    Diagnostics diagnostics;
};

Outcome make_outcome(std::string path, int result, std::string_view printed);

// The box after converting one file. Converted: the success text and the two output file
// names, and, when there were warnings, their number and each of them translated, with a
// warning icon. Failed: the failure text and the reason. Everything printed is under details
// whenever there is something to explain.
Report single_report(const Outcome &outcome);

// At most this many files are named one by one in a batch summary's main text; the details
// name them all.
inline constexpr size_t kBatchLinesShown = 20;

// The box after a batch: how many files converted, how many of them with warnings and how many
// failed, then one line per file with its result and, for a failure, its reason. The details
// hold every file's diagnostics under its name. Information icon when all converted cleanly,
// error icon when none converted, warning icon otherwise.
Report batch_report(const std::vector<Outcome> &outcomes);

}  // namespace kolvar::core
