/*
 * Reads back the two files a conversion wrote, has them checked and drawn, and words the outcome
 * for the dialog. preview_pair gathers everything in a PairPreview and stops at the first stage
 * that fails, leaving the later fields at their defaults. verdict_text and add_pair_check then
 * work from that result alone, without reading the files again; verdict_text words each finding
 * through finding_text.
 */
#include "pair_preview.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "conversion_request.h"
#include "texts.h"

namespace kolvar::core {

namespace {

// A file the conversion wrote, whole; false with the operating system's reason.
bool read_whole(const std::string &path, tarvo::Bytes &out, std::string &error) {
    // A path built from char8_t text is taken as UTF-8 on every platform; built from a plain
    // std::string it would be read in the system's narrow encoding, which on Windows need not be
    // UTF-8.
    const std::u8string u8(path.begin(), path.end());
    std::ifstream in(std::filesystem::path(u8), std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// folder_of drops the trailing separator except for the root folder, so "/" must not get a second
// one. Without a folder the bare name is returned, which is opened relative to the current
// directory.
std::string in_folder(const std::string &folder, const std::string &name) {
    if (folder.empty()) {
        return name;
    }
    return folder + (folder.ends_with('/') || folder.ends_with('\\') ? "" : "/") + name;
}

// Any name other than "two-system" gets the single-system wording.
std::string layout_text(const std::string &name) {
    return std::string(name == "two-system" ? text::kTwoSystemLayout : text::kSingleSystemLayout);
}

}  // namespace

PairPreview preview_pair(const std::string &source, int scale) {
    PairPreview p;
    const OutputNames names = output_names(source);
    const std::string folder = folder_of(source);
    p.control_path = in_folder(folder, names.control);
    p.pattern_path = in_folder(folder, names.pattern);
    tarvo::Bytes con, dat;
    // The pattern file is not opened when the control file fails, so read_error names the first
    // file that could not be read.
    if (!read_whole(p.control_path, con, p.read_error) ||
        !read_whole(p.pattern_path, dat, p.read_error)) {
        return p;
    }
    p.report = inspect::check_pair(con, dat, std::nullopt, names.control, names.pattern);
    // A scale of 0 ends here with the report filled and the chart empty. Past this point scale is
    // at least 1, which std::clamp below needs, since its upper bound must not be less than its
    // lower.
    if (!p.report.ok || scale <= 0) {
        return p;
    }
    inspect::ChartOptions o;
    // Each row is a band of one strip per system and a separator line.
    const size_t per_row = kMaxChartHeight / std::max<size_t>(p.report.rows, 1);
    // Room is kept for three strips and one separator pixel per row. 2000 rows leave 10 pixels
    // each, so (10 - 1) / 3 gives scale 3; 500 rows leave 40, which gives 13, cut to the requested
    // scale. Very long programs still get 1 and may exceed the height limit. The cap of 1000 keeps
    // the value well within int for short programs.
    o.scale = std::clamp(static_cast<int>((std::min<size_t>(per_row, 1000) - 1) / 3), 1, scale);
    o.bottom_up = true;
    o.legend = false;
    p.chart = inspect::draw_chart(con, dat, p.report, o);
    p.legend = inspect::chart_legend(con, dat, p.report, o);
    return p;
}

// Cases that index the arguments directly check their count first; with another count they leave
// the switch and return the finding's own text, as an unknown kind does.
std::string finding_text(const inspect::Finding &f) {
    using inspect::FindingKind;
    const std::vector<std::string> &a = f.args;
    // Gives the rows part of a carrier finding from the argument at the given position, or nothing
    // when that argument is absent or empty, so the sentence then simply ends earlier.
    auto rows = [&](size_t at) {
        return at < a.size() && !a[at].empty() ? text::fill(text::kFindingRows, {a[at]})
                                               : std::string();
    };
    switch (f.kind) {
        case FindingKind::kLayoutMismatch:
            if (a.size() == 2) {
                return text::fill(text::kFindingLayoutMismatch,
                                  {layout_text(a[0]), layout_text(a[1])});
            }
            break;
        case FindingKind::kPartialRecord:
            return text::fill(text::kFindingPartialRecord, a);
        case FindingKind::kNoRows:
            return text::kFindingNoRows.str();
        case FindingKind::kBeyondPattern:
            if (a.size() == 4) {
                // A first argument of "0" selects the bed wording, which takes only the other
                // three arguments; otherwise all four are filled in.
                return a[0] == "0" ? text::fill(text::kFindingBedBeyondPattern, {a[1], a[2], a[3]})
                                   : text::fill(text::kFindingBeyondPattern, a);
            }
            break;
        case FindingKind::kLoopOutside:
            return text::fill(text::kFindingLoopOutside, a);
        case FindingKind::kLoopEndsElsewhere:
            return text::fill(text::kFindingLoopEndsElsewhere, a);
        case FindingKind::kLoopBackBeforeFirst:
            return text::fill(text::kFindingLoopBackBeforeFirst, a);
        case FindingKind::kCarrierNotIn:
            return text::fill(text::kFindingCarrierNotIn, a) + rows(1);
        case FindingKind::kCarrierUsedAfterOut:
            return text::fill(text::kFindingCarrierUsedAfterOut, a) + rows(2);
        case FindingKind::kCarrierOutAgain:
            return text::fill(text::kFindingCarrierOutAgain, a) + rows(2);
        case FindingKind::kAgainstSource:
            break;  // the dialog's preview checks the pair alone
    }
    return f.text;
}

std::string verdict_text(const PairPreview &p) {
    std::string s =
        text::fill(text::kCheckHeading, {file_name(p.control_path), file_name(p.pattern_path)}) +
        "\n";
    // When reading failed the check never ran, so read_error takes precedence over the report's
    // own error.
    if (!p.read_error.empty() || !p.report.ok) {
        return s + text::fill(text::kPairUnreadable,
                              {p.read_error.empty() ? p.report.error : p.read_error});
    }
    if (p.report.findings.empty()) {
        return s + text::kConsistent.str();
    }
    s += text::fill(text::kInconsistent, {std::to_string(p.report.findings.size())});
    for (const inspect::Finding &f : p.report.findings) {
        // A finding with row 0 or below belongs to no single row and is worded for the file as a
        // whole.
        s += "\n" + text::fill(text::kListedItem,
                               {f.row > 0 ? text::fill(text::kFindingAtRow,
                                                       {std::to_string(f.row), finding_text(f)})
                                          : text::fill(text::kFindingOfFile, {finding_text(f)})});
    }
    return s;
}

void add_pair_check(Report &report, const PairPreview &preview) {
    if (!preview.inconsistent()) {
        return;
    }
    // Only an Information box is raised to Warning; any other kind stays as it is, though the note
    // below is added either way.
    if (report.kind == ReportKind::Information) {
        report.kind = ReportKind::Warning;
    }
    report.text += "\n\n";
    report.text +=
        text::fill(text::kPairInconsistentNote, {std::to_string(preview.report.findings.size())});
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// newly added word. The return after it covers values outside the enumeration, which give an empty
// text.
std::string legend_text(inspect::LegendWord word) {
    using inspect::LegendWord;
    switch (word) {
        case LegendWord::kNone:
            return {};
        case LegendWord::kRowOneAtBottom:
            return text::kLegendRowOneAtBottom.str();
        case LegendWord::kRowOneAtTop:
            return text::kLegendRowOneAtTop.str();
        case LegendWord::kEachRowOneSystem:
            return text::kLegendEachRowOneSystem.str();
        case LegendWord::kEachRowS1Lowest:
            return text::kLegendEachRowS1Lowest.str();
        case LegendWord::kEachRowS1OnTop:
            return text::kLegendEachRowS1OnTop.str();
        case LegendWord::kRecordOneAtBottom:
            return text::kLegendRecordOneAtBottom.str();
        case LegendWord::kRecordOneAtTop:
            return text::kLegendRecordOneAtTop.str();
        case LegendWord::kEachRecordOneSystem:
            return text::kLegendEachRecordOneSystem.str();
        case LegendWord::kEachRecordS1Lowest:
            return text::kLegendEachRecordS1Lowest.str();
        case LegendWord::kEachRecordS1OnTop:
            return text::kLegendEachRecordS1OnTop.str();
        case LegendWord::kAndS3:
            return text::kLegendAndS3.str();
        case LegendWord::kColours:
            return text::kLegendColours.str();
        case LegendWord::kSelectionA:
            return text::kLegendSelectionA.str();
        case LegendWord::kSelectionB:
            return text::kLegendSelectionB.str();
        case LegendWord::kNotSelected:
            return text::kLegendNotSelected.str();
        case LegendWord::kCastOnRows:
            return text::kLegendCastOnRows.str();
        case LegendWord::kCarriers:
            return text::kLegendCarriers.str();
        case LegendWord::kKnits:
            return text::kLegendKnits.str();
        case LegendWord::kBroughtIn:
            return text::kLegendBroughtIn.str();
        case LegendWord::kTakenOut:
            return text::kLegendTakenOut.str();
        case LegendWord::kLoopTimes:
            return text::kLegendLoopTimes.str();
    }
    return {};
}

}  // namespace kolvar::core
