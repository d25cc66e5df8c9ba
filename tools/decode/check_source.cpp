#include "decode/check_source.h"

#include <algorithm>

#include "decode/trace.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace kolvar::inspect {

namespace {

using tarvo::RowMaker;
using tarvo::RowOrigin;

// The options that made this pair from the source, tried in the order a technician most
// likely chose them, with the conversion's trace; not ok when none gives the pair.
TraceReport trace_that_gives(const tarvo::Bytes &con, const tarvo::Bytes &dat,
                             const tarvo::Bytes &source, int systems, const std::string &name,
                             tarvo::ConvertOptions *found) {
    TraceReport failed;
    for (int elastic : {1, 0})
        for (int no_board : {0, 1})
            for (int keep : {0, 1}) {
                tarvo::ConvertOptions o{elastic, systems, no_board, keep};
                TraceReport t = trace_conversion(source, o, name);
                if (t.ok && t.control == con && t.pattern == dat) {
                    *found = o;
                    return t;
                }
                if (!t.ok && failed.error.empty())
                    failed = std::move(t);
            }
    failed.ok = false;
    return failed;
}

// The source's own pattern lines, counted from the first: the height of the pattern file the
// control file stage writes, before the cast-on adds its lines.
int source_pattern_height(const TraceReport &, const tarvo::Bytes &source) {
    tarvo::Conversion c;
    c.echo = false;
    tarvo::ConvertOptions o;
    o.no_board = 1;  // the no-board cast-on adds no pattern lines
    if (!tarvo::succeeded(tarvo::convert_in_memory(c, source, o)) ||
        c.pattern_image.size() < tarvo::kPatternHeaderSize)
        return 0;
    return static_cast<int16_t>(tarvo::pattern_height(c.pattern_image.data()));
}

std::vector<int> numbers_of(const std::vector<tarvo::DroppedRow> &rows, tarvo::DropReason why) {
    std::vector<int> out;
    for (const tarvo::DroppedRow &d : rows)
        if (d.reason == why && d.origin.maker == RowMaker::kSourceRow)
            out.push_back(d.origin.source_row);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

std::string short_origin(const RowOrigin &o) {
    switch (o.maker) {
        case RowMaker::kSourceRow:
            return "source row " + std::to_string(o.source_row) + ", byte 0x" +
                   hex(o.source_byte, 1);
        case RowMaker::kModuleRow:
            return "module " + std::to_string(o.module) + " row " + std::to_string(o.module_row) +
                   " called by source row " + std::to_string(o.source_row) + ", byte 0x" +
                   hex(o.source_byte, 1);
        case RowMaker::kBringIn:
        case RowMaker::kClosing:
        case RowMaker::kKeep:
            return "made by the cast-on";
        case RowMaker::kSingleBlank:
            return "a blank record of the single-system layout";
    }
    return "?";
}

void add_source(CheckReport &r, const tarvo::Bytes &con, const tarvo::Bytes &dat,
                const tarvo::Bytes &source, const std::string &source_name) {
    r.source_name = source_name;
    tarvo::ConvertOptions options;
    const int systems = r.layout == Layout::kSingleSystem ? 1 : 2;
    const TraceReport t = trace_that_gives(con, dat, source, systems, source_name, &options);
    if (!t.ok) {
        r.findings.push_back({0,
                              t.error.empty()
                                  ? "the pair is not what " + source_name +
                                        " converts to with any options: the source was changed "
                                        "after the conversion, or the pair is of another source"
                                  : source_name + " does not convert: " + t.error,
                              FindingKind::kAgainstSource,
                              {}});
        return;
    }
    for (const RowOrigin &o : t.origins.rows)
        r.origins.push_back(short_origin(o));
    r.source_lines.push_back("source: " + source_name + ", converted with options: " + t.options);

    // The rows the cast-on replaced, and the source's pattern lines no row knits.
    const std::vector<int> replaced =
        numbers_of(t.origins.dropped, tarvo::DropReason::kReplacedByCastOn);
    if (!replaced.empty())
        r.source_lines.push_back("source rows replaced by the cast-on: " + ranges(replaced));
    for (auto [why, words] :
         {std::pair{tarvo::DropReason::kSkipped, "source rows skipped: "},
          std::pair{tarvo::DropReason::kMerged, "source rows merged into the next row: "},
          std::pair{tarvo::DropReason::kEmpty, "source rows dropped as empty: "}}) {
        const std::vector<int> rows = numbers_of(t.origins.dropped, why);
        if (!rows.empty())
            r.source_lines.push_back(words + ranges(rows));
    }
    const int height = source_pattern_height(t, source);
    std::vector<int> unread;
    for (int line : r.unused_lines)
        if (line <= height)
            unread.push_back(line);
    r.source_lines.push_back("source pattern lines no " + std::string(r.unit()) +
                             " knits: " + ranges(unread));

    // What the conversion warned of in the source is a fault of the pair: a pattern block cut
    // short, a last row cut off, knitting the cast-on replaced.
    for (size_t at = 0; at < t.log.size();) {
        size_t end = t.log.find('\n', at);
        if (end == std::string::npos)
            end = t.log.size();
        const std::string line = t.log.substr(at, end - at);
        if (line.starts_with(tarvo::kWarningPrefix))
            r.findings.push_back({0,
                                  source_name + ": " + line.substr(tarvo::kWarningPrefix.size()),
                                  FindingKind::kAgainstSource,
                                  {}});
        at = end + 1;
    }
}

}  // namespace kolvar::inspect
