#include "decode/chart.h"

#include <algorithm>
#include <string>
#include <vector>

#include "decode/control_decode.h"
#include "decode/font.h"
#include "decode/knit_rows.h"
#include "decode/legend.h"
#include "decode/pattern_decode.h"

namespace kolvar::inspect {

namespace {

constexpr Rgb kWhite = {0xFF, 0xFF, 0xFF};
constexpr Rgb kIdleNeedle = {0xE4, 0xE4, 0xE4};  // needles of a knitting bed it does not select
constexpr Rgb kCastOn = {0xFF, 0xEE, 0xB0};      // background of the cast-on rows
constexpr Rgb kSeparator = {0xD0, 0xD0, 0xD0};
// Carrier chips are numbered and stand in their carrier's column, so they need no colour of
// their own: one neutral stone grey that no pattern colour is, under the carrier's number.
constexpr Rgb kChipColour = {0xB4, 0xAC, 0x9E};
constexpr int kGap = 6;
// The needle axis under the beds: a tick per needle, numbers from needle 1.
constexpr int kTick = 2;

int digit_count(int n) {
    return static_cast<int>(std::to_string(n).size());
}

// Pixels of selection B only are drawn dotted, selection A solid.
bool dotted_ink(int x, int y) {
    return (x + y) % 2 == 0;
}

void fill(Image &im, int x, int y, int w, int h, Rgb c) {
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx)
            put_pixel(im, x + dx, y + dy, c);
}

// A carrier's chip: stone grey, framed when the carrier is brought in, dark when it is taken
// out, with the carrier's number in it when the chip has room for the digit and a pixel
// around it.
void chip(Image &im, int x, int y, int w, int h, int carrier, CarrierMode mode) {
    const bool out = mode == CarrierMode::kOut;
    fill(im, x, y, w, h, out ? kInkColour : carrier_colour(carrier));
    if (mode == CarrierMode::kIn) {
        for (int dx = 0; dx < w; ++dx) {
            put_pixel(im, x + dx, y, kInkColour);
            put_pixel(im, x + dx, y + h - 1, kInkColour);
        }
        for (int dy = 0; dy < h; ++dy) {
            put_pixel(im, x, y + dy, kInkColour);
            put_pixel(im, x + w - 1, y + dy, kInkColour);
        }
    }
    if (w >= kGlyphWidth + 2 && h >= kGlyphHeight + 2)
        draw_text(std::to_string(carrier), x + (w - kGlyphWidth) / 2, y + (h - kGlyphHeight) / 2, 1,
                  [&](int px, int py) { put_pixel(im, px, py, out ? kWhite : kInkColour); });
}

// The colours the pattern holds, colour 0 (empty) left out.
std::vector<int> colours_in(const Pattern &p) {
    std::vector<int> v = pattern_colours(p);
    if (!v.empty() && v.front() == 0)
        v.erase(v.begin());
    return v;
}

// At most this many loop brackets side by side: a program whose loops overlap deeper (every
// row ending a loop over thousands of rows, say) would otherwise give a chart as wide as it is
// long.
constexpr int kLoopLanes = 24;
// Pixels kept free above and below a bracket's repeat count, which can reach past a short loop.
constexpr int kLabelRoom = 7;

// The rows a loop bracket spans, from 1, within the rows of the chart.
struct Bracket {
    int first = 0, last = 0;
};

Bracket bracket_of(const LoopSpan &l, int n) {
    int first = l.loop.resolved ? l.loop.start : l.row - l.loop.back;
    int last = l.loop.resolved ? l.loop.end : l.row;
    first = std::clamp(first, 1, std::max(n, 1));
    last = std::clamp(last, first, std::max(n, 1));
    return {first, last};
}

// The lane (column) of every loop's bracket, or -1 for a loop left out: loops taken in the order
// of their first rows (a counting sort over the rows) go to the leftmost lane whose last bracket
// ends `gap_rows` rows before theirs begins, so that brackets in a lane never touch. With a
// bounded number of lanes each loop looks at a bounded number of them, and the brackets of one
// lane ink each row at most once.
std::vector<int> loop_lanes(const std::vector<LoopSpan> &loops, int n, int gap_rows, int *lanes,
                            size_t *left_out) {
    std::vector<size_t> starting(static_cast<size_t>(std::max(n, 1)) + 2, 0);
    for (const LoopSpan &l : loops)
        ++starting[static_cast<size_t>(bracket_of(l, n).first)];
    for (size_t r = 1; r < starting.size(); ++r)
        starting[r] += starting[r - 1];
    std::vector<size_t> order(loops.size());
    for (size_t j = loops.size(); j-- > 0;)
        order[--starting[static_cast<size_t>(bracket_of(loops[j], n).first)]] = j;

    std::vector<int> lane_of(loops.size(), -1);
    int lane_last[kLoopLanes] = {};
    *lanes = 0;
    *left_out = 0;
    for (size_t j : order) {
        const Bracket b = bracket_of(loops[j], n);
        int k = 0;
        while (k < *lanes && lane_last[k] + gap_rows >= b.first)
            ++k;
        if (k == kLoopLanes) {
            ++*left_out;
            continue;
        }
        *lanes = std::max(*lanes, k + 1);
        lane_last[k] = b.last;
        lane_of[j] = k;
    }
    return lane_of;
}

// The systems a chart row shows: two in the two-system layout, else one, and more when a bed
// names a higher system.
int chart_systems(const std::vector<KnitRow> &rows, Layout layout) {
    int systems = layout == Layout::kTwoSystem ? 2 : 1;
    for (const KnitRow &k : rows)
        for (const BedWork &b : k.beds)
            if (b.action)
                systems = std::max(systems, b.system);
    return systems;
}

Pattern chart_pattern(const tarvo::Bytes &dat, Layout layout) {
    bool pattern_two = fit_pattern_two(dat).fits &&
                       (layout == Layout::kTwoSystem || !fit_pattern_single(dat).fits);
    return decode_pattern(dat, pattern_two ? Layout::kTwoSystem : Layout::kSingleSystem);
}

std::vector<ChartLegendItem> legend_items(const Pattern &p, int systems, bool records,
                                          const ChartOptions &o) {
    std::vector<ChartLegendItem> items;
    auto word = [&](LegendWord w) { items.push_back({nullptr, w, {}, false}); };
    auto number = [&](int n) {
        items.push_back({nullptr, LegendWord::kNone, std::to_string(n), false});
    };
    auto swatch = [&](Legend::Painter paint) {
        items.push_back({std::move(paint), LegendWord::kNone, {}, false});
    };
    auto solid = [&](Rgb colour) { swatch(Legend::solid_painter(colour)); };
    auto line_break = [&] { items.push_back({nullptr, LegendWord::kNone, {}, true}); };
    if (records)
        word(o.bottom_up ? LegendWord::kRecordOneAtBottom : LegendWord::kRecordOneAtTop);
    else
        word(o.bottom_up ? LegendWord::kRowOneAtBottom : LegendWord::kRowOneAtTop);
    line_break();
    if (systems == 1)
        word(records ? LegendWord::kEachRecordOneSystem : LegendWord::kEachRowOneSystem);
    else if (o.bottom_up)
        word(records ? LegendWord::kEachRecordS1Lowest : LegendWord::kEachRowS1Lowest);
    else
        word(records ? LegendWord::kEachRecordS1OnTop : LegendWord::kEachRowS1OnTop);
    if (systems == 3)
        word(LegendWord::kAndS3);
    line_break();
    word(LegendWord::kColours);
    for (int v : colours_in(p)) {
        solid(colour_of(static_cast<uint8_t>(v)));
        number(v);
    }
    line_break();
    solid(colour_of(1));
    word(LegendWord::kSelectionA);
    swatch([](Image &im, int x, int y) {
        for (int dy = 0; dy < Legend::kSwatch; ++dy)
            for (int dx = 0; dx < Legend::kSwatch; ++dx)
                put_pixel(im, x + dx, y + dy, dotted_ink(dx, dy) ? colour_of(1) : kWhite);
    });
    word(LegendWord::kSelectionB);
    solid(kIdleNeedle);
    word(LegendWord::kNotSelected);
    solid(kCastOn);
    word(LegendWord::kCastOnRows);
    line_break();
    word(LegendWord::kCarriers);
    swatch([](Image &im, int x, int y) {
        chip(im, x, y, Legend::kSwatch, Legend::kSwatch, 1, CarrierMode::kPlain);
    });
    word(LegendWord::kKnits);
    swatch([](Image &im, int x, int y) {
        chip(im, x, y, Legend::kSwatch, Legend::kSwatch, 1, CarrierMode::kIn);
    });
    word(LegendWord::kBroughtIn);
    swatch([](Image &im, int x, int y) {
        chip(im, x, y, Legend::kSwatch, Legend::kSwatch, 1, CarrierMode::kOut);
    });
    word(LegendWord::kTakenOut);
    swatch([](Image &im, int x, int y) {
        for (int dy = 0; dy < Legend::kSwatch; ++dy)
            put_pixel(im, x + 2, y + dy, kInkColour);
        for (int dx = 2; dx < 6; ++dx) {
            put_pixel(im, x + dx, y, kInkColour);
            put_pixel(im, x + dx, y + Legend::kSwatch - 1, kInkColour);
        }
    });
    word(LegendWord::kLoopTimes);
    return items;
}

}  // namespace

Rgb carrier_colour(int n) {
    return n >= 1 && n <= 8 ? kChipColour : kInkColour;
}

std::string_view legend_english(LegendWord word) {
    switch (word) {
        case LegendWord::kNone:
            return {};
        case LegendWord::kRowOneAtBottom:
            return "row 1 at the bottom";
        case LegendWord::kRowOneAtTop:
            return "row 1 at the top";
        case LegendWord::kEachRowOneSystem:
            return "each row: the system on both beds";
        case LegendWord::kEachRowS1Lowest:
            return "each row: s1 lowest, then s2";
        case LegendWord::kEachRowS1OnTop:
            return "each row: s1 on top, then s2";
        case LegendWord::kAndS3:
            return "and s3";
        case LegendWord::kColours:
            return "colours:";
        case LegendWord::kSelectionA:
            return "selection a";
        case LegendWord::kSelectionB:
            return "selection b";
        case LegendWord::kNotSelected:
            return "not selected";
        case LegendWord::kCastOnRows:
            return "cast-on rows";
        case LegendWord::kRecordOneAtBottom:
            return "record 1 at the bottom";
        case LegendWord::kRecordOneAtTop:
            return "record 1 at the top";
        case LegendWord::kEachRecordOneSystem:
            return "each record: the system on both beds";
        case LegendWord::kEachRecordS1Lowest:
            return "each record: s1 lowest, then s2";
        case LegendWord::kEachRecordS1OnTop:
            return "each record: s1 on top, then s2";
        case LegendWord::kCarriers:
            return "carriers, by number:";
        case LegendWord::kKnits:
            return "knits";
        case LegendWord::kBroughtIn:
            return "brought in";
        case LegendWord::kTakenOut:
            return "taken out";
        case LegendWord::kLoopTimes:
            return "loop, xN times";
    }
    return {};
}

std::vector<ChartLegendItem> chart_legend(const tarvo::Bytes &con, const tarvo::Bytes &dat,
                                          const CheckReport &report, const ChartOptions &options) {
    std::vector<KnitRow> rows = knit_rows(con, report.layout);
    return legend_items(chart_pattern(dat, report.layout), chart_systems(rows, report.layout),
                        report.layout != Layout::kTwoSystem, options);
}

Image draw_chart(const tarvo::Bytes &con, const tarvo::Bytes &dat, const CheckReport &report,
                 const ChartOptions &o) {
    const int s = std::max(1, o.scale);
    // Rows of the two-system layout, records of the single-system one, as in the table.
    const std::string unit = report.unit();
    std::vector<KnitRow> rows = knit_rows(con, report.layout);
    Pattern p = chart_pattern(dat, report.layout);
    const int n = static_cast<int>(rows.size());
    const int systems = chart_systems(rows, report.layout);
    const int band = systems * s + 1;

    // Row numbers: every row when the digits fit in a band, else row 1 and every 2nd, 5th,
    // 10th, ... row, so that numbers never touch however thin the rows are.
    const int factor = std::max(1, band / 10);
    const int digit_h = kGlyphHeight * factor;
    const int step = label_step(band, digit_h);
    // The number column is at least as wide as its heading.
    const int numbers_w =
        std::max(factor * kGlyphAdvance * digit_count(std::max(n, 1)) + 4, text_width(unit, 1) + 2);
    const int panel_w = std::max(p.width, 1) * s;
    const int chip_w = std::max(6, s + 2);
    // Needle numbers: needle 1 and every 2nd, 5th, 10th, ... needle whose number keeps a blank
    // pixel from the next one.
    const int needle_label_w = text_width(std::to_string(std::max(p.width, 1)), 1);
    const int needle_step = label_step(s, needle_label_w + 1);
    const int axis_h = kTick + 1 + kGlyphHeight + 1;
    const int chips_w = 8 * (chip_w + 1);
    const int loop_w = 10 + text_width("x" + std::to_string(999), 1);
    int lanes = 0;
    size_t loops_left_out = 0;
    const std::vector<int> lane_of =
        loop_lanes(report.loops, n, (kLabelRoom + band - 1) / band, &lanes, &loops_left_out);
    const int loops_w = std::max(1, lanes) * loop_w;

    const int x_numbers = 0;
    const int x_bed0 = x_numbers + numbers_w + kGap;
    const int x_bed1 = x_bed0 + panel_w + kGap;
    const int x_chips = x_bed1 + panel_w + kGap;
    const int x_loops = x_chips + chips_w + kGap;
    // Two heading lines: the columns, then the number of each carrier above its chips.
    const int header_h = 2 * (kGlyphHeight + 2) + 2;
    // A number centred on a thin row reaches past the first and last bands: keep room for it.
    const int overhang = std::max(0, (digit_h - (band - 1) + 1) / 2);
    const int body_top = header_h + overhang;
    const int body_h = n * band;

    Legend legend;
    if (o.legend) {
        for (const ChartLegendItem &item :
             legend_items(p, systems, report.layout != Layout::kTwoSystem, o)) {
            if (item.line_break)
                legend.line_break();
            else if (item.swatch)
                legend.swatch(item.swatch);
            else if (item.word != LegendWord::kNone)
                legend.text(std::string(legend_english(item.word)));
            else
                legend.text(item.number);
        }
    }

    int width = x_loops + loops_w;
    width = std::max(width, legend.widest_item() + 4);
    const int axis_top = body_top + body_h + overhang + 2;
    const int legend_top = axis_top + axis_h + 6;
    const int legend_h = o.legend ? legend.height(width - 4) + 4 : 0;
    Image im;
    im.width = width;
    im.height = legend_top + legend_h;
    im.rgb.assign(static_cast<size_t>(im.width) * static_cast<size_t>(im.height) * 3, 0xFF);

    auto ink = [&](int x, int y) { put_pixel(im, x, y, kInkColour); };
    draw_text(unit, x_numbers, 1, 1, ink);
    draw_text("needle", x_chips, axis_top + kTick + 1, 1, ink);
    draw_text("bed 0", x_bed0, 1, 1, ink);
    draw_text("bed 1", x_bed1, 1, 1, ink);
    draw_text("carriers", x_chips, 1, 1, ink);
    if (!report.loops.empty())
        draw_text(loops_left_out ? "loops, " + std::to_string(loops_left_out) + " not drawn"
                                 : std::string("loops"),
                  x_loops, 1, 1, ink);
    for (int c = 1; c <= 8; ++c)
        draw_text(std::to_string(c), x_chips + (c - 1) * (chip_w + 1) + (chip_w - kGlyphWidth) / 2,
                  kGlyphHeight + 3, 1, ink);

    // Top of the band of row i (from 0), and of system sys's strip within it.
    auto band_top = [&](int i) { return body_top + (o.bottom_up ? n - 1 - i : i) * band; };
    auto strip_top = [&](int i, int sys) {
        int k = o.bottom_up ? systems - sys : sys - 1;
        return band_top(i) + k * s;
    };
    // The needle axis under both beds.
    for (int x0 : {x_bed0, x_bed1}) {
        for (int c = 0; c < p.width; ++c)
            for (int dy = 0; dy < kTick; ++dy)
                put_pixel(im, x0 + c * s + s / 2, axis_top + dy, kSeparator);
        int free_from = x0;
        for (int needle = 1; needle <= p.width;
             needle = needle == 1 && needle_step > 1 ? needle_step : needle + needle_step) {
            const std::string label = std::to_string(needle);
            const int lw = text_width(label, 1);
            const int lx = std::max(x0, x0 + (needle - 1) * s + s / 2 - lw / 2);
            if (lx < free_from || lx + lw > x0 + panel_w)
                continue;
            for (int dy = 0; dy < kTick; ++dy)
                put_pixel(im, x0 + (needle - 1) * s + s / 2, axis_top + dy, kInkColour);
            draw_text(label, lx, axis_top + kTick + 1, 1,
                      [&](int x, int y) { put_pixel(im, x, y, kInkColour); });
            free_from = lx + lw + 1;
        }
    }
    const bool cast_on_known = report.cast_on.first > 0;
    // Row 1 is numbered first, so it is the one kept when a multiple of the step comes too close.
    NumberColumn numbers;
    auto number_row = [&](int i) {
        int y = band_top(i) + (band - 1 - digit_h) / 2;
        if (!numbers.place(y, digit_h))
            return;
        std::string label = std::to_string(i + 1);
        draw_text(label, x_numbers + numbers_w - 2 - text_width(label, factor), y, factor,
                  [&](int x, int yy) { put_pixel(im, x, yy, kDigitColour); });
    };
    for (int i = 0; i < n; ++i) {
        const KnitRow &k = rows[static_cast<size_t>(i)];
        bool cast_on =
            cast_on_known && i + 1 >= report.cast_on.first && i + 1 <= report.cast_on.last;
        Rgb ground = cast_on ? kCastOn : kWhite;
        int top = band_top(i);
        fill(im, x_numbers, top, numbers_w, band - 1, ground);
        fill(im, x_bed0, top, panel_w, band - 1, ground);
        fill(im, x_bed1, top, panel_w, band - 1, ground);
        for (int x = x_bed0; x < x_bed1 + panel_w; ++x)
            put_pixel(im, x, top + band - 1, kSeparator);
        for (const BedWork &b : k.beds) {
            if (!b.action || b.line < 1 || b.line > p.height)
                continue;
            int x0 = b.bed == 0 ? x_bed0 : x_bed1;
            int y0 = strip_top(i, b.system);
            for (int c = 0; c < p.width; ++c) {
                uint8_t v = p.at(b.line - 1, c);
                bool in_a = v && v < 16 && (b.select_a >> v) & 1;
                bool in_b = v && v < 16 && (b.select_b >> v) & 1;
                for (int dy = 0; dy < s; ++dy)
                    for (int dx = 0; dx < s; ++dx) {
                        Rgb colour = kIdleNeedle;
                        if (in_a || (in_b && dotted_ink(dx, dy)))
                            colour = colour_of(v);
                        else if (in_b)
                            colour = kWhite;
                        put_pixel(im, x0 + c * s + dx, y0 + dy, colour);
                    }
            }
        }
        for (const CarrierWork &cw : k.carriers)
            for (int c : carriers_of(cw.mask))
                chip(im, x_chips + (c - 1) * (chip_w + 1), strip_top(i, cw.system), chip_w, s, c,
                     cw.mode);
    }
    if (n > 0)
        number_row(0);
    for (int r = step; r <= n; r += step)
        number_row(r - 1);
    // Loop brackets from the first to the last row of each loop, with the repeat count.
    for (size_t j = 0; j < report.loops.size(); ++j) {
        if (lane_of[j] < 0)
            continue;
        const LoopSpan &l = report.loops[j];
        const Bracket b = bracket_of(l, n);
        int y_a = band_top(b.first - 1), y_b = band_top(b.last - 1);
        int y_lo = std::min(y_a, y_b), y_hi = std::max(y_a, y_b) + band - 2;
        int x = x_loops + lane_of[j] * loop_w + 1;
        for (int y = y_lo; y <= y_hi; ++y)
            ink(x, y);
        for (int dx = 0; dx < 4; ++dx) {
            ink(x + dx, y_lo);
            ink(x + dx, y_hi);
        }
        std::string label = "x" + std::to_string(l.loop.repeat);
        draw_text(label, x + 4, (y_lo + y_hi) / 2 - 2, 1, ink);
    }
    if (o.legend)
        legend.draw(im, 2, legend_top, im.width - 4);
    return im;
}

}  // namespace kolvar::inspect
