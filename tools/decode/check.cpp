/*
 * Checks a control file and its pattern file against each other and reports what they hold and
 * where they disagree. check_pair() first settles the layout from what each file's size and header
 * allow, then decodes both files and walks the rows once in order, carrying the state of each
 * carrier and marking the pattern lines read. The cast-on is recognised separately, by matching
 * the leading rows against known shapes, with one matcher per layout. The resulting CheckReport is
 * what check_text() and check_node() turn into readable text and into a tree of named values; they
 * read neither its error nor its ok flag, so a caller has to look at those first. Rows, records
 * and pattern lines are numbered from 1 throughout, and 0 stands for none or for the whole file.
 */
#include "decode/check.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "decode/control_decode.h"
#include "decode/pattern_decode.h"
#include "decode/single_decode.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace kolvar::inspect {

using tarvo::Bytes;
using tarvo::ConstControlRow;
namespace row = tarvo::row;

namespace {

// Bit v of a select mask chooses the needles whose pattern colour is v, so each of these is the
// mask that selects one special colour alone.
constexpr uint16_t kStitchOdd = tarvo::colour_bit(tarvo::pixel::kOddStitch);
constexpr uint16_t kStitchEven = tarvo::colour_bit(tarvo::pixel::kEvenStitch);
constexpr uint16_t kBorder = tarvo::colour_bit(tarvo::pixel::kBorder);  // of the elastic line

// Both the action and its copy have to be zero: a block with just one of them set does not count
// as empty.
bool empty_block(const ConstControlRow &r, int k) {
    return !r.pattern_line(k) && !r.action(k) && !r.action_copy(k) && !r.select_a(k) &&
           !r.select_b(k);
}

// A block that knits a stitch line: action 8 on the needles of one parity.
bool stitch_block(const ConstControlRow &r, int k, uint16_t select, int copy) {
    // The expected copy is a parameter because it tells the two elastic starts apart: with the
    // press-line replaced the copy repeats the action, with it kept the copy is 0. The select mask
    // must match exactly, so a block that also selects other colours is refused.
    return r.action(k) == tarvo::action::kSelectBOnly && r.action_copy(k) == copy &&
           r.select_b(k) == select && r.pattern_line(k) != 0;
}

// A two-system file that can hold a cast-on: at least its first two rows.
CastOn cast_on_of_rows(const Bytes &con) {
    size_t n = tarvo::control_row_count(con.size());
    // A first row of 0 marks "no cast-on"; check_text() and the chart both test it before they use
    // the range.
    CastOn none{"none", 0, 0, 0};
    if (n < 2)
        return none;
    // Makes a view of row i, counted from 0, over the bytes of the file. Nothing here checks i, so
    // each use has to keep it below n.
    auto at = [&](size_t i) { return ConstControlRow(con.data() + tarvo::control_row_offset(i)); };
    ConstControlRow r1 = at(0), r2 = at(1);
    const int copy8 = tarvo::action::kSelectBOnly;

    // Elastic start, press-line pattern replaced: two opening rows of the cast-on carrier on
    // the stitch line, then carrier bring-in sweeps and four closing rows, the third of which
    // knits the border needles of the elastic line on the outer blocks.
    if (stitch_block(r1, 0, kStitchOdd, copy8) && stitch_block(r1, 1, kStitchEven, copy8) &&
        empty_block(r1, 2) && empty_block(r1, 3) &&
        r1.carrier_mode(1) == tarvo::carrier_mode::kBringIn) {
        // The number of bring-in sweeps varies, so the closing rows are found by searching for the
        // border row rather than at a fixed place. If there is none, the function ends with
        // "none": the tests below need an action copy of 0 or an empty first block, and this first
        // row has neither.
        for (size_t i = 2; i < n; ++i) {
            ConstControlRow r = at(i);
            if (stitch_block(r, 0, kBorder, copy8) && stitch_block(r, 3, kBorder, copy8) &&
                !r.action(1) && !r.action(2)) {
                // The border row is the third closing row and i counts from 0, so the fourth is
                // row i + 2 counted from 1. A border row at i = 6 is row 7 and the cast-on ends at
                // row 8, or at row 7 when the file stops there.
                int last = static_cast<int>(std::min(n, i + 2));
                return {"elastic, press-line replaced", 1, last, r.pattern_line(0)};
            }
        }
    }
    // Elastic start, press-line pattern kept: carrier 8 brought in on the elastic line, system
    // 1 then system 2, a border row and an empty row, sometimes a fifth row like the first.
    auto keep_first = [&](const ConstControlRow &r) {
        // Either parity may be on either bed.
        return ((stitch_block(r, 0, kStitchOdd, 0) && stitch_block(r, 1, kStitchEven, 0)) ||
                (stitch_block(r, 0, kStitchEven, 0) && stitch_block(r, 1, kStitchOdd, 0))) &&
               empty_block(r, 2) && empty_block(r, 3) && r.carriers(1) == tarvo::kCarrier8;
    };
    if (keep_first(r1) && r1.carrier_mode(1) == tarvo::carrier_mode::kBringIn &&
        r2.carriers(2) == tarvo::kCarrier8 && r2.action(2) == tarvo::action::kSelectBOnly) {
        // A file of 2 or 3 rows ends the cast-on at its own last row. The fifth row is looked at
        // only when there is one, and it must carry the plain marked mode, so that a second
        // bring-in is not counted as part of this cast-on.
        int last = static_cast<int>(std::min<size_t>(n, 4));
        if (n >= 5 && keep_first(at(4)) &&
            at(4).carrier_mode(1) == tarvo::carrier_mode::kPlainMarked)
            last = 5;
        return {"elastic, press-line kept", 1, last, r1.pattern_line(0)};
    }
    // Default cast-on: system 2 then system 1 knit the two halves of one stitch line.
    int line = r1.pattern_line(2);
    // Row 1 must use just the last two blocks and row 2 just the first two, all on the same line,
    // with the parities swapped between the rows so that together they knit every stitch needle.
    // Only the low eight bits of the masks are compared; higher colour bits may be set without
    // spoiling the match.
    if (line && !r1.pattern_line(0) && !r1.pattern_line(1) && r1.pattern_line(3) == line &&
        (r1.select_b(2) & 0xFF) == kStitchOdd && (r1.select_b(3) & 0xFF) == kStitchEven &&
        r2.pattern_line(0) == line && r2.pattern_line(1) == line && !r2.pattern_line(2) &&
        !r2.pattern_line(3) && (r2.select_b(0) & 0xFF) == kStitchEven &&
        (r2.select_b(1) & 0xFF) == kStitchOdd)
        return {"default", 1, 2, line};
    return none;
}

// The same cast-ons in the single-system layout, where each row's systems became records of
// their own: told apart by the needles and carriers of the leading records.
CastOn cast_on_of_records(const std::vector<KnitRow> &rows) {
    CastOn none{"none", 0, 0, 0};
    auto knits = [](const BedWork &b, uint16_t select) {
        // Unlike stitch_block() this also requires selection A to be empty, and it has no action
        // copy to compare, as BedWork is used here without one.
        return b.action == tarvo::action::kSelectBOnly && b.select_b == select && !b.select_a;
    };
    // Both beds on the two halves of a stitch line.
    auto stitch_pair = [&](const KnitRow &k) {
        return k.beds.size() == 2 &&
               ((knits(k.beds[0], kStitchOdd) && knits(k.beds[1], kStitchEven)) ||
                (knits(k.beds[0], kStitchEven) && knits(k.beds[1], kStitchOdd)));
    };
    auto border = [&](const KnitRow &k) {
        return std::any_of(k.beds.begin(), k.beds.end(),
                           [&](const BedWork &b) { return knits(b, kBorder); });
    };
    if (rows.empty())
        return none;
    const KnitRow &first = rows.front();
    if (stitch_pair(first) && !first.carriers.empty() &&
        first.carriers.front().mode == CarrierMode::kIn) {
        // Without the action copies, the carrier decides: carrier 8 brought in by the first record
        // means the press-line was kept, any other carrier that it was replaced.
        bool keep = first.carriers.front().mask == tarvo::kCarrier8;
        int last = 1;
        // Two border records in a row close the cast-on, and the first such pair ends the search.
        // With borders at i = 7 and i = 8, the second is record 9, which is i + 2. When no pair is
        // found the cast-on is taken to be the first record alone.
        for (size_t i = 1; i + 1 < rows.size(); ++i)
            if (border(rows[i]) && border(rows[i + 1])) {
                last = static_cast<int>(i + 2);
                break;
            }
        // As a number from 1, last names the final cast-on record; as an index from 0, it names
        // the record after it. That next record is added when it repeats the stitch pair, which is
        // the optional fifth row of the kept press-line.
        if (keep && static_cast<size_t>(last) < rows.size() &&
            stitch_pair(rows[static_cast<size_t>(last)]))
            ++last;
        return {keep ? "elastic, press-line kept" : "elastic, press-line replaced", 1, last,
                first.beds.front().line};
    }
    // Default: the leading records without carriers knit the stitch line.
    int line = 0;
    // Counts the leading records without carriers, and that count is also the number of the last
    // one. If the first record already has a carrier, the loop body never runs, line stays 0 and
    // no cast-on is reported. When several beds match, the last one gives the line.
    size_t lead = 0;
    for (; lead < rows.size() && rows[lead].carriers.empty(); ++lead)
        for (const BedWork &b : rows[lead].beds)
            if (b.line && b.action &&
                ((b.select_b & 0xFF) == kStitchOdd || (b.select_b & 0xFF) == kStitchEven))
                line = b.line;
    if (line)
        return {"default", 1, static_cast<int>(lead), line};
    return none;
}

// Both layouts can fit the same file, and partial is set only together with two, so check_pair()
// has to choose between them.
struct Fits {
    bool two = false, single = false;
    bool partial = false;  // two-system but for a partial record at the end
};

Fits control_fits(const Bytes &b) {
    Fits f;
    f.two = fit_control_two(b).fits;
    // A record count of 0 reads like the zero header of a two-system file; it is taken as
    // single-system only when nothing follows that could be a row.
    f.single = fit_control_single(b, false).fits ||
               (b.size() <= tarvo::kControlHeaderSize && fit_control_single(b, true).fits);
    // The size test comes first because the scan of the header below reads its full length. A zero
    // header is what lets a file with a cut-off last record still pass as two-system, to be
    // reported as a finding rather than refused.
    if (!f.two && b.size() > tarvo::kControlHeaderSize &&
        b.size() % tarvo::kControlRecordSize != 0) {
        bool zero = std::all_of(b.begin(), b.begin() + tarvo::kControlHeaderSize,
                                [](uint8_t x) { return x == 0; });
        f.two = f.partial = zero;
    }
    return f;
}

std::string row_list(const std::vector<int> &rows) {
    return ranges(rows);
}

}  // namespace

// Joins runs of consecutive numbers: 1, 2, 3, 7 gives "1-3, 7", and an empty list gives "-". The
// list is not sorted here, so runs are found only where the numbers already stand in ascending
// order.
std::string ranges(const std::vector<int> &v) {
    if (v.empty())
        return "-";
    std::string s;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1)
            ++j;
        if (!s.empty())
            s += ", ";
        s += std::to_string(v[i]);
        if (j > i)
            s += "-" + std::to_string(v[j]);
        i = j + 1;
    }
    return s;
}

// The two-system matcher reads the raw rows because it needs the action copies and carrier modes
// of single blocks; the other works on decoded records.
CastOn recognise_cast_on(const Bytes &con, Layout layout) {
    if (layout == Layout::kTwoSystem)
        return cast_on_of_rows(con);
    return cast_on_of_records(knit_rows(con, layout));
}

// Fatal problems set error and return at once; everything after the layout is settled becomes a
// finding, so one call reports as many disagreements as it can. Each finding holds its English
// text and also its kind with the values as separate strings, so that a caller can word it
// differently.
CheckReport check_pair(const Bytes &con, const Bytes &dat, std::optional<Layout> forced,
                       const std::string &con_name, const std::string &dat_name) {
    CheckReport r;
    r.name = con_name + " + " + dat_name;
    Fits c = control_fits(con);
    bool dat_two = fit_pattern_two(dat).fits, dat_single = fit_pattern_single(dat).fits;
    if (!c.two && !c.single) {
        r.error = con_name + ": not a control file of either layout";
        return r;
    }
    if (!dat_two && !dat_single) {
        r.error = dat_name + ": not a pattern file of either layout";
        return r;
    }
    // Kept apart from the report's layout because the two files may turn out to differ, and each
    // must then be decoded in its own.
    Layout dat_layout;
    if (forced) {
        bool con_ok = *forced == Layout::kTwoSystem ? c.two : c.single;
        bool dat_ok = *forced == Layout::kTwoSystem ? dat_two : dat_single;
        if (!con_ok || !dat_ok) {
            // When neither file fits the forced layout, the control file is the one named.
            r.error = std::string(con_ok ? dat_name : con_name) + ": does not fit the " +
                      layout_name(*forced) + " layout";
            return r;
        }
        r.layout = dat_layout = *forced;
    } else if (c.two && dat_two) {
        // Both files fit the two-system layout; a single-system reading of both is preferred
        // only when the control file cannot be two-system.
        r.layout = dat_layout = Layout::kTwoSystem;
        if (c.single && dat_single && c.partial)
            r.layout = dat_layout = Layout::kSingleSystem;
    } else if (c.single && dat_single) {
        r.layout = dat_layout = Layout::kSingleSystem;
    } else {
        // Here each file fits exactly one layout and the two differ: if either fitted both, one of
        // the branches above would have matched. The check goes on, reading each file in its own
        // layout.
        r.layout = c.two ? Layout::kTwoSystem : Layout::kSingleSystem;
        dat_layout = dat_two ? Layout::kTwoSystem : Layout::kSingleSystem;
        r.findings.push_back({0,
                              std::string("layout mismatch: the control file is ") +
                                  layout_name(r.layout) + ", the pattern file " +
                                  layout_name(dat_layout),
                              FindingKind::kLayoutMismatch,
                              {layout_name(r.layout), layout_name(dat_layout)}});
    }
    r.ok = true;
    if (r.layout == Layout::kTwoSystem && c.partial)
        r.findings.push_back(
            {0,
             "the control file is " + std::to_string(con.size()) +
                 " bytes, not a whole number of 128-byte records (" +
                 std::to_string(con.size() % tarvo::kControlRecordSize) +
                 " bytes after the last whole row)",
             FindingKind::kPartialRecord,
             {std::to_string(con.size()), std::to_string(con.size() % tarvo::kControlRecordSize)}});

    Pattern p = decode_pattern(dat, dat_layout);
    r.width = p.width;
    r.height = p.height;
    std::vector<KnitRow> rows = knit_rows(con, r.layout);
    r.rows = rows.size();
    if (rows.empty())
        r.findings.push_back({0,
                              std::string("the control file has no ") + r.unit() + "s",
                              FindingKind::kNoRows,
                              {}});
    r.cast_on = recognise_cast_on(con, r.layout);

    const std::string unit = r.unit();
    // Indexed by line number from 1, so slot 0 stays idle and the size is the height plus one.
    std::vector<bool> used(static_cast<size_t>(p.height) + 1, false);
    enum class State { kNever, kIn, kOut };
    // Indexed by carrier number, 1 to 8. The empty initialiser gives every carrier kNever, which
    // must therefore remain the first enumerator.
    State state[9] = {};
    int out_row[9] = {};
    // Ordered by carrier number, which is also the order of the carriers in the report.
    std::map<int, CarrierSpan> spans;
    // Rows where a carrier was used while not in, per carrier and per reason.
    std::map<std::tuple<int, int, int>, std::vector<int>> misuse;
    for (size_t i = 0; i < rows.size(); ++i) {
        int n = static_cast<int>(i + 1);
        const KnitRow &k = rows[i];
        for (const BedWork &b : k.beds) {
            if (b.line > p.height) {
                std::string who =
                    r.layout == Layout::kTwoSystem
                        ? "s" + std::to_string(b.system) + " bed" + std::to_string(b.bed)
                        : "bed" + std::to_string(b.bed);
                r.findings.push_back(
                    {n,
                     who + " reads pattern line " + std::to_string(b.line) +
                         ", beyond the pattern height " + std::to_string(p.height),
                     FindingKind::kBeyondPattern,
                     {std::to_string(r.layout == Layout::kTwoSystem ? b.system : 0),
                      std::to_string(b.bed), std::to_string(b.line), std::to_string(p.height)}});
            } else if (b.line > 0) {
                used[static_cast<size_t>(b.line)] = true;
            }
        }
        // Carriers brought in count from their own row, carriers taken out until theirs.
        for (int pass = 0; pass < 3; ++pass)
            for (const CarrierWork &cw : k.carriers) {
                bool in = cw.mode == CarrierMode::kIn, out = cw.mode == CarrierMode::kOut;
                // Pass 0 takes the bring-ins, pass 1 the plain uses and pass 2 the take-outs, so
                // each entry is handled once. A carrier that system 2 brings in while system 1
                // knits with it in the same row is thus already in when the knitting is judged,
                // whichever entry is listed first.
                if ((pass == 0) != in || (pass == 2) != out)
                    continue;
                r.system_carriers[cw.system] |= cw.mask;
                for (int c : carriers_of(cw.mask)) {
                    CarrierSpan &s = spans[c];
                    s.carrier = c;
                    if (!s.first_use)
                        s.first_use = n;
                    s.last_use = n;
                    if (in) {
                        // Two systems can name the same carrier in one row; the row is still
                        // listed once.
                        if (s.in_rows.empty() || s.in_rows.back() != n)
                            s.in_rows.push_back(n);
                        // Also clears an earlier take-out, so uses after a new bring-in are no
                        // misuse.
                        state[c] = State::kIn;
                        continue;
                    }
                    // Keyed by carrier, reason (0 not in yet, 1 used after its take-out, 2 taken
                    // out again) and the row of the take-out.
                    auto note = [&](std::vector<int> &at) {
                        if (at.empty() || at.back() != n)
                            at.push_back(n);
                    };
                    // The lookup creates the list and note() then adds the row, so no list in the
                    // map is ever empty. Carrier 3 taken out in row 10 and used in rows 12 and 13
                    // gives the key 3, 1, 10 with both rows, and so a single finding. A carrier
                    // taken out without ever being in falls under reason 0.
                    if (state[c] == State::kNever)
                        note(misuse[{c, 0, 0}]);
                    else if (state[c] == State::kOut)
                        note(misuse[{c, out ? 2 : 1, out_row[c]}]);
                    if (out) {
                        if (s.out_rows.empty() || s.out_rows.back() != n)
                            s.out_rows.push_back(n);
                        state[c] = State::kOut;
                        // A repeated take-out moves this row on, so later uses are grouped under
                        // the latest one.
                        out_row[c] = n;
                    }
                }
            }
        if (k.loop.present) {
            r.loops.push_back({n, k.loop});
            const LoopWork &l = k.loop;
            const std::vector<std::string> loop_args = {
                std::to_string(l.start), std::to_string(l.end), std::to_string(l.repeat)};
            // Works on a copy, so each finding gets the three loop values followed by its own
            // extras.
            auto with = [&](std::initializer_list<std::string> more) {
                std::vector<std::string> v = loop_args;
                v.insert(v.end(), more);
                return v;
            };
            std::string what = "loop " + std::to_string(l.start) + ".." + std::to_string(l.end) +
                               " x" + std::to_string(l.repeat);
            if (l.resolved) {
                // The bounds are tested first, so a loop gets at most one finding, and one that
                // ends outside the file is not also reported as ending elsewhere.
                if (l.start < 1 || l.start > l.end || static_cast<size_t>(l.end) > rows.size())
                    r.findings.push_back({n,
                                          what + " points outside the file (" +
                                              std::to_string(rows.size()) + " " + unit + "s)",
                                          FindingKind::kLoopOutside,
                                          with({std::to_string(rows.size())})});
                else if (l.end != n)
                    r.findings.push_back(
                        {n,
                         what + " names " + unit + " " + std::to_string(l.end) +
                             " as its end but sits in " + unit + " " + std::to_string(n),
                         FindingKind::kLoopEndsElsewhere, with({std::to_string(n)})});
            } else if (l.back >= n) {
                // The loop starts at row n - back, which has to be 1 or more: in row 5, 4 rows
                // back reaches row 1, while 5 rows back would be row 0.
                r.findings.push_back({n,
                                      "loop back " + std::to_string(l.back) + " x" +
                                          std::to_string(l.repeat) + " starts before the first " +
                                          unit,
                                      FindingKind::kLoopBackBeforeFirst,
                                      {std::to_string(l.back), std::to_string(l.repeat)}});
            }
        }
    }
    for (const auto &[key, at] : misuse) {
        auto [carrier, reason, taken_out] = key;
        std::string text = "carrier " + std::to_string(carrier);
        std::string since = unit + " " + std::to_string(taken_out);
        if (reason == 0)
            text += " used before it is brought in";
        else if (reason == 1)
            text += " used after it was taken out in " + since;
        else
            text += " taken out again, already out since " + since;
        // Left empty for a single row, since the finding's own row already names it. It is still
        // passed as the last argument, so the number of arguments depends on the reason alone.
        const std::string listed = at.size() > 1 ? row_list(at) : std::string();
        if (at.size() > 1)
            text += " (" + unit + "s " + listed + ")";
        // Indexed by the reason in the key, so the order has to follow the reasons 0, 1, 2.
        const FindingKind kinds[] = {FindingKind::kCarrierNotIn, FindingKind::kCarrierUsedAfterOut,
                                     FindingKind::kCarrierOutAgain};
        std::vector<std::string> args = {std::to_string(carrier)};
        if (reason != 0)
            args.push_back(std::to_string(taken_out));
        args.push_back(listed);
        r.findings.push_back({at.front(), text, kinds[reason], std::move(args)});
    }
    // The misuse findings were added after the walk and have to be merged in by row. Findings
    // about the whole file have row 0 and come first; the stable sort keeps those of one row in
    // the order they were found.
    std::stable_sort(r.findings.begin(), r.findings.end(),
                     [](const Finding &a, const Finding &b) { return a.row < b.row; });
    for (auto &[c, s] : spans)
        r.carriers.push_back(s);
    for (int l = 1; l <= p.height; ++l)
        if (!used[static_cast<size_t>(l)])
            r.unused_lines.push_back(l);
    return r;
}

// The origin of a row with the source, or "outside the file".
std::string origin_of(const CheckReport &r, int row) {
    // Without any origins every row gives the fallback, so check_text() asks for an origin only
    // when the list is not empty.
    if (row >= 1 && static_cast<size_t>(row) <= r.origins.size())
        return r.origins[static_cast<size_t>(row - 1)];
    return "outside the file";
}

// check_pair() does not set the origins, so its report gives the bare name, such as "row 12"; with
// origins added, the matching one follows in brackets.
std::string row_name(const CheckReport &r, int row) {
    std::string s = std::string(r.unit()) + " " + std::to_string(row);
    if (row >= 1 && static_cast<size_t>(row) <= r.origins.size())
        s += " (" + r.origins[static_cast<size_t>(row - 1)] + ")";
    return s;
}

std::string check_text(const CheckReport &r) {
    std::string unit = r.unit();
    std::string s = r.name + ": " + layout_name(r.layout) + " layout, " + std::to_string(r.rows) +
                    " " + unit + (r.rows == 1 ? "" : "s") + ", pattern width " +
                    std::to_string(r.width) + ", height " + std::to_string(r.height) + "\n";
    s += "cast-on: " + r.cast_on.kind;
    if (r.cast_on.first)
        s += ", " + unit + "s " + std::to_string(r.cast_on.first) + "-" +
             std::to_string(r.cast_on.last) + " on pattern line " + std::to_string(r.cast_on.line);
    s += "\n";
    // Systems without carriers are skipped here, whereas check_node() lists all three with an
    // empty array where needed.
    for (int sys = 1; sys <= 3; ++sys)
        if (r.system_carriers[sys])
            s += "carriers of s" + std::to_string(sys) + ": " +
                 join(carriers_of(r.system_carriers[sys])) + "\n";
    for (const CarrierSpan &c : r.carriers) {
        s += "carrier " + std::to_string(c.carrier) + ": in " + ranges(c.in_rows) + ", out " +
             ranges(c.out_rows) + ", used " + std::to_string(c.first_use) + "-" +
             std::to_string(c.last_use);
        // Spans the whole use of the carrier, from its first bring-in to its last take-out, even
        // if it went out and came back in between.
        if (!r.origins.empty() && !c.in_rows.empty() && !c.out_rows.empty())
            s += " (in: " + origin_of(r, c.in_rows.front()) +
                 "; out: " + origin_of(r, c.out_rows.back()) + ")";
        s += "\n";
    }
    for (const LoopSpan &l : r.loops) {
        // A resolved loop names its own first and last row. Otherwise just the row it ends at and
        // the distance back are known, and they are printed as they stand.
        if (l.loop.resolved)
            s += "loop: " + unit + "s " + std::to_string(l.loop.start) + "-" +
                 std::to_string(l.loop.end) + " x" + std::to_string(l.loop.repeat) +
                 (r.origins.empty() ? std::string()
                                    : " (from " + origin_of(r, l.loop.start) + " to " +
                                          origin_of(r, l.loop.end) + ")") +
                 "\n";
        else
            s += "loop: ends at " + unit + " " + std::to_string(l.row) + ", " +
                 std::to_string(l.loop.back) + " main rows back, x" +
                 std::to_string(l.loop.repeat) + "\n";
    }
    if (r.loops.empty())
        s += "loops: none\n";
    s += "lines never used: " + ranges(r.unused_lines) + "\n";
    for (const std::string &line : r.source_lines)
        s += line + "\n";
    if (r.findings.empty()) {
        s += "consistent\n";
    } else {
        s += std::to_string(r.findings.size()) + " inconsistenc" +
             (r.findings.size() == 1 ? "y" : "ies") + ":\n";
        for (const Finding &f : r.findings)
            s += (f.row ? row_name(r, f.row) : std::string("file")) + ": " + f.text + "\n";
    }
    return s;
}

Node check_node(const CheckReport &r) {
    Node n;
    n.add("files", Node::string(r.name));
    n.add("layout", Node::string(layout_name(r.layout)));
    // This key follows the layout, as "rows" or "records", so a reader of the tree has to check
    // the layout before looking it up.
    n.add(std::string(r.unit()) + "s", static_cast<long long>(r.rows));
    n.add("width", r.width);
    n.add("height", r.height);
    // Each reference from add() is filled before the next member is added to the same parent, here
    // and below. Keep that order when adding members, so that no reference is held across a change
    // to its parent.
    Node &c = n.add("cast_on", Node{});
    c.add("kind", Node::string(r.cast_on.kind));
    c.add("first", r.cast_on.first);
    c.add("last", r.cast_on.last);
    c.add("line", r.cast_on.line);
    Node &sys = n.add("system_carriers", Node::array());
    for (int s = 1; s <= 3; ++s) {
        Node e;
        e.add("system", s);
        e.add("carriers", Node::numbers(carriers_of(r.system_carriers[s])));
        sys.items.push_back(std::move(e));
    }
    Node &cs = n.add("carriers", Node::array());
    for (const CarrierSpan &s : r.carriers) {
        Node e;
        e.add("carrier", s.carrier);
        e.add("in", Node::numbers(s.in_rows));
        e.add("out", Node::numbers(s.out_rows));
        e.add("first_use", s.first_use);
        e.add("last_use", s.last_use);
        cs.items.push_back(std::move(e));
    }
    Node &ls = n.add("loops", Node::array());
    for (const LoopSpan &l : r.loops) {
        Node e;
        e.add("row", l.row);
        // Flags are written as 1 or 0, as is "consistent" at the end.
        e.add("resolved", l.loop.resolved ? 1 : 0);
        e.add("start", l.loop.start);
        e.add("end", l.loop.end);
        e.add("back", l.loop.back);
        e.add("repeat", l.loop.repeat);
        ls.items.push_back(std::move(e));
    }
    n.add("unused_lines", Node::numbers(r.unused_lines));
    // The whole member is absent, not empty, when the report names no source.
    if (!r.source_name.empty()) {
        Node &src = n.add("source", Node{});
        src.add("file", Node::string(r.source_name));
        Node &origins = src.add("origins", Node::array());
        for (const std::string &o : r.origins)
            origins.items.push_back(Node::string(o));
        Node &lines = src.add("summary", Node::array());
        for (const std::string &l : r.source_lines)
            lines.items.push_back(Node::string(l));
    }
    Node &fs = n.add("inconsistencies", Node::array());
    for (const Finding &f : r.findings) {
        Node e;
        // Row 0 is passed on as it is for a finding about the whole file, where check_text()
        // prints "file".
        e.add("row", f.row);
        e.add("text", Node::string(f.text));
        fs.items.push_back(std::move(e));
    }
    n.add("consistent", r.findings.empty() ? 1 : 0);
    return n;
}

}  // namespace kolvar::inspect
