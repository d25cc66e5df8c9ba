// kolvar-inspect: prints a control or pattern file of either layout as a readable table, and
// draws a pattern file as a picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/command_line.h"
#include "decode/chart.h"
#include "decode/check.h"
#include "decode/check_source.h"
#include "decode/decode_file.h"
#include "decode/diff.h"
#include "decode/png_render.h"
#include "decode/source_listing.h"
#include "decode/trace.h"
#include "files/file_io.h"
#include "kolvar_version.h"

namespace {

using namespace kolvar::inspect;

// Printed whole by --help. It repeats limits and exit codes that the code below sets, such as the
// 1 to 64 of --scale and the 2 that run_diff returns for an unreadable file, so a change there
// needs a change here.
const char kUsage[] =
    "usage: kolvar-inspect [options] FILE.con|FILE.dat|FILE.000\n"
    "       kolvar-inspect --check [--json] FILE.con [FILE.dat] [FILE.000]\n"
    "       kolvar-inspect --chart OUT.png [--scale N] [--top-down] FILE.con [FILE.dat]\n"
    "       kolvar-inspect --diff [--json] A.con B.con | A.dat B.dat\n"
    "       kolvar-inspect --trace [--json] [conversion options] FILE.000\n"
    "Prints a control file (.con) or pattern file (.dat) of either layout as a table, checks\n"
    "a control file against its pattern file, draws them, or compares two files.\n"
    "\n"
    "  --row N            one control row, single-system record, pattern line or source row\n"
    "                     (from 1) in full\n"
    "  --json             machine-readable output (one JSON object with every field)\n"
    "  --layout two|single  read the files in this layout instead of recognising it\n"
    "  --check            check the pair: summary, then every inconsistency with its row;\n"
    "                     exit 1 when something is inconsistent\n"
    "  --chart OUT.png    draw the knitting chart: rows in knitting order, first row at the\n"
    "                     bottom as fabric is read\n"
    "  --top-down         the chart with the first row at the top\n"
    "  --diff             compare two files row by row, field by field; exit 1 when they differ\n"
    "  --png OUT.png      draw the pattern file as a picture instead of printing it\n"
    "  --trace            convert FILE.000 in memory (nothing is written) and print where each\n"
    "                     control row comes from, then the source rows that reach none and why;\n"
    "                     the conversion options are kolvar-convert's: --no-elastic-to-machine,\n"
    "                     --single-system, --no-board, --keep-press-line\n"
    "  --bottom-up        the pattern picture with line 1 at the bottom\n"
    "  --scale N          picture pixels per pattern pixel or needle, 1 to 64 (default 4,\n"
    "                     for the chart 8)\n"
    "  --grid             grid lines between the cells of the pattern picture\n"
    "  --line-numbers     pattern line numbers in a margin on the left of the pattern picture\n"
    "  --no-legend        leave the legend out of a picture\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Notation, the same in both layouts (a row of the single-system layout is a record):\n"
    "  row 4: s1 bed0 line 24 act 8 A:- B:15 | carriers s1 2 in, s2 4 in | settings 92=1 ...\n"
    "  s1 bed0            system 1, needle bed 0 (the single-system layout has one system and\n"
    "                     names the bed only); only systems and beds with something set appear\n"
    "  line 24            the pattern line (from 1) this system and bed read, 0 for none\n"
    "  act 8              the action code; act 8/0 when the second action byte differs\n"
    "  A:1,2 B:15         selections A and B as the colours they select: the needles whose\n"
    "                     pixel in that line has one of these values; - for none\n"
    "  carriers s1 2 in   the carriers (1 to 8) of a system, then in (brought in), out (taken\n"
    "                     out), marked (already in, marked) or plain; - for none\n"
    "  slots 2=1+3        carrier slot lists: slot 2 holds carriers 1 and 3 (slots 9 to 16 are\n"
    "                     system 2's); summary= the slot summary byte; single-system: code=,\n"
    "                     groups= of a slot row\n"
    "  settings 92=1      row settings by the byte that holds them; the format has no names\n"
    "                     for them (single-system records: the record's bytes)\n"
    "  marks 98=aa        stamps of the passes and marks, by byte, in hex\n"
    "  word 8000          the coded row word, hex (single-system: class/code)\n"
    "  main row 12        the main row number, when set\n"
    "  loop 18..32 x4     rows 18 to 32 are knitted 4 times; loop back 8 x4: the loop starts\n"
    "                     8 main rows back\n"
    "  end                the last record; COPIES DIFFER: a field held twice differs\n"
    "\n"
    "A source program (.000, or any file that holds a row-run block) is listed as the\n"
    "conversion reads it: its blocks with their byte offsets, where reading stopped when the\n"
    "file is cut short, then one line per source row in the same notation:\n"
    "  source row 3 (byte 0x0162): main row 3 | s1 bed0 mode 1 A:1 B:- | lines bed0 1 bed1 -\n"
    "      | carriers s1 1, s2 2 in (record 2) | settings 92=1 | word 05\n"
    "  main row 3         the main row number the row walk gives it; main, skip / skipped /\n"
    "                     merge for the rows it drops; module 1 row 2 for a module's rows\n"
    "  mode 1 A:1 B:-     the bed's mode and selections A and B as colours (1 to 8); off: the\n"
    "                     bed is disabled for that system\n"
    "  lines bed0 1       the pattern line each bed starts from, - to continue, with the line\n"
    "                     steps of each system: (s1 +1)\n"
    "  carriers s1 1      the carriers of the row's carrier record, none when the row's flags\n"
    "                     leave a system without; in / out; as before: no record;\n"
    "                     slot row: slots s1 2=3, carrier 3 in system 1's slot 2\n"
    "  settings 92=1      the row settings the row sets, by the control row byte they fill (0,\n"
    "                     as before, left out); word: the coded row word, hex\n"
    "  calls module 2     the module knitted after this row; loop back 12 x4 (entry 3): a\n"
    "                     loop ends here, 12 rows back, repeat count from parameter entry 3\n"
    "\n"
    "--check reads the pattern file beside the control file (or the one named) and prints\n"
    "the layout, rows, pattern size, the cast-on it recognises, the carriers of each system\n"
    "and the rows where each comes in and goes out, the loops and the pattern lines no row\n"
    "reads, then each inconsistency: a pattern line beyond the height, a carrier used before\n"
    "it is brought in or after it is taken out, a loop outside the file, a file that is not\n"
    "a whole number of records, a file without rows, layouts that do not match.\n"
    "With the source program beside the control file (FILE.000, or the one named), it\n"
    "converts the source again in memory with the options that give this pair, names each\n"
    "row by the source row it came from, and adds the source rows the cast-on replaced (or\n"
    "skipped, merged, dropped as empty), the source's pattern lines no row knits, what the\n"
    "conversion of the source warns of, and a pair that the source does not convert to.\n"
    "\n"
    "Layouts are recognised by header and size:\n"
    "  control, two-system:    a 128-byte header of zeros, size a multiple of 128, one row\n"
    "                          of 128 bytes after it per knitting row\n"
    "  control, single-system: bytes 0-1 zero, the record count N in bytes 2-3 and\n"
    "                          4 + 182 N <= size (bytes of an earlier file may follow);\n"
    "                          a count of 0 only when the companion pattern file is\n"
    "                          single-system or --layout single is given\n"
    "  pattern, two-system:    width and height in bytes 0-3, bytes 4-15 zero,\n"
    "                          16 + width / 2 * height <= size, two 4-bit pixels a byte\n"
    "  pattern, single-system: width and height in bytes 0-3, 4 + width * height <= size,\n"
    "                          one pixel a byte, every pixel byte 0 to 16\n"
    "When both layouts fit, the companion file of the same base name (.dat beside a .con,\n"
    ".con beside a .dat) decides; without one a control file is read as two-system and a\n"
    "pattern file as single-system, with a note on standard error.\n"
    "\n"
    "Pictures: pixel 0 on the left. Palette: 0 white (empty),\n"
    "1 e6194b red, 2 3cb44b green, 3 ffe119 yellow, 4 4363d8 blue, 5 f58231 orange,\n"
    "6 911eb4 purple, 7 42d4f4 cyan, 8 f032e6 magenta, 9 bfef45 lime, 10 fabed4 pink,\n"
    "11 469990 teal, 12 dcbeff lavender, 13 9a6324 brown, 14 800000 maroon, 15 black;\n"
    "values above 15 grey 808080; grid c8c8c8. In the chart, selection A is solid,\n"
    "selection B dotted, carriers are stone-grey chips b4ac9e in their carrier's column,\n"
    "numbered when the scale leaves room (framed: brought in, dark: taken out), cast-on\n"
    "rows are shaded and loops bracketed with their repeat count; under the beds a needle\n"
    "axis numbers needle 1 and every 2nd, 5th, 10th, ... needle that has room. The\n"
    "single-system chart counts records, as its table does.\n"
    "Row and line numbers: digits 5 pixels high at the smaller scales, growing with --scale;\n"
    "every row or line is numbered when it is taller than its digits, else the\n"
    "chart numbers row 1 and every 2nd, 5th, 10th, ... row, the pattern picture every 2nd,\n"
    "5th, 10th, ... line, so that two numbers never touch.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or fits no layout, when\n"
    "--check finds an inconsistency or --diff a difference, 2 for a usage error (and for\n"
    "--diff, a file it cannot read).\n";

// Returns the exit status for wrong usage, so that a caller can report and leave in one statement.
int usage_error(const std::string &message) {
    std::fprintf(stderr, "kolvar-inspect: error: %s (see --help)\n", message.c_str());
    return 2;
}

// A failure of the tool itself, on standard error.
void say_error(const std::string &message) {
    // Names keep their control characters escaped, as in the library's lines: one line each.
    std::string shown;
    tarvo::escape_controls(shown, message);
    std::fprintf(stderr, "kolvar-inspect: error: %s\n", shown.c_str());
}

// Takes a decimal number from lo to hi and leaves *out alone on failure, so the caller's value
// stays as it was.
bool parse_number(const std::string &s, long lo, long hi, long *out) {
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The first test refuses trailing text: "4x" stops at the x. A number too large for long comes
    // back from strtol as LONG_MAX, which the range test refuses as long as hi is lower.
    if (*end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Reads a file whole without ever waiting on it (a FIFO, a device), or says why it cannot.
std::optional<tarvo::Bytes> read_or_say(const std::string &path) {
    // INT32_MAX, 2147483647 bytes, is the size limit handed to the reader.
    tarvo::SourceRead r = tarvo::read_source(path, INT32_MAX);
    switch (r.status) {
        case tarvo::SourceReadStatus::kOk:
            // r.data is a member of a local, which a plain return would copy, so the move is
            // spelled out.
            return std::move(r.data);
        case tarvo::SourceReadStatus::kCannotOpen:
        case tarvo::SourceReadStatus::kCannotRead:
            say_error("cannot read " + path + ": " + r.reason);
            break;
        case tarvo::SourceReadStatus::kNotRegular:
            say_error(path + " is not a regular file");
            break;
        case tarvo::SourceReadStatus::kTooLarge:
            say_error(path + " is too large: " + std::to_string(r.size) + " bytes");
            break;
        case tarvo::SourceReadStatus::kChanged:
            say_error(path + " changed while it was read");
            break;
    }
    // The message is already out by now. Callers only choose the exit status: 2 in run_diff, 1
    // elsewhere.
    return std::nullopt;
}

// Declared ahead because run_pair calls it before its definition.
int run_pair_files(const std::vector<std::string> &files, std::optional<std::string> source_path,
                   const InspectOptions &o, const std::optional<std::string> &chart_path,
                   PictureOptions picture, bool bottom_up);

// --check and --chart: a control file and its pattern file, found beside it or named after it.
int run_pair(const std::vector<std::string> &files, const InspectOptions &o,
             const std::optional<std::string> &chart_path, PictureOptions picture, bool bottom_up) {
    const char *what = chart_path ? "--chart" : "--check";
    // --check takes the source as well, named last or found beside the control file.
    std::vector<std::string> pair = files;
    std::optional<std::string> source_path;
    // Only a source named after at least one other file is taken off the list. {a.con, a.dat,
    // a.000} leaves {a.con, a.dat}; {a.con, a.000} leaves {a.con}, and the pattern file is then
    // looked for by name. A lone .000 stays first and is refused as not being a control file. With
    // --chart nothing is taken off, so a source counts as one file too many or as a wrong second
    // file.
    if (!chart_path && pair.size() >= 2 && is_source_name(pair.back())) {
        source_path = pair.back();
        pair.pop_back();
    }
    // Counted after the source is taken off, so --check accepts three names and --chart two.
    if (pair.size() > 2)
        return usage_error(std::string(what) +
                           " takes a control file and at most its pattern file" +
                           (chart_path ? "" : " and its source"));
    return run_pair_files(pair, source_path, o, chart_path, picture, bottom_up);
}

int run_pair_files(const std::vector<std::string> &files, std::optional<std::string> source_path,
                   const InspectOptions &o, const std::optional<std::string> &chart_path,
                   PictureOptions picture, bool bottom_up) {
    const char *what = chart_path ? "--chart" : "--check";
    // files[0] exists because main refuses an empty list. A name of no known kind gives an empty
    // optional, which also compares unequal to kControl.
    if (kind_from_name(files[0]) != FileKind::kControl)
        return usage_error(std::string(what) + " needs a control file (.con) first");
    // With one name the pattern path is derived from the control file's, so the kind test below
    // concerns only a name the user gave.
    std::string dat_path = files.size() == 2 ? files[1] : tarvo::pattern_path(files[0]);
    if (files.size() == 2 && kind_from_name(dat_path) != FileKind::kPattern)
        return usage_error(std::string(what) + ": the second file must be a pattern file (.dat)");
    auto con = read_or_say(files[0]);
    if (!con)
        return 1;
    auto dat = read_or_say(dat_path);
    if (!dat)
        return 1;
    // The chart needs this report as well, since draw_chart takes it. Here ok false means that the
    // pair could not be examined at all; inconsistencies are counted in r.findings instead.
    CheckReport r = check_pair(*con, *dat, o.layout, files[0], dat_path);
    if (!r.ok) {
        say_error(r.error);
        return 1;
    }
    // This branch returns before the findings are looked at, so a chart of an inconsistent pair
    // still exits with 0.
    if (chart_path) {
        ChartOptions co;
        // Only the scale and the legend are taken from the picture options; --grid and
        // --line-numbers have no effect on a chart. Main has already replaced the scale when the
        // user gave none.
        co.scale = picture.scale;
        co.bottom_up = bottom_up;
        co.legend = picture.legend;
        Image chart = draw_chart(*con, *dat, r, co);
        std::string error;
        if (!write_png(*chart_path, chart, &error)) {
            say_error(error);
            return 1;
        }
        // The unit gets its plural s from the format string, giving "rows" or "records". The
        // temporary strings behind the c_str() calls live until printf returns.
        std::printf(
            "%s: %s %ss, %s -> %s (%d x %d)\n", r.name.c_str(), std::to_string(r.rows).c_str(),
            r.unit(),
            (std::string("first ") + r.unit() + (bottom_up ? " at the bottom" : " at the top"))
                .c_str(),
            chart_path->c_str(), chart.width, chart.height);
        return 0;
    }
    if (!source_path) {
        const std::string beside = tarvo::control_path(files[0]);
        // Cuts the last four characters, the length of ".con", and puts the source's extension
        // there: a.con leads to a.000.
        const std::string beside_source = beside.substr(0, beside.size() - 4) + ".000";
        std::error_code ec;
        // The overload with an error code does not throw. When the path cannot be examined it
        // yields false, and the check goes on without a source.
        if (std::filesystem::is_regular_file(beside_source, ec))
            source_path = beside_source;
    }
    if (source_path) {
        // Once a source is chosen, named or found, failing to read it ends the check with status 1
        // instead of falling back to the pair alone.
        auto source = read_or_say(*source_path);
        if (!source)
            return 1;
        // Has to come before the report is printed and before the exit status is taken from it,
        // because it extends r with what the source tells.
        add_source(r, *con, *dat, *source, *source_path);
    }
    std::string text = o.json ? to_json(check_node(r)) + "\n" : check_text(r);
    std::fputs(text.c_str(), stdout);
    // Printing the report does not settle the status: one finding is enough for 1, in text and in
    // JSON alike.
    return r.findings.empty() ? 0 : 1;
}

// A source program: its blocks and rows.
int run_source(const std::string &path, const InspectOptions &o) {
    auto image = read_or_say(path);
    if (!image)
        return 1;
    // The listing gets only the JSON choice and the row; --layout plays no part for a source.
    SourceListingOptions so;
    so.json = o.json;
    so.row = o.row;
    SourceListing l = list_source(*image, so, path);
    // Covers a row number that the source does not hold. A damaged source is not an error here: it
    // is listed as far as it reads.
    if (!l.ok) {
        say_error(path + ": " + l.error);
        return 1;
    }
    std::fputs(l.text.c_str(), stdout);
    return 0;
}

// --trace: the conversion of a source in memory, each control row with its origin.
int run_trace(const std::vector<std::string> &files, const InspectOptions &o,
              const tarvo::ConvertOptions &options) {
    if (files.size() != 1)
        return usage_error("--trace takes one source file");
    auto source = read_or_say(files[0]);
    if (!source)
        return 1;
    TraceReport r = trace_conversion(*source, options, files[0]);
    // In text mode a failure goes to standard error and nothing is printed. With --json it falls
    // through, so that the output is still one object, holding the error, and the last line
    // returns 1.
    if (!r.ok && !o.json) {
        say_error(files[0] + ": " + r.error);
        return 1;
    }
    const std::string text = o.json ? to_json(trace_node(r)) + "\n" : trace_text(r);
    std::fputs(text.c_str(), stdout);
    return r.ok ? 0 : 1;
}

// --diff: two control files or two pattern files, row by row.
int run_diff(const std::vector<std::string> &files, const InspectOptions &o) {
    if (files.size() != 2)
        return usage_error("--diff compares two files");
    auto kind = kind_from_name(files[0]);
    // The empty test has to come first: two names of unknown kind are both empty optionals and
    // would compare equal.
    if (!kind || kind != kind_from_name(files[1]))
        return usage_error("--diff compares two .con or two .dat files");
    tarvo::Bytes image[2], companion[2];
    // Kept apart from the bytes so that an empty companion file is not taken for an absent one.
    bool has_companion[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto b = read_or_say(files[i]);
        // Status 2 leaves 1 free to mean that the files differ, so a script can tell the two
        // apart.
        if (!b)
            return 2;
        image[i] = std::move(*b);
        // The companion is optional, so a failure to read it is passed over without a message and
        // the comparison gets a null pointer for it.
        auto c = tarvo::read_file(*kind == FileKind::kControl ? tarvo::pattern_path(files[i])
                                                              : tarvo::control_path(files[i]));
        if (c) {
            companion[i] = std::move(*c);
            has_companion[i] = true;
        }
    }
    DiffResult d =
        diff_files(*kind, image[0], has_companion[0] ? &companion[0] : nullptr, image[1],
                   has_companion[1] ? &companion[1] : nullptr, o.layout, files[0], files[1]);
    if (!d.ok) {
        say_error(d.error);
        return 2;
    }
    // The joined JSON string is a temporary, but it lives until the end of the whole statement, so
    // the pointer holds while fputs reads it.
    std::fputs(o.json ? (to_json(d.node) + "\n").c_str() : d.text.c_str(), stdout);
    return d.differences ? 1 : 0;
}

}  // namespace

// Reads all the arguments first, then refuses combinations that contradict each other, and only
// then picks one mode. Whatever that mode returns is the exit status of the program.
int main(int argc, char **argv) {
    tarvo::text_to_console();
    InspectOptions o;
    PictureOptions picture;
    // Both a value and a mode flag: a path that is set means that --png or --chart was given.
    std::optional<std::string> png_path, chart_path;
    std::vector<std::string> files;
    bool check = false, diff = false, top_down = false, bottom_up = false, legend = true;
    // Needed because the scale alone does not show whether the user chose it: --chart --scale 4
    // has to stay at 4, while --chart alone gets the chart's own default.
    bool scale_given = false;
    // These values tie the option table to the switch below. A new option needs an entry in all
    // three places; without a case it would be accepted and do nothing, as the switch has no
    // default.
    enum Id {
        kHelp,
        kVersion,
        kJson,
        kCheck,
        kDiff,
        kTopDown,
        kBottomUp,
        kNoLegend,
        kGrid,
        kLineNumbers,
        kChart,
        kRow,
        kScale,
        kLayout,
        kPng,
        kTrace,
        kElasticToMachine,
        kNoElasticToMachine,
        kSingleSystem,
        kNoBoard,
        kKeepPressLine,
    };
    // The entries with a text such as "a number" are those whose value the switch reads from
    // a.value; the others only set something.
    static constexpr kolvar::cli::OptionRule kOptions[] = {
        {kHelp, "help"},
        {kVersion, "version"},
        {kJson, "json"},
        {kCheck, "check"},
        {kDiff, "diff"},
        {kTopDown, "top-down"},
        {kBottomUp, "bottom-up"},
        {kNoLegend, "no-legend"},
        {kGrid, "grid"},
        {kLineNumbers, "line-numbers"},
        {kChart, "chart", 0, "a file name"},
        {kRow, "row", 0, "a number"},
        {kScale, "scale", 0, "a number"},
        {kLayout, "layout", 0, "two or single"},
        {kPng, "png", 0, "a file name"},
        {kTrace, "trace"},
        {kElasticToMachine, "elastic-to-machine"},
        {kNoElasticToMachine, "no-elastic-to-machine"},
        {kSingleSystem, "single-system"},
        {kNoBoard, "no-board"},
        {kKeepPressLine, "keep-press-line"},
    };
    // conversion_options remembers that one was given, so that it can be refused without --trace
    // rather than be ignored.
    bool trace = false, conversion_options = false;
    tarvo::ConvertOptions convert_options;
    // Arguments take effect in order and the first one that returns decides: --help after a bad
    // --scale value is not reached, while --help before it prints the help and exits with 0.
    for (const kolvar::cli::Argument &a : kolvar::cli::read_arguments(argc, argv, kOptions)) {
        if (a.kind == kolvar::cli::Argument::Kind::kError)
            return usage_error(a.message);
        if (a.kind == kolvar::cli::Argument::Kind::kOperand) {
            // One word may give several files, so the number of files is checked per mode after
            // the loop, not here.
            for (std::string &file : tarvo::expand_file_word(a.value))
                files.push_back(std::move(file));
            continue;
        }
        const std::string &v = a.value;
        long n = 0;
        switch (a.id) {
            case kHelp:
                std::fputs(kUsage, stdout);
                return 0;
            case kVersion:
                std::puts("kolvar-inspect " KOLVAR_VERSION);
                return 0;
            case kJson:
                o.json = true;
                break;
            case kCheck:
                check = true;
                break;
            case kDiff:
                diff = true;
                break;
            case kTopDown:
                top_down = true;
                break;
            case kBottomUp:
                bottom_up = true;
                break;
            case kNoLegend:
                legend = false;
                break;
            case kGrid:
                picture.grid = true;
                break;
            case kLineNumbers:
                picture.line_numbers = true;
                break;
            case kChart:
                chart_path = v;
                break;
            case kRow:
                // The upper bound of 1000000000 fits a 32-bit long, so an overflowing number,
                // which strtol turns into LONG_MAX, is refused as well. Whether the file has such
                // a row is not known yet.
                if (!parse_number(v, 1, 1000000000L, &n))
                    return usage_error("bad value for --row: '" + v + "'");
                o.row = n;
                break;
            case kScale:
                if (!parse_number(v, 1, 64, &n))
                    return usage_error("bad value for --scale: '" + v + "' (1 to 64)");
                picture.scale = static_cast<int>(n);
                scale_given = true;
                break;
            case kLayout:
                // Only these two exact words are accepted. Without the option o.layout keeps its
                // initial value and the layout is recognised from the files.
                if (v == "two")
                    o.layout = Layout::kTwoSystem;
                else if (v == "single")
                    o.layout = Layout::kSingleSystem;
                else
                    return usage_error("bad value for --layout: '" + v + "' (two or single)");
                break;
            case kPng:
                png_path = v;
                break;
            case kTrace:
                trace = true;
                break;
            case kElasticToMachine:
            case kNoElasticToMachine:
                // Both spellings write the same field, so the later one on the command line wins.
                convert_options.elastic_to_machine = a.id == kElasticToMachine;
                conversion_options = true;
                break;
            case kSingleSystem:
                convert_options.systems = 1;
                conversion_options = true;
                break;
            case kNoBoard:
                convert_options.no_board = 1;
                conversion_options = true;
                break;
            case kKeepPressLine:
                convert_options.keep_press_line = 1;
                conversion_options = true;
                break;
        }
    }
    // Comes after the loop, so --help and --version work without a file. The code below relies on
    // it wherever it takes the first name.
    if (files.empty())
        return usage_error("no input file");
    if (top_down && bottom_up)
        return usage_error("--top-down and --bottom-up contradict each other");
    // Each flag counts as 0 or 1: --check with --chart gives 2 and is refused, and 0 means the
    // plain listing.
    int modes = check + diff + (chart_path ? 1 : 0) + (png_path ? 1 : 0);
    if (modes > 1)
        return usage_error("--check, --diff, --chart and --png go one at a time");
    // The trace is not part of the sum, so it is tested against it on its own.
    if (trace && modes > 0)
        return usage_error("--trace goes alone");
    if (conversion_options && !trace)
        return usage_error("the conversion options go with --trace");
    picture.legend = legend;
    if (trace)
        return run_trace(files, o, convert_options);
    if (diff)
        return run_diff(files, o);
    // Picture and chart share --scale but have different defaults. The swap has to happen before
    // run_pair, which hands picture.scale on to the chart.
    if (chart_path && !scale_given)
        picture.scale = ChartOptions{}.scale;
    // A chart has its first row at the bottom unless --top-down is given, so --bottom-up only asks
    // for what it does already. The pattern picture further down works the other way and turns
    // only with --bottom-up.
    if (check || chart_path)
        return run_pair(files, o, chart_path, picture, !top_down);
    if (files.size() > 1)
        return usage_error("one file at a time");
    picture.bottom_up = bottom_up;
    const std::optional<std::string> file = files.front();
    std::optional<FileKind> kind = kind_from_name(*file);
    // Gives a source the message about --png; without this test it would get the one about an
    // unknown kind of file.
    if (!kind && png_path && is_source_name(*file))
        return usage_error("--png draws pattern files (.dat) only");
    if (!kind && !png_path) {
        // The name is enough for a .000 file, so a source without the block signature is listed
        // too.
        if (is_source_name(*file))
            return run_source(*file, o);
        // With any other name the content decides. A failed read gives no message of its own here
        // and ends in the usage error below, with status 2. When the signature is found,
        // run_source reads the file again for itself.
        tarvo::SourceRead peek = tarvo::read_source(*file, INT32_MAX);
        if (peek.status == tarvo::SourceReadStatus::kOk && looks_like_source(peek.data))
            return run_source(*file, o);
    }
    if (!kind)
        return usage_error("cannot tell the kind of " + *file + ": name a .con, .dat or .000 file");
    // From here on the kind is known, and with --png it is a pattern file.
    if (png_path && *kind != FileKind::kPattern)
        return usage_error("--png draws pattern files (.dat) only");

    auto image = read_or_say(*file);
    if (!image)
        return 1;
    std::string companion_path =
        *kind == FileKind::kControl ? tarvo::pattern_path(*file) : tarvo::control_path(*file);
    // The companion helps to recognise the layout when both fit. It may be absent, so read_or_say,
    // which would report that as an error, is not used.
    auto companion = tarvo::read_file(companion_path);
    // Points into companion, which therefore has to stay in scope until the last use of other.
    const tarvo::Bytes *other = companion ? &*companion : nullptr;

    std::string error, note;
    if (png_path) {
        auto pattern = read_pattern_image(*image, other, o.layout, &error, &note);
        // Printed before the result is tested, so the note on how the layout was chosen appears
        // even when the read then fails. Standard error keeps it out of the normal output.
        if (!note.empty())
            std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), note.c_str());
        if (!pattern) {
            say_error(*file + ": " + error);
            return 1;
        }
        // A file can be read without error and still have no width or no height; this stops it
        // before a Picture is built from it.
        if (pattern->width == 0 || pattern->height == 0) {
            say_error(*file + ": the pattern has no pixels, so there is no picture to draw");
            return 1;
        }
        Picture pic(*pattern, picture);
        if (!write_png(*png_path, pic.image(), &error)) {
            say_error(*file + ": " + error);
            return 1;
        }
        // Gives two sizes: first the pattern in its own pixels, then the picture as drawn.
        std::printf("%s: %d x %d pixels, %s layout -> %s (%d x %d)\n", file->c_str(),
                    pattern->width, pattern->height, layout_name(pattern->layout),
                    png_path->c_str(), pic.image().width, pic.image().height);
        return 0;
    }
    // The plain listing, in text or JSON as o says. The note goes to standard error here as well,
    // so that the JSON on standard output stays one object.
    InspectResult r = inspect(*kind, *image, other, o, *file);
    if (!r.note.empty())
        std::fprintf(stderr, "kolvar-inspect: %s: %s\n", file->c_str(), r.note.c_str());
    if (!r.ok) {
        say_error(*file + ": " + r.error);
        return 1;
    }
    std::fputs(r.text.c_str(), stdout);
    return 0;
}
