// The pair check: a control file and its pattern file read together, summarised as a
// technician reads them (layout, rows, pattern size, cast-on, carriers, loops, unused lines),
// with every inconsistency between and within them named with its row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "decode/knit_rows.h"
#include "decode/layout.h"
#include "decode/node.h"

namespace kolvar::inspect {

// The cast-on this system writes, recognised from the first rows of a two-system file.
struct CastOn {
    std::string kind;  // "default", "elastic, press-line replaced", "elastic, press-line kept"
                       // or "none" (no cast-on rows of the converter's own: no board)
    int first = 0, last = 0;  // 1-based rows of the cast-on, 0 when there are none
    int line = 0;             // the pattern line the cast-on rows knit, when there is one
};
CastOn recognise_cast_on(const tarvo::Bytes &con, Layout layout);

// What a finding says, for a caller that words it in another language; its values are in
// Finding::args, in the order the list below gives.
enum class FindingKind {
    kLayoutMismatch,       // control layout, pattern layout ("two-system" / "single-system")
    kPartialRecord,        // control file size, bytes after the last whole row
    kNoRows,               //
    kBeyondPattern,        // system (0 in the single-system layout), bed, line, pattern height
    kLoopOutside,          // start, end, repeat, rows of the file
    kLoopEndsElsewhere,    // start, end, repeat, the row it sits in
    kLoopBackBeforeFirst,  // back, repeat
    kCarrierNotIn,         // carrier, rows ("" when only the first)
    kCarrierUsedAfterOut,  // carrier, row of the take-out, rows ("" when only the first)
    kCarrierOutAgain,      // carrier, row of the take-out, rows ("" when only the first)
    kAgainstSource,        // from the check against the source, told only by its text
};

struct Finding {
    int row = 0;  // 1-based row or record, 0 for the file as a whole
    std::string text;
    FindingKind kind = FindingKind::kNoRows;
    std::vector<std::string> args;
};

struct CarrierSpan {
    int carrier = 0;
    std::vector<int> in_rows, out_rows;
    int first_use = 0, last_use = 0;
};

struct LoopSpan {
    int row = 0;
    LoopWork loop;
};

struct CheckReport {
    bool ok = false;    // both files could be read as a control and a pattern file
    std::string error;  // one line, when not ok
    std::string name;   // "x.con + x.dat"
    Layout layout = Layout::kTwoSystem;
    size_t rows = 0;
    int width = 0, height = 0;
    CastOn cast_on;
    uint8_t system_carriers[4] = {};  // carriers each system 1 to 3 uses
    std::vector<CarrierSpan> carriers;
    std::vector<LoopSpan> loops;
    std::vector<int> unused_lines;
    std::vector<Finding> findings;
    // With the source beside the pair (decode/check_source.h): the source, each row's origin
    // (by row, from 1) and the lines only the source can give.
    std::string source_name;
    std::vector<std::string> origins;
    std::vector<std::string> source_lines;
    const char *unit() const { return layout == Layout::kTwoSystem ? "row" : "record"; }
};

CheckReport check_pair(const tarvo::Bytes &con, const tarvo::Bytes &dat,
                       std::optional<Layout> forced, const std::string &con_name,
                       const std::string &dat_name);

std::string check_text(const CheckReport &r);
// "row 24" or, with the source, "row 24 (source row 31, byte 0x4a0)".
std::string row_name(const CheckReport &r, int row);
Node check_node(const CheckReport &r);

// "1-3, 7, 9-10", or "-" for none.
std::string ranges(const std::vector<int> &sorted);

}  // namespace kolvar::inspect
