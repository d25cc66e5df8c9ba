/*
 * Turns conversion results into the Report that a dialog shows. make_outcome() pairs a result with
 * its parsed output, and that Outcome goes alone to single_report() or in a list to
 * batch_report(). Both put the worded account into the text and the printed lines into the
 * details. Nothing is kept between calls.
 */
#include "result_report.h"

#include <utility>

#include "conversion_request.h"
#include "texts.h"

namespace kolvar::core {

// Any result other than 0 counts as converted, a negative one too.
Outcome make_outcome(std::string path, int result, std::string_view printed) {
    return {std::move(path), result != 0, read_diagnostics(printed)};
}

Report single_report(const Outcome &outcome) {
    Report r;
    const std::string details = details_text(outcome.diagnostics);
    // A failure returns early with its details set; a success without warnings keeps the default
    // Information kind and empty details.
    if (!outcome.converted) {
        r.kind = ReportKind::Error;
        r.caption = text::kFailureCaption;
        r.text = text::kFailure;
        const std::string reason = failure_reason(outcome.diagnostics);
        if (!reason.empty()) {
            r.text += "\n" + reason;
        }
        r.details = details;
        return r;
    }
    r.caption = text::kSuccessCaption;
    const OutputNames names = output_names(outcome.path);
    r.text = std::string(text::kSuccess) + "\n" +
             text::fill(text::kOutputFiles, {names.control, names.pattern});
    const std::vector<std::string> &warnings = outcome.diagnostics.warnings;
    if (!warnings.empty()) {
        r.kind = ReportKind::Warning;
        r.text += "\n\n" + text::fill(text::kWarningCount, {std::to_string(warnings.size())});
        for (const std::string &w : warnings) {
            r.text += "\n" + text::fill(text::kListedItem, {translate(w)});
        }
        r.details = details;
    }
    return r;
}

Report batch_report(const std::vector<Outcome> &outcomes) {
    size_t converted = 0, with_warnings = 0;
    std::vector<std::string> lines;  // one block per file
    std::string details;
    for (const Outcome &o : outcomes) {
        const std::string name = file_name(o.path);
        // Warnings of a failed file are not counted, so with_warnings never exceeds converted.
        if (!o.converted) {
            lines.push_back(text::fill(text::kBatchFailed, {name, failure_reason(o.diagnostics)}));
        } else if (!o.diagnostics.warnings.empty()) {
            ++converted;
            ++with_warnings;
            std::string block = text::fill(text::kBatchConvertedWithWarnings,
                                           {name, std::to_string(o.diagnostics.warnings.size())});
            for (const std::string &w : o.diagnostics.warnings) {
                block += "\n    " + text::fill(text::kListedItem, {translate(w)});
            }
            // Warnings stay inside their file's block, so lines has one entry per outcome and the
            // limit below counts files, not text lines.
            lines.push_back(std::move(block));
        } else {
            ++converted;
            lines.push_back(text::fill(text::kBatchConverted, {name}));
        }
        if (!details.empty()) {
            details += "\n\n";
        }
        // Headed by the whole path, which tells apart files of the same name in different folders.
        details += text::fill(text::kBatchDetailsHeading, {o.path});
        const std::string printed = details_text(o.diagnostics);
        if (!printed.empty()) {
            details += "\n" + printed;
        }
    }
    const size_t failed = outcomes.size() - converted;

    Report r;
    // The order of the tests matters: an empty batch has no failures and gives Information,
    // although converted is 0 there as well.
    r.kind = failed == 0 && with_warnings == 0 ? ReportKind::Information
             : converted == 0                  ? ReportKind::Error
                                               : ReportKind::Warning;
    r.caption = text::kBatchCaption;
    r.text =
        text::fill(text::kBatchCounts, {std::to_string(outcomes.size()), std::to_string(converted),
                                        std::to_string(with_warnings), std::to_string(failed)});
    for (size_t i = 0; i < lines.size() && i < kBatchLinesShown; ++i) {
        r.text += "\n" + lines[i];
    }
    // With 25 files, 20 blocks are shown and this line stands for the other 5.
    if (lines.size() > kBatchLinesShown) {
        r.text +=
            "\n" + text::fill(text::kBatchMore, {std::to_string(lines.size() - kBatchLinesShown)});
    }
    r.details = details;
    return r;
}

}  // namespace kolvar::core
