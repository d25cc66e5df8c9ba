// The trace of a conversion: the conversion run in memory over a source (nothing written, the
// source untouched) with the row origins recorded, and for each row or record of the control
// file it would publish, where it came from; then the source rows that reach no row and why.
#pragma once

#include <string>

#include "base/bytes.h"
#include "base/row_origins.h"
#include "chain/driver.h"
#include "decode/node.h"

namespace kolvar::inspect {

struct TraceReport {
    bool ok = false;
    std::string error;    // the conversion's reason, when it failed
    std::string name;     // the source as named
    std::string options;  // the options as kolvar-convert takes them, or "none"
    bool single_system = false;
    tarvo::RowOrigins origins;
    tarvo::Bytes control, pattern;  // the images the conversion would publish
    std::string log;                // every line the conversion printed
    const char *unit() const { return single_system ? "record" : "row"; }
};

TraceReport trace_conversion(const tarvo::Bytes &source, const tarvo::ConvertOptions &options,
                             const std::string &name);

// The origin in words: "source row 9 (byte 0x1c4)", "made by the cast-on: bring-in row", ...
std::string origin_text(const tarvo::RowOrigin &o);
// Why a dropped row reaches no control row: "skipped", "merged into the next row", ...
const char *drop_reason_text(tarvo::DropReason why);

std::string trace_text(const TraceReport &r);
Node trace_node(const TraceReport &r);

}  // namespace kolvar::inspect
