/*
 * Tests the decoder in process, without the command line tool. recognise picks the layout of a
 * file, inspect turns its bytes into text or JSON, and decode_pattern, Picture and write_png turn
 * a pattern into an image. Small builders make control and pattern files of both layouts from
 * zeroed bytes, so each expected text follows from values set in the test. The picture tests look
 * at pixels either in the Picture or in a written PNG that is read back. The last test replaces
 * the built bytes with real converter output.
 */
#include <gtest/gtest.h>
#ifdef KOLVAR_PNG_STB
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#else
#include <png.h>
#endif

#include <cstring>
#include <optional>
#include <string>

#include <algorithm>

#include "chain/driver.h"
#include "decode/decode_file.h"
#include "decode/png_render.h"
#include "files/file_io.h"
#include "records/control_record.h"
#include "records/pattern_file.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace kolvar::inspect {
namespace {

using tarvo::Bytes;

// Size in bytes of one single-system record; the records follow a 4-byte head.
constexpr size_t kRecord = 182;

// One 128-byte header and 128 bytes a row, all zero. Bytes 2 and 3, the record count of the other
// layout, are zero as well, so such a file reads as a single-system one without records.
Bytes two_control(size_t rows) {
    return Bytes(128 + 128 * rows, 0);
}

// A single-system control file of n records, followed by `old` bytes of an earlier file.
Bytes single_control(uint16_t n, size_t old = 0) {
    // For n = 2 and no old bytes this is 4 + 364 = 368 bytes. The count lies in bytes 2 and 3, low
    // byte first, and covers the records only, never the old bytes.
    Bytes b(4 + kRecord * n + old, 0);
    tarvo::put_u16le(b.data() + 2, n);
    // A filler other than zero, so that the old bytes cannot pass for empty records.
    for (size_t i = 4 + kRecord * n; i < b.size(); ++i)
        b[i] = 0x5A;
    // The last record carries the end mark. With n = 0 there is none, and n - 1 would give an
    // index outside the buffer.
    if (n)
        b[4 + kRecord * (n - 1) + 175] = 1;
    return b;
}

// A two-system pattern file: pixel c of line l is pixel(l, c).
template <class F>
Bytes two_pattern(int w, int h, F pixel) {
    // Two pixels share a byte after a 16-byte header, so 10 x 6 pixels take 16 + 5 * 6 = 46 bytes.
    // The width has to be even and each value has to fit in four bits; w / 2 * l is where line l
    // starts.
    Bytes b(16 + static_cast<size_t>(w / 2 * h), 0);
    tarvo::set_pattern_width(b.data(), static_cast<uint16_t>(w));
    tarvo::set_pattern_height(b.data(), static_cast<uint16_t>(h));
    for (int l = 0; l < h; ++l)
        for (int c = 0; c < w; ++c)
            tarvo::set_pixel(b.data() + 16 + static_cast<size_t>(w / 2 * l), static_cast<size_t>(c),
                             static_cast<uint8_t>(pixel(l, c)));
    return b;
}

// The single-system counterpart: a 4-byte head and then one byte a pixel, so 4 x 2 pixels take 12
// bytes.
template <class F>
Bytes single_pattern(int w, int h, F pixel) {
    Bytes b(4 + static_cast<size_t>(w * h), 0);
    tarvo::set_pattern_width(b.data(), static_cast<uint16_t>(w));
    tarvo::set_pattern_height(b.data(), static_cast<uint16_t>(h));
    for (int l = 0; l < h; ++l)
        for (int c = 0; c < w; ++c)
            b[4 + static_cast<size_t>(w * l + c)] = static_cast<uint8_t>(pixel(l, c));
    return b;
}

int stripes(int l, int c) {
    return (l * 5 + c) % 16;
}
// Eight pixels a line whose first twelve are empty: the single-system file then also reads as a
// two-system header.
int empty_start(int l, int c) {
    return l * 8 + c < 12 ? 0 : 1 + (l + c) % 15;
}

// Each case gives recognise one file image, with or without a companion and a forced layout, and
// states either the layout wanted or the reason for a refusal.
TEST(InspectLayout, RecognisesBothLayoutsOfBothFilesAndRefusesTheRest) {
    const Bytes single_ambiguous = single_pattern(8, 4, empty_start);  // first 12 bytes zero
    const Bytes control_two = two_control(2), control_single = single_control(2);
    const Bytes pattern_single = single_pattern(4, 2, stripes);
    Bytes foreign = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 256 is two times 128, so by its size this would be a two-system control file with one row.
    // It has to be refused for its content.
    foreign.resize(256, 0x42);
    Bytes odd = two_pattern(4, 2, stripes);
    // The width is changed after building, because the builder itself needs an even one.
    tarvo::set_pattern_width(odd.data(), 3);
    Bytes single_truncated = single_control(3);
    // Three records need 4 + 3 * 182 = 550 bytes; one less leaves the 549 named in the message.
    single_truncated.pop_back();
    Bytes two_truncated = two_pattern(10, 6, stripes);
    two_truncated.resize(two_truncated.size() - 1);
    struct Case {
        const char *name;
        FileKind kind;
        Bytes image;
        // Null when there is no second file. It points to one of the constants above, which
        // outlive the table.
        const Bytes *companion;
        std::optional<Layout> forced;
        std::optional<Layout> want;  // nothing: refused
        // An empty string is found in any text, so the cases with "" check the layout and make no
        // claim about the note.
        const char *text;            // in the error, or in the note
    } cases[] = {
        {"two-system rows",
         FileKind::kControl,
         two_control(3),
         nullptr,
         {},
         Layout::kTwoSystem,
         ""},
        {"header only", FileKind::kControl, two_control(0), nullptr, {}, Layout::kTwoSystem, ""},
        {"single-system records",
         FileKind::kControl,
         single_control(2),
         nullptr,
         {},
         Layout::kSingleSystem,
         ""},
        {"records with old bytes after them",
         FileKind::kControl,
         single_control(1, 300),
         nullptr,
         {},
         Layout::kSingleSystem,
         ""},
        {"no records, companion single",
         FileKind::kControl,
         two_control(2),
         &pattern_single,
         {},
         Layout::kSingleSystem,
         ""},
        {"truncated two-system",
         FileKind::kControl,
         Bytes(300, 0),
         nullptr,
         {},
         {},
         "300 bytes are not a whole number of 128-byte records"},
        {"truncated single-system",
         FileKind::kControl,
         single_truncated,
         nullptr,
         {},
         {},
         "3 records of 182 bytes need 550 bytes, the file has 549"},
        {"foreign control",
         FileKind::kControl,
         foreign,
         nullptr,
         {},
         {},
         "not a control file of either layout"},
        {"forced single, count 0", FileKind::kControl, two_control(1), nullptr,
         Layout::kSingleSystem, Layout::kSingleSystem, ""},
        {"forced two on records",
         FileKind::kControl,
         single_control(2),
         nullptr,
         Layout::kTwoSystem,
         {},
         "368 bytes are not a whole number of 128-byte records"},
        {"two-system pattern",
         FileKind::kPattern,
         two_pattern(10, 6, stripes),
         nullptr,
         {},
         Layout::kTwoSystem,
         ""},
        {"small single-system pattern",
         FileKind::kPattern,
         single_pattern(4, 2, stripes),
         nullptr,
         {},
         Layout::kSingleSystem,
         ""},
        {"both fit, companion single",
         FileKind::kPattern,
         single_ambiguous,
         &control_single,
         {},
         Layout::kSingleSystem,
         "the companion file is single-system"},
        {"both fit, companion two",
         FileKind::kPattern,
         single_ambiguous,
         &control_two,
         {},
         Layout::kTwoSystem,
         "the companion file is two-system"},
        {"both fit, no companion",
         FileKind::kPattern,
         single_ambiguous,
         nullptr,
         {},
         Layout::kSingleSystem,
         "--layout"},
        {"truncated two-system pattern",
         FileKind::kPattern,
         two_truncated,
         nullptr,
         {},
         {},
         "10 x 6 pixels need 46 bytes, the file has 45"},
        {"odd width", FileKind::kPattern, odd, nullptr, {}, {}, "the width 3 is odd"},
        {"foreign pattern",
         FileKind::kPattern,
         foreign,
         nullptr,
         {},
         {},
         "not a pattern file of either layout"},
        {"shorter than a head",
         FileKind::kPattern,
         Bytes{1, 0},
         nullptr,
         {},
         {},
         "2 bytes are fewer than the 4-byte head"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Recognition r = recognise(k.kind, k.image, k.forced, k.companion);
        // An assertion rather than an expectation: when the outcome itself is wrong, the checks
        // below would look at the wrong one of note and error.
        ASSERT_EQ(r.ok, k.want.has_value()) << r.error;
        if (k.want) {
            EXPECT_EQ(r.layout, *k.want);
            EXPECT_NE(r.note.find(k.text), std::string::npos) << r.note;
        } else {
            EXPECT_NE(r.error.find(k.text), std::string::npos) << r.error;
            // The command line tool promises one line for each refusal, so the reason must not
            // bring a line feed of its own.
            EXPECT_EQ(r.error.find('\n'), std::string::npos);
        }
    }
}

// Fills row 2 through the ControlRow setters and then reads it in three forms: the one-line
// summary, the list of named fields and JSON.
TEST(InspectControl, TwoSystemRowShowsItsFieldsByName) {
    Bytes b = two_control(2);
    // The offset counts from 0, so index 1 is the row shown as row 2. Row 1 stays zero and has to
    // appear as "no needles".
    tarvo::ControlRow r(b.data() + tarvo::control_row_offset(1));
    r.set_pattern_line(0, 3);
    r.set_action(0, tarvo::action::kSelectBoth);
    r.set_action_copy(0, tarvo::action::kSelectBoth);
    // Each set bit is one colour: 0x0006 has bits 1 and 2, shown as A:1,2, and 0x8008 has bits 3
    // and 15, shown as B:3,15.
    r.set_select_a(0, 0x0006);
    r.set_select_b(0, 0x8008);
    r.set_pattern_line(3, 4);
    // Action and copy differ here on purpose, so the summary shows both as 0/8. Block 0 has them
    // equal and shows the single number 13.
    r.set_action(3, 0);
    r.set_action_copy(3, tarvo::action::kSelectBOnly);
    r.set_carriers(1, tarvo::carrier_bit(1) | tarvo::carrier_bit(2));
    r.set_carrier_mode(1, tarvo::carrier_mode::kBringIn);
    r.set_carriers(2, tarvo::carrier_bit(8));
    r.set_carrier_mode(2, tarvo::carrier_mode::kTakeOut);
    r.set_slot_summary(0x81);
    // In the summary the slots of both systems share one numbering: index 2 of system 1 stays 2,
    // and index 1 of system 2 becomes 8 + 1 = 9.
    r.set_slot_sys1(2, 0x21);
    r.set_slot_sys2(1, 0x04);
    r.byte(tarvo::row::kSetting92Sys1) = 5;
    r.set_row_word(0x8005);
    r.set_loop_back(1);
    r.set_loop_end_row(2);
    r.set_repeat_count(3);

    InspectResult t = inspect(FileKind::kControl, b, nullptr, {}, "x.con");
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_NE(t.text.find("x.con: control file, two-system layout, 2 rows\n"), std::string::npos);
    EXPECT_NE(t.text.find("row 1: no needles | carriers - | settings 92=0"), std::string::npos)
        << t.text;
    for (const char *part :
         {"row 2: s1 bed0 line 3 act 13 A:1,2 B:3,15 | s2 bed1 line 4 act 0/8 "
          "A:- B:- | carriers s1 1,2 in, s2 8 out",
          "| slots 2=2+3 9=5 summary=81 |", " 92=5 ", "| word 8005 | loop 1..2 x3\n"})
        EXPECT_NE(t.text.find(part), std::string::npos) << part << "\n" << t.text;

    InspectOptions full;
    // Rows count from 1 here. Asking for one row replaces the summary with one field a line, where
    // numbers appear in decimal: 0x8005 becomes 32773 and the slot byte 0x21 becomes 33.
    full.row = 2;
    t = inspect(FileKind::kControl, b, nullptr, full, "x.con");
    ASSERT_TRUE(t.ok);
    for (const char *part : {"blocks[0].colours_b: 3,15\n", "blocks[3].action_copy: 8\n",
                             "carriers[1].mode_name: out\n", "slots_sys1: 0,33,0,0,0,0,0,0\n",
                             "row_word: 32773\n", "repeat_count: 3\n"})
        EXPECT_NE(t.text.find(part), std::string::npos) << part << "\n" << t.text;

    // The row chosen above still applies, so the JSON holds the file's facts and that one row.
    // Searching from position 0 pins the text to the very start.
    full.json = true;
    t = inspect(FileKind::kControl, b, nullptr, full, "x.con");
    EXPECT_EQ(t.text.rfind("{\"file\":\"x.con\",\"kind\":\"control\",\"layout\":\"two-system\","
                           "\"rows\":2,\"row\":{\"row\":2,",
                           0),
              0u)
        << t.text;
    EXPECT_NE(t.text.find("\"colours_a\":[1,2],\"select_b\":32776,\"colours_b\":[3,15]"),
              std::string::npos);

    // One past the last row: the request has to fail with a message that gives the real count.
    full.row = 3;
    t = inspect(FileKind::kControl, b, nullptr, full, "x.con");
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, "there is no row 3 (the file has 2)");
}

// Writes record 2 at raw byte offsets, since ControlRow describes the other layout only. The first
// record stays zero.
TEST(InspectControl, SingleSystemRecordShowsListsLoopAndEndMark) {
    Bytes b = single_control(2, 40);
    // Points into b, so b must not be resized while rec is in use.
    uint8_t *rec = b.data() + 4 + kRecord;  // record 2
    // These fields are stored twice, and the summary warns when the two places disagree. Writing
    // through this helper keeps them equal.
    auto both = [&](size_t first, size_t second, std::initializer_list<uint8_t> v) {
        std::copy(v.begin(), v.end(), rec + first);
        std::copy(v.begin(), v.end(), rec + second);
    };
    both(0, 4, {7, 0});      // bed 1 reads pixel row 7
    both(8, 24, {13});       // action
    both(9, 25, {1, 2});     // colour list A of bed 1
    both(70, 78, {1, 8});    // carriers
    both(148, 152, {6, 0});  // bed 0 reads pixel row 6
    rec[164] = 1;
    rec[162] = 0x40;
    rec[163] = 0xC3;
    // Three 16-bit numbers, low byte first: first row, last row and number of passes, shown as
    // "loop 1..2 x4".
    tarvo::put_u16le(rec + 176, 1);
    tarvo::put_u16le(rec + 178, 2);
    tarvo::put_u16le(rec + 180, 4);
    InspectResult t = inspect(FileKind::kControl, b, nullptr, {}, "y.con");
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_NE(t.text.find("y.con: control file, single-system layout, 2 records (40 bytes of an "
                          "earlier file follow)\n"),
              std::string::npos)
        << t.text;
    EXPECT_NE(t.text.find("record 2: bed1 line 7 act 13 A:1,2 B:- | bed0 line 6 act 0 A:- B:- | "
                          "carriers 1,8 in | settings "),
              std::string::npos)
        << t.text;
    // The end mark comes from single_control, which sets it in the last record.
    EXPECT_NE(t.text.find("| word 40/c3 | loop 1..2 x4 | end\n"), std::string::npos) << t.text;
    EXPECT_EQ(t.text.find("COPIES DIFFER"), std::string::npos);

    // Only the copy changes, from 1,2 to 3,2, and offset 9 keeps its value. That single byte is
    // enough for the warning.
    rec[25] = 3;  // the copy of list A no longer matches
    t = inspect(FileKind::kControl, b, nullptr, {}, "y.con");
    EXPECT_NE(t.text.find("| end | COPIES DIFFER\n"), std::string::npos) << t.text;
}

TEST(InspectPattern, BothLayoutsOfOnePatternDecodeAlike) {
    auto pixel = [](int l, int c) { return l == 1 ? 15 : (c % 3) * (l + 1); };
    InspectResult two = inspect(FileKind::kPattern, two_pattern(6, 3, pixel), nullptr, {}, "p.dat");
    InspectResult one =
        inspect(FileKind::kPattern, single_pattern(6, 3, pixel), nullptr, {}, "p.dat");
    ASSERT_TRUE(two.ok && one.ok) << two.error << one.error;
    EXPECT_EQ(two.text,
              "p.dat: pattern file, two-system layout, width 6, height 3\n"
              "line 1: colours 0,1,2\nline 2: colours 15\nline 3: colours 0,3,6\n");
    // The first lines differ because they name the layout, so the comparison starts at the first
    // line feed.
    EXPECT_EQ(one.text.substr(one.text.find('\n')), two.text.substr(two.text.find('\n')));

    InspectOptions o;
    o.row = 3;
    o.json = true;
    EXPECT_EQ(inspect(FileKind::kPattern, two_pattern(6, 3, pixel), nullptr, o, "p.dat").text,
              "{\"file\":\"p.dat\",\"kind\":\"pattern\",\"layout\":\"two-system\",\"width\":6,"
              "\"height\":3,\"line\":{\"line\":3,\"colours\":[0,3,6],\"pixels\":[0,3,6,0,3,6]}}\n");
}

// Reads a PNG back as 8-bit RGB.
struct ReadBack {
    // Stays false until the whole picture has been read, so the fields below count only when it is
    // true.
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Three bytes a pixel, row after row from the top: in a picture 12 wide, pixel (1, 1) starts
    // at (12 + 1) * 3 = 39. There is no range check, so x and y have to lie inside the picture.
    Rgb at(int x, int y) const {
        size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};
// Uses whichever PNG library the build selected; both branches give tightly packed RGB, so the
// tests need not know which one ran.
ReadBack read_png(const std::string &path) {
    ReadBack r;
#ifdef KOLVAR_PNG_STB
    int channels = 0;
    // The last argument asks for three channels whatever the file holds, which is why the copy
    // below multiplies by 3. The buffer belongs to stb and is freed once copied.
    stbi_uc *pixels = stbi_load(path.c_str(), &r.width, &r.height, &channels, 3);
    if (!pixels)
        return r;
    r.rgb.assign(pixels, pixels + static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3);
    stbi_image_free(pixels);
    r.ok = true;
    return r;
#else
    png_image img;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return r;
    // The format has to be set after the header is read, which fills in the structure, and before
    // PNG_IMAGE_SIZE, which depends on it. The stride of 0 passed below stands for rows without
    // padding.
    img.format = PNG_FORMAT_RGB;
    r.width = static_cast<int>(img.width);
    r.height = static_cast<int>(img.height);
    r.rgb.resize(PNG_IMAGE_SIZE(img));
    r.ok = png_image_finish_read(&img, nullptr, r.rgb.data(), 0, nullptr) != 0;
    return r;
#endif
}

TEST(InspectPicture, PngHasOneCellPerPixelInThePalette) {
    tarvo::testing::TempDir dir;
    // Line 1 holds colours 0 to 3, line 2 colours 12 to 15.
    Pattern p = decode_pattern(two_pattern(4, 2, [](int l, int c) { return 12 * l + c; }),
                               Layout::kTwoSystem);
    struct Case {
        PictureOptions o;
        // At scale 3 four cells take 12 pixels. With the grid each cell gains one pixel of line
        // and a last line closes the picture: 4 * 4 + 1 = 17 wide and 2 * 4 + 1 = 9 high.
        int width, height;
    } cases[] = {
        {{3, false, false}, 12, 6},
        {{3, true, false}, 4 * 4 + 1, 2 * 4 + 1},
    };
    for (const Case &k : cases) {
        Picture pic(p, k.o);
        std::string path = dir.file("p.png"), error;
        ASSERT_TRUE(write_png(path, pic.image(), &error)) << error;
        ReadBack back = read_png(path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.width, k.width);
        EXPECT_EQ(back.height, k.height);
        for (int line0 = 0; line0 < 2; ++line0)
            for (int c = 0; c < 4; ++c) {
                CellOrigin at = pic.cell(line0, c);
                // Opposite corners of a 3 x 3 cell. If a grid line covered part of a cell or the
                // origin were off by one, one of the two would show another colour.
                for (auto [dx, dy] : {std::pair{0, 0}, std::pair{2, 2}})
                    EXPECT_EQ(back.at(at.x + dx, at.y + dy), colour_of(p.at(line0, c)))
                        << "line " << line0 + 1 << " pixel " << c;
            }
        if (k.o.grid) {
            // The grid starts at the very corner of the picture, so the first cell's origin lies
            // inside it.
            EXPECT_EQ(back.at(0, 0), kGridColour);
        }
    }
    EXPECT_EQ(colour_of(0), (Rgb{0xFF, 0xFF, 0xFF}));
    // Colour 15 has to stand apart from 1 to 14; colour 0 is fixed as white just above.
    for (int v = 1; v < 15; ++v)
        EXPECT_FALSE(colour_of(v) == colour_of(15)) << v;
}

TEST(InspectPicture, BottomUpAndLegendKeepEveryCellInItsColour) {
    // The values run from 1 at the first pixel to 1 + 2 + 3 = 6 at the last, which is the range
    // the legend loop goes through.
    Pattern p = decode_pattern(two_pattern(4, 3, [](int l, int c) { return 1 + l + c; }),
                               Layout::kTwoSystem);
    PictureOptions o;
    o.scale = 2;
    Picture plain(p, o);
    o.bottom_up = true;
    o.legend = true;
    Picture flipped(p, o);
    EXPECT_EQ(flipped.cell(0, 0).y, plain.cell(2, 0).y) << "line 1 at the bottom";
    EXPECT_GT(flipped.image().height, plain.image().height) << "the legend goes underneath";
    EXPECT_GE(flipped.image().width, plain.image().width);
    for (int line0 = 0; line0 < 3; ++line0)
        for (int c = 0; c < 4; ++c) {
            CellOrigin at = flipped.cell(line0, c);
            EXPECT_EQ(flipped.image().at(at.x, at.y), colour_of(p.at(line0, c)));
        }
    // Every colour of the pattern has its swatch in the legend, below the cells.
    for (int v = 1; v <= 6; ++v) {
        bool found = false;
        // The cells fill rows 0 to 5, three lines of two pixels, so a search from row 7 cannot
        // find a colour in the pattern itself.
        for (int y = 3 * 2 + 1; y < flipped.image().height && !found; ++y)
            for (int x = 0; x < flipped.image().width && !found; ++x)
                found = flipped.image().at(x, y) == colour_of(static_cast<uint8_t>(v));
        EXPECT_TRUE(found) << v;
    }
}

TEST(InspectPicture, LineNumbersGoInALeftMargin) {
    Pattern p = decode_pattern(two_pattern(2, 12, [](int, int) { return 15; }), Layout::kTwoSystem);
    // Scale 8, no grid, line numbers on. Two pixels a line make 16, so whatever is wider than that
    // has to be the margin.
    Picture pic(p, {8, false, true});
    ASSERT_GT(pic.margin(), 0);
    EXPECT_EQ(pic.image().width, pic.margin() + 16);
    EXPECT_EQ(pic.cell(0, 0).x, pic.margin());
    int digit_pixels = 0;
    // Counts only to the left of the cells, so the pattern's own colour cannot add to the sum.
    for (int y = 0; y < pic.image().height; ++y)
        for (int x = 0; x < pic.margin(); ++x)
            digit_pixels += pic.image().at(x, y) == kDigitColour;
    EXPECT_GT(digit_pixels, 12 * 5);  // every line has a number of at least five pixels

    std::string error;
    // With no lines and no columns the builder leaves just the 16-byte header and never calls
    // stripes. Such an image has to be refused with a reason.
    Pattern none = decode_pattern(two_pattern(0, 0, stripes), Layout::kTwoSystem);
    EXPECT_FALSE(write_png("unused.png", Picture(none, {}).image(), &error));
    EXPECT_NE(error.find("no pixels"), std::string::npos);
}

}  // namespace
}  // namespace kolvar::inspect

namespace kolvar::inspect {
namespace {

// The sample converted for both machines: each output is recognised in the layout it was
// written in, on its own and beside its companion, and counts what the file holds.
TEST(InspectConverted, SampleOutputsOfBothMachinesAreRecognised) {
    tarvo::testing::TempDir dir;
    struct Case {
        int systems;
        Layout want;
    } cases[] = {{2, Layout::kTwoSystem}, {1, Layout::kSingleSystem}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.systems);
        // A source name for each machine, so the second conversion does not write over the files
        // of the first.
        std::string source = dir.file("s" + std::to_string(k.systems) + ".000");
        tarvo::testing::sample_program().write(source);
        tarvo::ConvertOptions options;
        options.systems = k.systems;
        std::string log;
        ASSERT_TRUE(tarvo::convert(source.c_str(), options, &log, false)) << log;
        Bytes con = tarvo::testing::read_bytes(tarvo::control_path(source));
        Bytes dat = tarvo::testing::read_bytes(tarvo::pattern_path(source));
        const Bytes *companions[] = {nullptr, &dat};
        for (const Bytes *companion : companions) {
            InspectResult c = inspect(FileKind::kControl, con, companion, {}, "s.con");
            ASSERT_TRUE(c.ok) << c.error;
            EXPECT_EQ(c.layout, k.want);
            // The two layouts keep their length in different places: the two-system count follows
            // from the file size, the single-system one is the 16-bit number at byte 2.
            size_t rows = k.systems == 2 ? tarvo::control_row_count(con.size())
                                         : tarvo::u16le(con.data() + 2);
            EXPECT_GT(rows, 0u);
            // One summary line for each row and one heading line for the file.
            EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), static_cast<long>(rows) + 1);
        }
        // The casts give both entries one type; a braced list of nullptr and &con would not
        // compile in this loop.
        for (const Bytes *companion :
             {static_cast<const Bytes *>(nullptr), static_cast<const Bytes *>(&con)}) {
            InspectResult p = inspect(FileKind::kPattern, dat, companion, {}, "s.dat");
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.layout, k.want);
            EXPECT_NE(p.text.find(", width 24, height "), std::string::npos) << p.text;
        }
    }
}

}  // namespace
}  // namespace kolvar::inspect
