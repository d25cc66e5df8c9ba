#include "caston/cast_on_elastic.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/choose.h"
#include "caston/bring_in_rows.h"
#include "caston/elastic_lines.h"
#include "caston/stitch_line.h"
#include "control/control_image.h"
#include "files/file_io.h"
#include "pattern/pattern_stage.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace tarvo {

namespace {

// The rows before this one are the translated cast-on rows and are never filtered.
inline constexpr size_t kFirstFilteredRow = 4;
// Where the kept rows start when no knitting row or end of the cast-on is found.
inline constexpr size_t kDefaultKeepFrom = 8;
// The end of the cast-on is looked for only in the rows before this one.
inline constexpr size_t kCastOnSearchEnd = 50;

// Carriers that mark a knitting row: any but 7 and 8 on system 1, any but 8 on system 2.
inline constexpr uint8_t kKnitCarriersSys1 = static_cast<uint8_t>(~(carrier_bit(7) | kCarrier8));
inline constexpr uint8_t kKnitCarriersSys2 = static_cast<uint8_t>(~kCarrier8);

// True when the row takes carrier 8 out of system 1 or 2. Both tests look at carrier 8 of
// system 1, which is where a take-out of carrier 8 leaves it in the translated rows.
bool ends_cast_on(ConstControlRow r) {
    const bool sys1_out =
        (r.carrier_mode(1) & carrier_mode::kTakeOutBit) && (r.carriers(1) & kCarrier8);
    const bool sys2_out =
        (r.carrier_mode(2) & carrier_mode::kTakeOutBit) && (r.carriers(1) & kCarrier8);
    return sys1_out || sys2_out;
}

// Replace mode (press-line mode 0) appends seven lines; every other mode keeps the press line
// and appends one.
bool replaces_press_line(const Conversion &c) {
    return c.options.press_line_mode() == 0;
}
int added_lines(const Conversion &c) {
    return replaces_press_line(c) ? 7 : 1;
}

struct PassState {
    const uint8_t *lines;  // the pattern buffer: H lines as read and the extra line
    size_t line_count;     // H + 1
    size_t row_bytes;
    int first_knit_row = -1;
    int cast_on_end = -1;
    int last_carrier8_row = -1;  // the last filtered row that names carrier 8
    // The colours of every line, taken once: rows knit the same lines over and over (see
    // LineColours).
    std::vector<uint16_t> line_colours;
};

// The colours of the lines of the pattern buffer, line l (from 1) at index l and index 0 for
// every line outside the buffer (no colours).
struct LineColours {
    const uint16_t *colours;
    size_t line_count;
    uint16_t of(uint16_t line) const { return colours[line <= line_count ? line : 0]; }
};

// Limits the selections of block K to the colours its line holds; a system with carriers also
// selects colour 15 (`colour15` is that bit, or 0). Returns true when the block knits (marks
// its row). Worked out without branches: the actions and lines of a program's rows follow no
// pattern the processor could guess.
template <int K>
bool filter_block(const LineColours &lines, ControlRow r, uint16_t colour15) {
    const uint16_t line = r.pattern_line(K);
    // All ones when the block acts on a line, else 0.
    const uint16_t acts = mask_if<uint16_t>(((r.action(K) | r.action_copy(K)) != 0) & (line != 0));
    const uint16_t limit = static_cast<uint16_t>((lines.of(line) & acts) | ~acts);
    r.set_select_b(K, static_cast<uint16_t>((r.select_b(K) | (colour15 & acts)) & limit));
    r.set_select_a(K, static_cast<uint16_t>(r.select_a(K) & limit));
    const uint8_t a = r.action(K);
    return (a == action::kKnit) | (a == action::kKnitBothBeds) | (a == action::kKnitFacingSelect);
}

// Colour 15 when the system has carriers, else 0.
inline uint16_t colour15_for(uint8_t carriers) {
    return static_cast<uint16_t>(colour_bit(15) & mask_if<uint16_t>(carriers != 0));
}

// The last row seen so far with each row number, kept as the filter walks down the rows, so
// that a loop finds its start row in one look whatever its length. Row numbers are 16-bit; 0
// stands for no row, which is never wrong, as row 0 is never a loop's start.
class RowNumberIndex {
  public:
    RowNumberIndex() : last_(size_t{1} << 16, 0) {}
    // Rows are counted in 32 bits: a source the reader accepts holds far fewer.
    void note(uint16_t number, size_t row) { last_[number] = static_cast<uint32_t>(row); }
    size_t at(uint16_t number) const { return last_[number]; }

  private:
    std::vector<uint32_t> last_;
};

// Filters the rows from the fifth on and turns their loops into loop link entries.
void filter_rows(PassState &s, uint8_t *rows, size_t row_count, LoopLinkTable &links) {
    s.line_colours.assign(s.line_count + 1, 0);
    for (size_t l = 0; l < s.line_count; ++l)
        s.line_colours[l + 1] = colour_set(s.lines + s.row_bytes * l, s.row_bytes);
    const LineColours lines{s.line_colours.data(), s.line_count};
    links.present = true;
    links.entries.assign(row_count, LoopLinkEntry{});
    links.count = 0;
    // Row 0 is never a loop's start; the translated cast-on rows after it can be.
    RowNumberIndex last_seen;
    for (size_t j = 1; j < std::min(kFirstFilteredRow, row_count); ++j)
        last_seen.note(ConstControlRow(rows + kControlRecordSize * j).row_number(), j);
    for (size_t i = kFirstFilteredRow; i < row_count; ++i) {
        ControlRow r(rows + kControlRecordSize * i);
        const int index = static_cast<int>(i);
        if (s.first_knit_row < 0 && (r.carriers(1) & kKnitCarriersSys1))
            s.first_knit_row = index;
        const uint16_t sys1_colour15 = colour15_for(r.carriers(1));
        bool marked = filter_block<0>(lines, r, sys1_colour15);
        marked |= filter_block<1>(lines, r, sys1_colour15);
        if (s.first_knit_row < 0 && (r.carriers(2) & kKnitCarriersSys2))
            s.first_knit_row = index;
        const uint16_t sys2_colour15 = colour15_for(r.carriers(2));
        marked |= filter_block<2>(lines, r, sys2_colour15);
        marked |= filter_block<3>(lines, r, sys2_colour15);
        r.byte(row::kRowWordHigh) &= choose<uint8_t>(marked, 0xFE, 0xFF);

        if (r.loop_back() >= 1) {
            // The loop starts at the nearest earlier row with the start row's number; without
            // one, the distance in main rows stands for the distance in rows.
            const int start_number = static_cast<int>(r.row_number()) - r.loop_back();
            int span = index - start_number;
            if (start_number >= 0) {
                if (const size_t j = last_seen.at(static_cast<uint16_t>(start_number)); j != 0)
                    span = static_cast<int>(i - j);
            }
            LoopLinkEntry &e = links.entries[static_cast<size_t>(links.count)];
            e.span = static_cast<uint16_t>(span);
            e.end_index = static_cast<uint16_t>(i);
            e.repeat_count = r.repeat_count();
            ++links.count;
            r.set_loop_back(static_cast<uint16_t>(links.count));
            r.set_loop_end_row(0);
            r.set_repeat_count(0);
        }
        r.byte(row::kKeptMark98) = stamp::kKeptRow98;
        last_seen.note(r.row_number(), i);
        if ((r.carriers(1) | r.carriers(2)) & kCarrier8)
            s.last_carrier8_row = index;
        if (i < kCastOnSearchEnd && ends_cast_on(ConstControlRow(r.data())))
            s.cast_on_end = index + 1;
    }
}

// Whether block K of the row knits from a line of the pattern as read (1 to height).
template <int K>
inline uint16_t knitted_line(ConstControlRow r, size_t height) {
    const uint16_t line = r.pattern_line(K);
    const bool acts = (r.action(K) | r.action_copy(K)) != 0;
    return acts && line >= 1 && line <= height ? line : 0;
}

// The lines of the pattern as read that the first `replaced` rows knit and no later row does.
std::vector<uint16_t> lines_only_replaced_rows_knit(const uint8_t *rows, size_t row_count,
                                                    size_t replaced, size_t height) {
    // 1: knitted by a replaced row, 2: by a kept row.
    std::vector<uint8_t> by(height + 1, 0);
    for (size_t i = 0; i < row_count; ++i) {
        const ConstControlRow r(rows + kControlRecordSize * i);
        const uint8_t mark = i < replaced ? 1 : 2;
        by[knitted_line<0>(r, height)] |= mark;
        by[knitted_line<1>(r, height)] |= mark;
        by[knitted_line<2>(r, height)] |= mark;
        by[knitted_line<3>(r, height)] |= mark;
    }
    std::vector<uint16_t> lost;
    for (size_t l = 1; l <= height; ++l)
        if (by[l] == 1)
            lost.push_back(static_cast<uint16_t>(l));
    return lost;
}

// "1-4" for lines 1 to 4, "1, 3-4" for lines 1, 3 and 4.
std::string number_ranges(const std::vector<uint16_t> &numbers) {
    std::string out;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (!out.empty())
            out += ", ";
        out += std::to_string(numbers[i]);
        if (j > i)
            out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

// The origins of the new start followed by those of the kept rows; the replaced rows go to
// the dropped ones.
void follow_new_start(RowOrigins &origins, const ElasticImages &out) {
    std::vector<RowOrigin> &rows = origins.rows;
    const size_t replaced = std::min(out.replaced_rows, rows.size());
    for (size_t i = 0; i < replaced; ++i)
        origins.drop(rows[i], DropReason::kReplacedByCastOn);
    std::vector<RowOrigin> made;
    auto add = [&](size_t n, RowMaker maker) {
        RowOrigin o;
        o.maker = maker;
        made.insert(made.end(), n, o);
    };
    add(out.bring_in_rows, RowMaker::kBringIn);
    add(out.closing_rows, RowMaker::kClosing);
    add(out.keep_rows, RowMaker::kKeep);
    made.insert(made.end(), rows.begin() + static_cast<long>(replaced), rows.end());
    rows = std::move(made);
}

void append_row(Bytes &out, const uint8_t *row) {
    out.insert(out.end(), row, row + kControlRecordSize);
}

// One knitting block of a keep row: the elastic line with action 8 and a selection.
void keep_block(ControlRow r, int k, uint16_t line, uint16_t select, uint8_t copy) {
    r.set_pattern_line(k, line);
    r.set_action(k, action::kSelectBOnly);
    r.set_select_b(k, select);
    r.set_action_copy(k, copy);
}

// The short cast-on rows of keep mode over the elastic line, carrier 8 knitting them.
void write_keep_rows(Bytes &out, const uint8_t *template_row, uint16_t line, int parity,
                     bool fifth_row, bool carrier8_stays) {
    const uint16_t pa = parity == 1 ? colour_bit(5) : colour_bit(4);
    const uint16_t pb = parity == 1 ? colour_bit(4) : colour_bit(5);

    RowImage first = start_row_from(template_row);
    ControlRow r1(first.data());
    keep_block(r1, 0, line, pa, 0);
    keep_block(r1, 1, line, pb, 0);
    r1.set_carriers(1, kCarrier8);
    r1.set_carrier_mode(1, carrier_mode::kBringIn);
    append_row(out, first.data());

    // Carrier 8 goes out again after the second row unless a kept row still uses it.
    RowImage second = start_row_from(template_row);
    ControlRow r2(second.data());
    keep_block(r2, 2, line, pb, 0);
    keep_block(r2, 3, line, pa, 0);
    r2.set_carriers(2, kCarrier8);
    r2.set_carrier_mode(2, carrier8_stays ? carrier_mode::kPlain : carrier_mode::kTakeOut);
    append_row(out, second.data());

    RowImage third = start_row_from(template_row);
    ControlRow r3(third.data());
    keep_block(r3, 0, line, colour_bit(3), action::kSelectBOnly);
    r3.set_pattern_line(1, line);
    r3.set_pattern_line(2, line);
    keep_block(r3, 3, line, colour_bit(3), action::kSelectBOnly);
    append_row(out, third.data());

    append_row(out, start_row_from(template_row).data());

    if (fifth_row) {
        ControlRow r1again(first.data());
        r1again.set_carrier_mode(1, carrier_mode::kPlainMarked);
        append_row(out, first.data());
    }
}

}  // namespace

StageStatus elastic_pass_in_place(Conversion &c, const CarrierSummary &carriers,
                                  const Bytes &pattern, Bytes &control, ElasticImages &out) {
    if (pattern.size() < kPatternHeaderSize)
        return StageStatus::kDamaged;
    const int width = static_cast<int16_t>(pattern_width(pattern.data()));
    const int height = static_cast<int16_t>(pattern_height(pattern.data()));
    if (width == 0 || height == 0)
        return StageStatus::kEmpty;
    if (width < 0 || height < 0)
        return StageStatus::kDamaged;
    const size_t row_bytes = static_cast<size_t>(width / 2);
    const size_t h = static_cast<size_t>(height);
    if (!ByteSlice(pattern.data(), pattern.size()).has(kPatternHeaderSize, h * row_bytes))
        return StageStatus::kDamaged;
    const bool replace = replaces_press_line(c);
    const int final_height = height + added_lines(c);
    if (final_height > kMaxPatternExtent)
        return StageStatus::kPatternTooLarge;

    // The pattern buffer: the lines as read and one extra line.
    Bytes lines(pattern.begin() + kPatternHeaderSize,
                pattern.begin() + static_cast<long>(kPatternHeaderSize + h * row_bytes));
    lines.resize((h + 1) * row_bytes, 0);
    uint8_t *extra = lines.data() + h * row_bytes;
    const uint8_t *line1 = lines.data();

    // The rows are filtered where they lie; the new start is made from row 0 as read.
    const size_t row_count = control_row_count(control.size());
    uint8_t *const rows = control.data() + kControlHeaderSize;
    RowImage first_row{};
    if (row_count > 0)
        std::copy_n(rows, kControlRecordSize, first_row.begin());
    const uint8_t *row0 = row_count > 0 ? first_row.data() : nullptr;

    build_elastic_line(lines.data(), h + 1, width, rows, row_count);
    const Bytes elastic(extra, extra + row_bytes);
    StitchEdges edges;
    if (replace) {
        std::fill(extra, extra + row_bytes, 0);
        edges = build_stitch_line(line1, row_bytes, extra);
    }
    const int parity = start_parity(line1, row_bytes);
    const uint16_t working_height = static_cast<uint16_t>(height + (replace ? 6 : 1));

    // The new pattern: the lines as read, then the lines the new start knits from.
    out.pattern.assign(kPatternHeaderSize, 0);
    set_pattern_width(out.pattern.data(), static_cast<uint16_t>(width));
    set_pattern_height(out.pattern.data(), static_cast<uint16_t>(final_height));
    out.pattern.insert(out.pattern.end(), lines.begin(),
                       lines.begin() + static_cast<long>(h * row_bytes));
    if (replace) {
        const MarkerLines m = build_marker_lines(width, edges.first, edges.last);
        for (const Bytes *l : {&m.left_colour, &m.left_fill, &m.right_colour, &m.right_fill})
            out.pattern.insert(out.pattern.end(), l->begin(), l->end());
        out.pattern.insert(out.pattern.end(), extra, extra + row_bytes);
        out.pattern.insert(out.pattern.end(), elastic.begin(), elastic.end());
    }
    out.pattern.insert(out.pattern.end(), elastic.begin(), elastic.end());

    PassState s{lines.data(), h + 1, row_bytes, -1, -1, -1, {}};
    LoopLinkTable links;
    filter_rows(s, rows, row_count, links);
    out.first_knit_row = s.first_knit_row;
    out.cast_on_end = s.cast_on_end;
    const int from = replace ? s.cast_on_end : s.first_knit_row;
    out.keep_from = from >= 0 ? static_cast<size_t>(from) : kDefaultKeepFrom;

    // The new control file: the new start, then the filtered rows from keep_from on.
    Bytes start;
    start.reserve(control_row_offset(kNewStartRoom));
    start.assign(kControlHeaderSize, 0);
    if (replace) {
        const uint8_t used = carriers.used;
        out.bring_in_rows = write_bring_in_rows(start, working_height, used, carriers.init_dir);
        const auto closing = build_closing_rows(row0, working_height, parity, used);
        for (const RowImage &r : closing)
            append_row(start, r.data());
        out.closing_rows = closing.size();
    } else {
        // Carrier 8 stays when a kept row names it: the filter noted the last row that does.
        // The kept rows are all filtered ones: keep_from is the default row 8 or a row the
        // filter found, from row kFirstFilteredRow on.
        static_assert(kDefaultKeepFrom >= kFirstFilteredRow);
        const bool carrier8_stays =
            s.last_carrier8_row >= 0 && static_cast<size_t>(s.last_carrier8_row) >= out.keep_from;
        const bool fifth_row = s.first_knit_row >= 0 && s.first_knit_row % 2 == 1;
        write_keep_rows(start, row0, working_height, parity, fifth_row, carrier8_stays);
        out.keep_rows = control_row_count(start.size());
    }
    out.replaced_rows = std::min(out.keep_from, row_count);
    out.lost_lines = lines_only_replaced_rows_knit(rows, row_count, out.replaced_rows, h);
    // The kept rows lie together at the end of the filtered rows: the new start takes the place
    // of the header and the rows before them, in the same image. A partial record after the
    // last row is dropped.
    control.resize(control_row_offset(row_count), 0);
    replace_front(control, control_row_offset(std::min(out.keep_from, row_count)), start);
    out.control = std::move(control);

    out.tables.used_lines.present = true;
    out.tables.used_lines.used.assign(static_cast<size_t>(working_height) + 1, 0);
    out.tables.loop_links = std::move(links);
    return StageStatus::kOk;
}

StageStatus elastic_pass(Conversion &c, const CarrierSummary &carriers, const Bytes &pattern,
                         const Bytes &control, ElasticImages &out) {
    Bytes rows = control;
    return elastic_pass_in_place(c, carriers, pattern, rows, out);
}

StageStatus cast_on_elastic(Conversion &c, const CarrierSummary &carriers, CastOnTables &handed_on,
                            RowOrigins *origins) {
    const Bytes &pattern = c.pattern_image;
    ElasticImages out;
    const StageStatus status = elastic_pass_in_place(c, carriers, pattern, c.control_image, out);
    switch (status) {
        case StageStatus::kOk:
            break;
        case StageStatus::kEmpty:
            say<Diag::kPatternEmptyForCastOn>(c, pattern_path(c.working_path),
                                              pattern_width(pattern.data()),
                                              pattern_height(pattern.data()));
            return status;
        case StageStatus::kDamaged:
            say<Diag::kPatternDamaged>(c, pattern_path(c.working_path));
            return status;
        case StageStatus::kPatternTooLarge:
            say_pattern_too_large(c, pattern_width(pattern.data()),
                                  static_cast<size_t>(pattern_height(pattern.data())) +
                                      static_cast<size_t>(added_lines(c)));
            return status;
        default:  // the pass gives no other status
            return status;
    }
    if (!out.lost_lines.empty()) {
        const std::string rows =
            out.replaced_rows == 1 ? std::string("1") : "1-" + std::to_string(out.replaced_rows);
        if (out.lost_lines.size() == 1)
            say<Diag::kCastOnReplacedKnittingLine>(c, rows, number_ranges(out.lost_lines));
        else
            say<Diag::kCastOnReplacedKnitting>(c, rows, number_ranges(out.lost_lines));
    }
    if (origins) [[unlikely]]
        follow_new_start(*origins, out);
    // Both images are made anew.
    c.pattern_image = std::move(out.pattern);
    c.control_image = std::move(out.control);
    handed_on = std::move(out.tables);
    return StageStatus::kOk;
}

}  // namespace tarvo
