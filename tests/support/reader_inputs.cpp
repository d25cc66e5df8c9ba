/*
 * Splits each fuzz input into a few option bytes and a file image, drives the image through the
 * kolvar-inspect readers, and answers whether the results keep their rules. The control and
 * pattern runs decode their options into one Choices value, which then steers the table, the pair
 * check, the chart, the picture and the difference. Both take their partner files from one shared
 * set of fixtures, built on first use. The checks are joined with &&, so the first broken rule
 * ends the run. The source listing has its own one-byte header and uses neither the options nor
 * the fixtures.
 */
#include "support/reader_inputs.h"

#include <algorithm>
#include <optional>

#include "chain/driver.h"
#include "decode/chart.h"
#include "decode/check.h"
#include "decode/decode_file.h"
#include "decode/diff.h"
#include "decode/png_render.h"
#include "decode/source_listing.h"
#include "example_programs.h"
#include "records/control_record.h"
#include "records/pass_record.h"

namespace tarvo::testing {

namespace ki = kolvar::inspect;

namespace {

// A reason for a failure: present, and one line.
bool one_line(const std::string &s) {
    return !s.empty() && s.find('\n') == std::string::npos;
}

// Three bytes per pixel: a picture of 10 by 4 must hold exactly 120 bytes. The casts come before
// the multiplication, so the product is formed in size_t. A picture without width or height fails.
bool whole_image(const ki::Image &im) {
    return im.width > 0 && im.height > 0 &&
           im.rgb.size() == static_cast<size_t>(im.width) * static_cast<size_t>(im.height) * 3;
}

struct Choices {
    std::optional<ki::Layout> layout;
    // Null or a pointer into the shared fixtures, which live until the program ends; it is never
    // owned here.
    const Bytes *companion = nullptr;
    bool top_down = false;
    bool legend = true;
    bool diff_single = false;
    bool fuzzed_first = false;
    ki::PictureOptions picture;
    // Empty when only the whole table is wanted.
    std::optional<long> row;
};

// The caller must have checked that three bytes are there. Any value of them is a valid choice:
// the two-bit fields leave the default for 0 and 3. For h[0] = 0x46 the layout bits are 2
// (single-system), the companion bits are 1 (two-system fixture), and bit 6 picks the
// single-system fixture for the difference.
Choices choices_of(const uint8_t *h, ki::FileKind kind) {
    const InspectFixtures &f = inspect_fixtures();
    Choices c;
    switch (h[0] & 3) {
        case 1:
            c.layout = ki::Layout::kTwoSystem;
            break;
        case 2:
            c.layout = ki::Layout::kSingleSystem;
            break;
    }
    // The companion is of the other kind: a control image is read beside a pattern fixture, and a
    // pattern image beside a control fixture.
    const bool control = kind == ki::FileKind::kControl;
    switch ((h[0] >> 2) & 3) {
        case 1:
            c.companion = control ? &f.two_dat : &f.two_con;
            break;
        case 2:
            c.companion = control ? &f.single_dat : &f.single_con;
            break;
    }
    c.top_down = (h[0] >> 4) & 1;
    // This bit is inverted, so that an all-zero header keeps the legend.
    c.legend = !((h[0] >> 5) & 1);
    c.diff_single = (h[0] >> 6) & 1;
    c.fuzzed_first = (h[0] >> 7) & 1;
    c.picture.grid = h[1] & 1;
    c.picture.line_numbers = (h[1] >> 1) & 1;
    c.picture.bottom_up = (h[1] >> 2) & 1;
    static constexpr int kScales[8] = {1, 2, 3, 4, 5, 8, 12, 64};
    // The mask keeps the index within the eight entries: h[1] = 0x28 gives index 5, a scale of 8.
    c.picture.scale = kScales[(h[1] >> 3) & 7];
    c.picture.legend = c.legend;
    if (h[2])
        c.row = h[2];
    return c;
}

// The table, one row in full, and both as JSON.
bool tables(ki::FileKind kind, const Bytes &image, const Choices &c) {
    for (bool json : {false, true})
        for (std::optional<long> row : {std::optional<long>(), c.row}) {
            ki::InspectOptions o;
            o.layout = c.layout;
            o.json = json;
            o.row = row;
            ki::InspectResult r = ki::inspect(kind, image, c.companion, o, "fuzz");
            // A refused image is a valid outcome as long as the reason is one line; a success must
            // have text.
            if (r.ok ? r.text.empty() : !one_line(r.error))
                return false;
            // Without a chosen row both entries of the list are empty, and the second pass would
            // only repeat the first.
            if (!c.row)
                break;
        }
    return true;
}

// The pair check, as text and JSON, and the chart drawn from it.
bool check_and_chart(const Bytes &con, const Bytes &dat, const Choices &c) {
    // The image under test may be either of the two files, so a pair that cannot be checked passes
    // when it gives its reason. The chart needs the finished report and is drawn only after that.
    ki::CheckReport r = ki::check_pair(con, dat, c.layout, "fuzz.con", "fuzz.dat");
    if (!r.ok)
        return one_line(r.error);
    if (ki::check_text(r).empty() || ki::to_json(ki::check_node(r)).empty())
        return false;
    ki::ChartOptions co;
    // The chart takes the picture's scale but at most 4, so a choice of 64 is drawn at 4.
    co.scale = std::min(c.picture.scale, 4);
    co.bottom_up = !c.top_down;
    co.legend = c.legend;
    return whole_image(ki::draw_chart(con, dat, r, co));
}

// The order of the two files follows the input. Each file moves together with its own companion
// and label, so the pairs must be swapped as a whole.
bool diff_from(ki::FileKind kind, const Bytes &fixture, const Bytes *fixture_companion,
               const Bytes &image, const Choices &c) {
    ki::DiffResult d = c.fuzzed_first
                           ? ki::diff_files(kind, image, c.companion, fixture, fixture_companion,
                                            c.layout, "fuzz", "fixture")
                           : ki::diff_files(kind, fixture, fixture_companion, image, c.companion,
                                            c.layout, "fixture", "fuzz");
    if (!d.ok)
        return one_line(d.error);
    return !d.text.empty() && !ki::to_json(d.node).empty();
}

// The pattern picture, written as kolvar-inspect --png writes it. The scale is lowered where it
// would make a picture of more than a few million pixels.
bool picture(const Bytes &image, const Choices &c, const std::string &dir) {
    std::string error, note;
    auto p = ki::read_pattern_image(image, c.companion, c.layout, &error, &note);
    if (!p)
        return one_line(error);
    // A pattern without cells has no picture to judge, and whole_image would count it as a
    // failure.
    if (p->width == 0 || p->height == 0)
        return true;
    ki::PictureOptions o = c.picture;
    const size_t cells = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
    // The limit is 4,194,304 pixels. A pattern of 200 by 100 cells passes at scale 12 (2,880,000)
    // but falls to 1 at scale 64 (81,920,000).
    if (cells * static_cast<size_t>(o.scale) * static_cast<size_t>(o.scale) > (size_t{1} << 22))
        o.scale = 1;
    ki::Picture pic(*p, o);
    if (!whole_image(pic.image()))
        return false;
    // The name is fixed, so runs that share a folder write to the same file.
    return ki::write_png(dir + "/fuzz.png", pic.image(), &error);
}

// Converts the first example twice, for two systems and for one, and sorts the images into the
// matching fields.
InspectFixtures make_fixtures() {
    const auto &d = kolvar::examples::example_descriptions().front();
    InspectFixtures f;
    for (int systems : {2, 1}) {
        Bytes source = kolvar::examples::example_program(d).bytes();
        Conversion c;
        c.echo = false;
        ConvertOptions o;
        o.systems = systems;
        convert_in_memory(c, source, o);
        (systems == 2 ? f.two_con : f.single_con) = c.control_image;
        (systems == 2 ? f.two_dat : f.single_dat) = c.pattern_image;
    }
    // The first rows of each control file, as files of their own.
    constexpr size_t kRows = 4;
    // The offset of row 4, counted from 0, is where the fourth row ends, so the copy holds what
    // lies before the rows and rows 0 to 3.
    f.two_con_start.assign(f.two_con.begin(), f.two_con.begin() + static_cast<std::ptrdiff_t>(
                                                                      control_row_offset(kRows)));
    f.single_con_start.assign(
        f.single_con.begin(),
        f.single_con.begin() +
            static_cast<std::ptrdiff_t>(single_file::kRecords + kPassRecordSize * kRows));
    // The copied header still carries the record count of the whole file. It is set to 4, low byte
    // first, to agree with the records that were kept.
    f.single_con_start[single_file::kRecordCount] = kRows;
    f.single_con_start[single_file::kRecordCount + 1] = 0;
    return f;
}

}  // namespace

// The static is filled on the first call and stays put, so the references and companion pointers
// taken from it remain valid across inputs.
const InspectFixtures &inspect_fixtures() {
    static const InspectFixtures f = make_fixtures();
    return f;
}

// The inverse of what choices_of and the run functions take apart. The braces build a string of
// exactly three characters, so zero bytes are kept.
std::string make_reader_input(uint8_t options, uint8_t picture, uint8_t row, const Bytes &file) {
    std::string s{static_cast<char>(options), static_cast<char>(picture), static_cast<char>(row)};
    return s + std::string(file.begin(), file.end());
}

bool run_reader_control_input(const uint8_t *data, size_t size, const std::string &) {
    // An input too short for its options has nothing to test and counts as a pass.
    if (size < kInspectHeader)
        return true;
    const Choices c = choices_of(data, ki::FileKind::kControl);
    const Bytes con(data + kInspectHeader, data + size);
    const InspectFixtures &f = inspect_fixtures();
    // The table may be read without a companion, but the check needs a partner. Without a chosen
    // one the partner follows the layout, and a layout left to be recognised gets the two-system
    // file.
    const Bytes &dat = c.companion                             ? *c.companion
                       : c.layout == ki::Layout::kSingleSystem ? f.single_dat
                                                               : f.two_dat;
    return tables(ki::FileKind::kControl, con, c) && check_and_chart(con, dat, c) &&
           (c.diff_single
                ? diff_from(ki::FileKind::kControl, f.single_con_start, &f.single_dat, con, c)
                : diff_from(ki::FileKind::kControl, f.two_con_start, &f.two_dat, con, c));
}

bool run_reader_pattern_input(const uint8_t *data, size_t size, const std::string &dir) {
    if (size < kInspectHeader)
        return true;
    const Choices c = choices_of(data, ki::FileKind::kPattern);
    const Bytes dat(data + kInspectHeader, data + size);
    const InspectFixtures &f = inspect_fixtures();
    const Bytes &con = c.companion                             ? *c.companion
                       : c.layout == ki::Layout::kSingleSystem ? f.single_con
                                                               : f.two_con;
    // Here the image under test takes the pattern side of the pair and the fixture the control
    // side. The difference is taken from the whole pattern fixture, not from a shortened one.
    return tables(ki::FileKind::kPattern, dat, c) && picture(dat, c, dir) &&
           check_and_chart(con, dat, c) &&
           (c.diff_single ? diff_from(ki::FileKind::kPattern, f.single_dat, &f.single_con, dat, c)
                          : diff_from(ki::FileKind::kPattern, f.two_dat, &f.two_con, dat, c));
}

std::string make_source_input(uint8_t row, const Bytes &source) {
    return std::string(1, static_cast<char>(row)) + std::string(source.begin(), source.end());
}

bool run_reader_source_input(const uint8_t *data, size_t size) {
    if (size < kSourceHeader)
        return true;
    const Bytes source(data + kSourceHeader, data + size);
    // The answer is not used: the call only has to cope with any bytes.
    ki::looks_like_source(source);
    // The first entry stays empty and stands for the whole listing; the second is filled only for
    // a nonzero row byte.
    std::optional<long> rows[2] = {std::nullopt, std::nullopt};
    if (data[0])
        rows[1] = data[0];
    for (const std::optional<long> &row : rows) {
        // Holds the outcome of the text pass for the JSON pass to match, and starts empty again
        // for each row choice.
        std::optional<bool> ok;
        for (bool json : {false, true}) {
            ki::SourceListingOptions o;
            o.json = json;
            o.row = row;
            const ki::SourceListing l = ki::list_source(source, o, "fuzz.000");
            // Success needs text that ends in a newline. Failure is accepted only when a row was
            // asked for, and then only with a one-line reason.
            if (l.ok ? l.text.empty() || l.text.back() != '\n' : !row || !one_line(l.error))
                return false;
            if (ok && *ok != l.ok)
                return false;
            ok = l.ok;
        }
        if (!data[0])
            break;
    }
    return true;
}

}  // namespace tarvo::testing
