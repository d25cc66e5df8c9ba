/*
 * Recognises the layout of a file image and writes its report as a table, as one row in full, or
 * as JSON. The layout comes first because row counts, row offsets and pattern decoding all depend
 * on it. Control files are then read in place through a ControlView, while pattern files are
 * decoded into a Pattern before anything is printed. Row numbers in the options count from 1 and
 * are checked against the file before any row is read.
 */
#include "decode/decode_file.h"

#include <algorithm>
#include <cctype>

#include "decode/control_decode.h"
#include "decode/control_view.h"
#include "decode/node.h"
#include "decode/single_decode.h"
#include "records/control_record.h"

namespace kolvar::inspect {

using tarvo::Bytes;

namespace {

// Returns the text after the last dot in lower case, or nothing when there is no dot in the file
// name.
std::string lower_extension(const std::string &path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "run.dat/log" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The character passes through unsigned char because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext;
}

Node head_node(const std::string &name, FileKind kind, Layout layout) {
    Node n;
    n.add("file", Node::string(name));
    n.add("kind", Node::string(kind == FileKind::kControl ? "control" : "pattern"));
    n.add("layout", Node::string(layout_name(layout)));
    return n;
}

std::string out_of_range(long want, size_t count, const char *what) {
    return "there is no " + std::string(what) + " " + std::to_string(want) + " (the file has " +
           std::to_string(count) + ")";
}

// Fills r.text and returns true, or sets r.error and returns false when the requested row does not
// exist. The caller stores the result in r.ok.
bool report_control(const Bytes &b, Layout layout, const InspectOptions &o, const std::string &name,
                    InspectResult &r) {
    ControlView v{b, layout};
    size_t n = v.count();
    // The test against 1 comes before the cast, since a negative number turned into size_t would
    // become huge. In a file without rows every request is refused.
    if (o.row && (*o.row < 1 || static_cast<size_t>(*o.row) > n)) {
        r.error = out_of_range(*o.row, n, v.unit());
        return false;
    }
    std::string summary = name + ": control file, " + layout_name(layout) + " layout, " +
                          std::to_string(n) + " " + v.unit() + (n == 1 ? "" : "s");
    if (layout == Layout::kSingleSystem) {
        size_t rest = single_trailing_bytes(b);
        if (rest)
            summary += " (" + std::to_string(rest) + " bytes of an earlier file follow)";
    }
    if (o.json) {
        Node top = head_node(name, FileKind::kControl, layout);
        // The plural name holds the total count, even when one row is asked for. That row then
        // goes under the singular name, and a full listing goes under "entries".
        top.add(std::string(v.unit()) + "s", static_cast<long long>(n));
        if (o.row) {
            top.add(v.unit(), v.node(static_cast<size_t>(*o.row - 1)));
        } else {
            Node &all = top.add("entries", Node::array());
            for (size_t i = 0; i < n; ++i)
                all.items.push_back(v.node(i));
        }
        r.text = to_json(top) + "\n";
    } else if (o.row) {
        size_t i = static_cast<size_t>(*o.row - 1);
        // The table line comes first and the full field listing of the same row follows, so the
        // short and long notations can be read side by side.
        r.text = summary + "\n" + v.line(i) + "\n" + to_lines(v.node(i));
    } else {
        r.text = summary + "\n";
        for (size_t i = 0; i < n; ++i)
            r.text += v.line(i) + "\n";
    }
    return true;
}

// Follows the same scheme as report_control, with pattern lines in place of rows. A full table
// gives only the colours of each line; the pixels are added when a single line is requested.
bool report_pattern(const Pattern &p, const InspectOptions &o, const std::string &name,
                    InspectResult &r) {
    size_t h = static_cast<size_t>(p.height);
    if (o.row && (*o.row < 1 || static_cast<size_t>(*o.row) > h)) {
        r.error = out_of_range(*o.row, h, "pattern line");
        return false;
    }
    if (o.json) {
        Node top = head_node(name, FileKind::kPattern, p.layout);
        if (o.row) {
            int line0 = static_cast<int>(*o.row - 1);
            Node l;
            l.add("line", line0 + 1);
            l.add("colours", Node::numbers(line_colours(p, line0)));
            std::vector<int> pixels;
            for (int c = 0; c < p.width; ++c)
                pixels.push_back(p.at(line0, c));
            l.add("pixels", Node::numbers(pixels));
            top.add("width", p.width);
            top.add("height", p.height);
            top.add("line", std::move(l));
        } else {
            // The pattern's fields are appended directly behind file, kind and layout, so they sit
            // at the top level and not in a nested object.
            for (auto &f : pattern_node(p).fields)
                top.fields.push_back(std::move(f));
        }
        r.text = to_json(top) + "\n";
        return true;
    }
    r.text = name + ": pattern file, " + layout_name(p.layout) + " layout, width " +
             std::to_string(p.width) + ", height " + std::to_string(p.height) + "\n";
    for (int line0 = 0; line0 < p.height; ++line0) {
        // Without a requested line nothing is skipped. With one, only that line passes, and its
        // pixel values are written below its colours.
        if (o.row && line0 != *o.row - 1)
            continue;
        r.text += "line " + std::to_string(line0 + 1) + ": colours " +
                  join(line_colours(p, line0)) + "\n";
        if (o.row) {
            r.text += "pixels:";
            for (int c = 0; c < p.width; ++c)
                r.text += " " + std::to_string(p.at(line0, c));
            r.text += "\n";
        }
    }
    return true;
}

}  // namespace

// Looks only at the extension, never at the content; "A.CON" is a control file, and any name with
// another extension or none gives no kind.
std::optional<FileKind> kind_from_name(const std::string &path) {
    std::string ext = lower_extension(path);
    if (ext == "con")
        return FileKind::kControl;
    if (ext == "dat")
        return FileKind::kPattern;
    return std::nullopt;
}

// Layout and note are filled in only after recognition succeeds. On failure the result carries the
// error alone, and its layout is still the default.
InspectResult inspect(FileKind kind, const Bytes &image, const Bytes *companion,
                      const InspectOptions &o, const std::string &name) {
    InspectResult r;
    Recognition rec = recognise(kind, image, o.layout, companion);
    if (!rec.ok) {
        r.error = rec.error;
        return r;
    }
    r.layout = rec.layout;
    r.note = rec.note;
    if (kind == FileKind::kControl)
        r.ok = report_control(image, rec.layout, o, name, r);
    else
        r.ok = report_pattern(decode_pattern(image, rec.layout), o, name, r);
    return r;
}

// Either output pointer may be null. The note is written whether or not recognition succeeds,
// while the error is touched only on failure, so the caller should test the returned optional and
// not the error string.
std::optional<Pattern> read_pattern_image(const Bytes &image, const Bytes *companion,
                                          std::optional<Layout> forced, std::string *error,
                                          std::string *note) {
    Recognition rec = recognise(FileKind::kPattern, image, forced, companion);
    if (note)
        *note = rec.note;
    if (!rec.ok) {
        if (error)
            *error = rec.error;
        return std::nullopt;
    }
    return decode_pattern(image, rec.layout);
}

}  // namespace kolvar::inspect
