/*
 * Runs a conversion in memory and tells, for each row it yields, which source row or which step
 * made it. trace_conversion fills a TraceReport with the images, the log and the row origins, or
 * with a one-line reason when the conversion fails. trace_text and trace_node turn that same
 * report into words or into a tree for JSON, and both put the dropped rows in source order first.
 * trace_text has no branch for a failed report, so its caller looks at ok beforehand; trace_node
 * writes the error into the tree instead.
 */
#include "decode/trace.h"

#include <algorithm>

#include "catalogue/catalogue.h"

namespace kolvar::inspect {

namespace {

using tarvo::DropReason;
using tarvo::RowMaker;
using tarvo::RowOrigin;

// The words come in the fixed order of the add calls, whatever order the user typed them in:
// systems 1 with no_board 1 gives "--single-system --no-board".
std::string options_text(const tarvo::ConvertOptions &o) {
    std::string s;
    auto add = [&](bool on, const char *word) {
        if (on)
            s += (s.empty() ? "" : " ") + std::string(word);
    };
    add(o.elastic_to_machine == 0, "--no-elastic-to-machine");
    add(o.systems == 1, "--single-system");
    add(o.no_board != 0, "--no-board");
    add(o.keep_press_line != 0, "--keep-press-line");
    return s.empty() ? "none" : s;
}

// The conversion's reason for a failure: its error line, else its last line.
std::string failure_reason(const std::string &log) {
    std::string last;
    // An error line ends the search at once; otherwise last keeps the latest line that is not
    // empty. A log without a final newline still ends the loop: for "a", an empty line and "b",
    // four characters in all, the last pass sets end to 4 and at to 5.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(at, end - at);
        if (line.starts_with(tarvo::kErrorPrefix))
            return line.substr(tarvo::kErrorPrefix.size());
        if (!line.empty())
            last = line;
        at = end + 1;
    }
    return last.empty() ? "the conversion failed" : last;
}

const char *maker_word(RowMaker m) {
    switch (m) {
        case RowMaker::kSourceRow:
            return "source row";
        case RowMaker::kModuleRow:
            return "module row";
        case RowMaker::kBringIn:
            return "bring-in";
        case RowMaker::kClosing:
            return "closing";
        case RowMaker::kKeep:
            return "keep";
        case RowMaker::kSingleBlank:
            return "blank";
    }
    // Reached only by a value that none of the cases names.
    return "?";
}

bool made_by_cast_on(RowMaker m) {
    return m == RowMaker::kBringIn || m == RowMaker::kClosing || m == RowMaker::kKeep;
}

std::string source_text(const RowOrigin &o) {
    std::string s;
    // Any maker but a module row is worded as a source row here, so callers sort out the cast-on's
    // rows first. For a module row, source_row is the row that called it: "module 2 row 3 (byte
    // 0x1c4), called by source row 9".
    if (o.maker == RowMaker::kModuleRow)
        s = "module " + std::to_string(o.module) + " row " + std::to_string(o.module_row) +
            " (byte 0x" + hex(o.source_byte, 1) + "), called by source row " +
            std::to_string(o.source_row);
    else
        s = "source row " + std::to_string(o.source_row) + " (byte 0x" + hex(o.source_byte, 1) +
            ")";
    if (o.pointed_at_stitch_line)
        s += ", its lines pointed at the cast-on's stitch line";
    return s;
}

// The rows dropped, in the order of the source: main rows by their place, module rows after
// their calling row.
std::vector<tarvo::DroppedRow> in_source_order(std::vector<tarvo::DroppedRow> rows) {
    // Module rows carry the source_row of their caller, so module_row decides between them. The
    // sort is stable so that rows equal in both keep the order they were recorded in.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        if (a.origin.source_row != b.origin.source_row)
            return a.origin.source_row < b.origin.source_row;
        return a.origin.module_row < b.origin.module_row;
    });
    return rows;
}

}  // namespace

const char *drop_reason_text(DropReason why) {
    switch (why) {
        case DropReason::kSkipped:
            return "skipped";
        case DropReason::kMerged:
            return "merged into the next row";
        case DropReason::kEmpty:
            return "empty";
        case DropReason::kReplacedByCastOn:
            return "replaced by the cast-on";
    }
    return "?";
}

std::string origin_text(const RowOrigin &o) {
    if (o.maker == RowMaker::kSingleBlank)
        return "made by the single-system layout: blank record";
    std::string s;
    // The layout step is put in front of the origin rather than replacing it: "made by the
    // single-system layout from row 5 (system 2), source row 9 (byte 0x1c4)".
    if (o.layout_row > 0)
        s = "made by the single-system layout from row " + std::to_string(o.layout_row) +
            " (system " + std::to_string(o.layout_system) + "), ";
    if (made_by_cast_on(o.maker))
        return s + "made by the cast-on: " + maker_word(o.maker) + " row";
    return s + source_text(o);
}

TraceReport trace_conversion(const tarvo::Bytes &source, const tarvo::ConvertOptions &options,
                             const std::string &name) {
    TraceReport r;
    r.name = name;
    r.options = options_text(options);
    r.single_system = options.systems == 1;
    tarvo::Conversion c;
    c.echo = false;
    c.source_path = name;
    c.working_path = name;
    const tarvo::StageStatus s = tarvo::convert_in_memory(c, source, options, &r.origins);
    r.log = c.log;
    // The log is stored before this test, so a failed report carries it too.
    if (!tarvo::succeeded(s)) {
        r.error = failure_reason(c.log);
        return r;
    }
    r.ok = true;
    // The images are moved out because c is not used again.
    r.control = std::move(c.control_image);
    r.pattern = std::move(c.pattern_image);
    return r;
}

std::string trace_text(const TraceReport &r) {
    std::string out = r.name + ", options: " + r.options + ": ";
    out += std::to_string(r.origins.rows.size()) + " " + r.unit() +
           (r.origins.rows.size() == 1 ? "" : "s") +
           (r.single_system ? " (single-system layout)\n" : " (two-system layout)\n");
    for (size_t i = 0; i < r.origins.rows.size(); ++i)
        out += std::string(r.unit()) + " " + std::to_string(i + 1) + ": " +
               origin_text(r.origins.rows[i]) + "\n";
    const auto dropped = in_source_order(r.origins.dropped);
    out += dropped.empty() ? "every source row reaches the control file\n"
                           : "source rows that reach no " + std::string(r.unit()) + ":\n";
    for (const tarvo::DroppedRow &d : dropped) {
        // source_text would call a cast-on row a source row, so those go through origin_text. For
        // the others source_text leaves out the layout prefix.
        const std::string what =
            made_by_cast_on(d.origin.maker) ? origin_text(d.origin) : source_text(d.origin);
        out += what + ": " + drop_reason_text(d.reason) + "\n";
    }
    return out;
}

Node trace_node(const TraceReport &r) {
    auto origin_node = [](const RowOrigin &o) {
        Node n;
        n.add("made_by", Node::string(o.maker == RowMaker::kSingleBlank ? "single-system layout"
                                      : made_by_cast_on(o.maker)        ? "cast-on"
                                                                        : "source"));
        n.add("kind", Node::string(maker_word(o.maker)));
        // Fields that do not apply are left out rather than written as 0, so a reader of the JSON
        // has to test for the key.
        if (o.source_row > 0) {
            n.add("source_row", o.source_row);
            n.add("byte", static_cast<long long>(o.source_byte));
        }
        if (o.maker == RowMaker::kModuleRow) {
            n.add("module", o.module);
            n.add("module_row", o.module_row);
        }
        if (o.pointed_at_stitch_line)
            n.add("pointed_at_stitch_line", 1);
        if (o.layout_row > 0) {
            n.add("layout_row", o.layout_row);
            n.add("layout_system", o.layout_system);
        }
        return n;
    };
    Node root;
    root.add("file", Node::string(r.name));
    root.add("options", Node::string(r.options));
    // A failed conversion gives file, options and error only, with no layout or row lists.
    if (!r.ok) {
        root.add("error", Node::string(r.error));
        return root;
    }
    root.add("layout", Node::string(r.single_system ? "single-system" : "two-system"));
    Node rows = Node::array();
    for (size_t i = 0; i < r.origins.rows.size(); ++i) {
        Node n = origin_node(r.origins.rows[i]);
        // The number goes to the front so that each object opens with its "row" or "record" key,
        // counted from 1 as in trace_text.
        n.fields.insert(n.fields.begin(), {r.unit(), Node::integer(static_cast<long long>(i + 1))});
        rows.items.push_back(std::move(n));
    }
    root.add("rows", std::move(rows));
    Node dropped = Node::array();
    for (const tarvo::DroppedRow &d : in_source_order(r.origins.dropped)) {
        Node n = origin_node(d.origin);
        n.add("reason", Node::string(drop_reason_text(d.reason)));
        dropped.items.push_back(std::move(n));
    }
    root.add("not_knitted", std::move(dropped));
    return root;
}

}  // namespace kolvar::inspect
