/*
 * Compares two files of the same kind and writes the differences both as text and as a node for
 * JSON. Both images are recognised first, and their contents are compared only when the layouts
 * agree. Control rows are compared as raw bytes, and only differing rows are decoded to name what
 * changed; patterns are compared pixel by pixel. Rows and lines are paired by position, so one
 * inserted row makes the following rows compare against shifted partners. The running count in the
 * result decides between a total and "equal" at the end of the text.
 */
#include "decode/diff.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "decode/control_decode.h"
#include "decode/control_view.h"
#include "decode/pattern_decode.h"
#include "decode/single_decode.h"
#include "records/control_record.h"
#include "records/pass_record.h"

namespace kolvar::inspect {

using tarvo::Bytes;

namespace {

// The "path: value" leaves of a field tree, in order.
std::vector<std::pair<std::string, std::string>> leaves(const Node &n) {
    // Works on the printed form of the tree, so the paths are those of to_lines. Each line is cut
    // at its first ": ", which leaves a later one inside the value; a line without it becomes a
    // path with an empty value.
    std::vector<std::pair<std::string, std::string>> v;
    std::istringstream in(to_lines(n));
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        v.emplace_back(line.substr(0, colon),
                       colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return v;
}

// Adds an "s" for every count but one: "0 rows", "1 row", "2 rows".
std::string plural(size_t n, const std::string &word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Both files must share the layout, because one record size and one set of labels serve both
// sides.
void diff_control(const Bytes &a, const Bytes &b, Layout layout, const std::string &an,
                  const std::string &bn, DiffResult &r) {
    ControlView sa{a, layout}, sb{b, layout};
    const char *unit = layout == Layout::kTwoSystem ? "row" : "record";
    size_t na = sa.count(), nb = sb.count(), common = std::min(na, nb);
    r.text = an + " -> " + bn + ": control files, " + layout_name(layout) + " layout, " +
             plural(na, unit) + (na == nb ? "" : " -> " + plural(nb, unit)) + "\n";
    Node &rows = r.node.add("rows", Node::array());
    size_t fields = 0;
    for (size_t i = 0; i < common; ++i) {
        // The raw bytes decide whether a row differs, so a change that no decoded field shows is
        // still counted.
        if (std::equal(sa.raw(i), sa.raw(i) + sa.size(), sb.raw(i)))
            continue;
        ++r.differences;
        Node entry;
        entry.add(unit, static_cast<long long>(i + 1));
        Node &changes = entry.add("fields", Node::array());
        r.text += std::string(unit) + " " + std::to_string(i + 1) + ":\n";
        std::string la = sa.line(i), lb = sb.line(i);
        // The table line omits some values, so two differing rows can have the same line. It is
        // then left out, and the details below carry the change.
        if (la != lb)
            r.text += "- " + la + "\n+ " + lb + "\n";
        // The text names the fields as the table does; the JSON keeps its own field names.
        auto ta = sa.fields(i), tb = sb.fields(i);
        bool told = false;
        // Fields are paired by index, which relies on both lists having the same labels in the
        // same order; only the label of the first file is printed.
        for (size_t k = 0; k < ta.size() && k < tb.size(); ++k) {
            if (ta[k].value == tb[k].value)
                continue;
            told = true;
            ++fields;
            r.text += "  " + ta[k].label + ta[k].value + " -> " + tb[k].value + "\n";
        }
        auto fa = leaves(sa.node(i)), fb = leaves(sb.node(i));
        // Tracks the JSON side separately from the text, as the tree and the table fields do not
        // cover exactly the same values. One of them may show a change that the other does not.
        bool named = false;
        for (size_t k = 0; k < fa.size() && k < fb.size(); ++k) {
            if (fa[k] == fb[k])
                continue;
            named = true;
            Node c;
            c.add("field", Node::string(fa[k].first));
            c.add("from", Node::string(fa[k].second));
            c.add("to", Node::string(fb[k].second));
            changes.items.push_back(std::move(c));
        }
        // Bytes that no field names, such as the always-zero ones.
        std::string offsets;
        size_t bytes = 0;
        for (size_t k = 0; k < sa.size(); ++k) {
            if (sa.raw(i)[k] == sb.raw(i)[k])
                continue;
            ++bytes;
            offsets += (offsets.empty() ? "" : ",") + std::to_string(k);
            // Single bytes enter the JSON only when no leaf of the tree differs, so a change
            // already named there is not repeated as a byte.
            if (!named) {
                Node c;
                c.add("field", Node::string("byte " + std::to_string(k)));
                c.add("from", Node::string(hex(sa.raw(i)[k], 2)));
                c.add("to", Node::string(hex(sb.raw(i)[k], 2)));
                changes.items.push_back(std::move(c));
            }
        }
        // When no table field changed, the differing bytes count as fields instead. Two such bytes
        // add 2 to the field total, and their offsets are listed from 0 within the row.
        if (!told) {
            fields += bytes;
            r.text += "  bytes outside the named fields differ: " + offsets + "\n";
        }
        rows.items.push_back(std::move(entry));
    }
    // Covers the tail of the longer file. With 3 rows against 5, rows 4 and 5 are reported as "+"
    // lines from the second file; each counts as one difference and adds no fields.
    for (size_t i = common; i < std::max(na, nb); ++i) {
        ++r.differences;
        bool in_a = i < na;
        r.text += std::string(unit) + " " + std::to_string(i + 1) + ": only in " +
                  (in_a ? an : bn) + "\n" + (in_a ? "- " + sa.line(i) : "+ " + sb.line(i)) + "\n";
        Node entry;
        entry.add(unit, static_cast<long long>(i + 1));
        entry.add("only_in", Node::string(in_a ? an : bn));
        rows.items.push_back(std::move(entry));
    }
    if (layout == Layout::kSingleSystem) {
        size_t ta = single_trailing_bytes(a), tb = single_trailing_bytes(b);
        // The sizes are compared first, then the content of both tails. Whatever differs there
        // counts as a single difference, outside the field total.
        if (ta != tb || !std::equal(a.end() - static_cast<long>(ta), a.end(),
                                    b.end() - static_cast<long>(tb), b.end())) {
            ++r.differences;
            r.text += "bytes of an earlier file after the records: " + std::to_string(ta) + " -> " +
                      std::to_string(tb) + (ta == tb ? ", content differs" : "") + "\n";
            r.node.add("trailing_bytes_differ", 1);
        }
    }
    r.text += r.differences
                  ? plural(r.differences, "difference") + " (" + plural(fields, "field") + ")\n"
                  : "equal\n";
}

// Counts one difference per differing line, however many pixels changed in it, and one for each
// line that only the taller pattern has.
void diff_pattern(const Pattern &a, const Pattern &b, const std::string &an, const std::string &bn,
                  DiffResult &r) {
    r.text = an + " -> " + bn + ": pattern files, " + layout_name(a.layout) + " layout, width " +
             std::to_string(a.width) +
             (a.width == b.width ? "" : " -> " + std::to_string(b.width)) + ", height " +
             std::to_string(a.height) +
             (a.height == b.height ? "" : " -> " + std::to_string(b.height)) + "\n";
    Node &lines = r.node.add("lines", Node::array());
    // With unequal widths the columns have no common range, so this counts once and the pixels are
    // skipped. The heights are still compared below.
    if (a.width != b.width) {
        ++r.differences;
        r.text += "widths differ, so lines are not compared pixel by pixel\n";
    } else {
        int common = std::min(a.height, b.height);
        for (int l = 0; l < common; ++l) {
            std::vector<int> at;
            for (int c = 0; c < a.width; ++c)
                if (a.at(l, c) != b.at(l, c))
                    at.push_back(c);
            if (at.empty())
                continue;
            ++r.differences;
            std::string s =
                "line " + std::to_string(l + 1) + ": " + plural(at.size(), "pixel") + " differ:";
            // The text shows at most eight pixels as "column=old->new", with columns from 0
            // although lines count from 1. The JSON entry receives every differing column, but not
            // the values.
            for (size_t k = 0; k < at.size() && k < 8; ++k)
                s += " " + std::to_string(at[k]) + "=" + std::to_string(a.at(l, at[k])) + "->" +
                     std::to_string(b.at(l, at[k]));
            if (at.size() > 8)
                s += " ...";
            r.text += s + "\n";
            Node e;
            e.add("line", l + 1);
            e.add("pixels", Node::numbers(at));
            lines.items.push_back(std::move(e));
        }
    }
    int lo = std::min(a.height, b.height), hi = std::max(a.height, b.height);
    if (hi > lo) {
        r.differences += static_cast<size_t>(hi - lo);
        r.text += "lines " + std::to_string(lo + 1) + "-" + std::to_string(hi) + ": only in " +
                  (a.height > b.height ? an : bn) + "\n";
    }
    r.text += r.differences ? plural(r.differences, "difference") + "\n" : "equal\n";
}

}  // namespace

// Here ok means that both files were recognised, not that they are equal; the caller reads
// differences for that.
DiffResult diff_files(FileKind kind, const Bytes &a, const Bytes *ac, const Bytes &b,
                      const Bytes *bc, std::optional<Layout> forced, const std::string &an,
                      const std::string &bn) {
    DiffResult r;
    Recognition ra = recognise(kind, a, forced, ac), rb = recognise(kind, b, forced, bc);
    if (!ra.ok || !rb.ok) {
        // If both files fail, only the first one's name and error are reported.
        r.error = (ra.ok ? bn : an) + ": " + (ra.ok ? rb.error : ra.error);
        return r;
    }
    r.ok = true;
    r.node.add("from", Node::string(an));
    r.node.add("to", Node::string(bn));
    if (ra.layout != rb.layout) {
        // Rows of different layouts have no common fields, so the mismatch itself is the one
        // difference and the comparison ends there.
        r.differences = 1;
        r.text = an + " -> " + bn + ": layout " + layout_name(ra.layout) + " -> " +
                 layout_name(rb.layout) + ", so rows are not compared\n1 difference\n";
        r.node.add("layouts_differ", 1);
    } else if (kind == FileKind::kControl) {
        diff_control(a, b, ra.layout, an, bn, r);
    } else {
        diff_pattern(decode_pattern(a, ra.layout), decode_pattern(b, rb.layout), an, bn, r);
    }
    // Added last, since the comparison functions above are still counting until they return.
    r.node.add("differences", static_cast<long long>(r.differences));
    return r;
}

}  // namespace kolvar::inspect
