#include "example_programs.h"

#include "records/source_row.h"

namespace kolvar::examples {

using tarvo::testing::CarrierRecordBuilder;
using tarvo::testing::RowBuilder;

namespace {

// Source selections name colour c by bit c - 1.
constexpr uint8_t sel(int colour) {
    return static_cast<uint8_t>(1u << (colour - 1));
}
constexpr int kGround = 1, kContrast = 2, kRibFront = 3, kRibBack = 4;
constexpr int kRowLength = 44;
// Pattern lines: 1 the rib, 2 plain ground, then the motif rows from the bottom up.
constexpr int kRibLine = 1, kGroundLine = 2;
// Carrier records: 1 both yarns, 2 the ground yarn alone, 3 the start yarn.
constexpr uint8_t kBothYarns = 1, kGroundYarn = 2, kStartYarn = 3;
constexpr int kStartCarrier = 8;   // the yarn of the start section, taken out before the rib
constexpr int kStartRows = 4;      // rows the start yarn knits; the last takes it out
constexpr int kLoopParameter = 1;  // parameter entry that holds the repeat count

RowBuilder plain_row(int line) {
    RowBuilder r(kRowLength);
    r.lines(static_cast<uint16_t>(line), static_cast<uint16_t>(line));
    return r;
}

}  // namespace

const std::vector<ExampleDescription> &example_descriptions() {
    static const std::vector<ExampleDescription> kExamples = {
        {"jacquard",
         {
             ".....XX.....",
             "....XXXX....",
             "...XX..XX...",
             "..XX....XX..",
             "..XX....XX..",
             "...XX..XX...",
             "....XXXX....",
             ".....XX.....",
         },
         2,
         6,
         3,
         1,
         2,
         2},
        {"single-system",
         {
             "............",
             "...XX..XX...",
             "..XXXXXXXX..",
             "..XXXXXXXX..",
             "...XXXXXX...",
             "....XXXX....",
             ".....XX.....",
             "............",
         },
         2,
         4,
         2,
         1,
         0,
         2},
    };
    return kExamples;
}

tarvo::testing::SourceBuilder example_program(const ExampleDescription &d) {
    const int width = static_cast<int>(d.motif.front().size()) * d.repeat_across;
    const int motif_rows = static_cast<int>(d.motif.size());
    const bool two_yarns = d.contrast_carrier != 0;

    std::vector<CarrierRecordBuilder> records = {
        CarrierRecordBuilder(66).main_pair(1, d.ground_carrier).main_pair(2, d.contrast_carrier),
        CarrierRecordBuilder(66).main_pair(1, d.ground_carrier),
        CarrierRecordBuilder(66).main_pair(1, kStartCarrier),
    };
    auto rib = [&](RowBuilder &r) {
        r.needles(1, 0, 1, 0x00, sel(kRibFront)).needles(1, 1, 1, 0x00, sel(kRibBack));
    };

    std::vector<RowBuilder> rows;
    // Two rows on all needles without yarn, as the machine starts.
    for (int i = 0; i < 2; ++i) {
        RowBuilder r = plain_row(kRibLine);
        r.needles(1, 0, 1, 0x00, sel(kRibFront) | sel(kRibBack));
        r.needles(1, 1, 1, 0x00, sel(kRibFront) | sel(kRibBack));
        r.carrier_flags(tarvo::src::kSys1NoCarriers | tarvo::src::kSys2NoCarriers);
        rows.push_back(r);
    }
    // The start section, as machine programs begin: the start yarn comes in, knits all
    // needles and goes out again before the garment's own yarns start. The cast-on of the
    // conversion takes the place of these rows.
    for (int i = 0; i < kStartRows; ++i) {
        RowBuilder r = plain_row(kRibLine);
        r.needles(1, 0, 1, 0x00, sel(kRibFront) | sel(kRibBack));
        r.needles(1, 1, 1, 0x00, sel(kRibFront) | sel(kRibBack));
        r.carrier_record(kStartYarn);
        r.carrier_flags(static_cast<uint8_t>(tarvo::src::kSys2NoCarriers |
                                             (i == 0                ? tarvo::src::kCarriersIn
                                              : i == kStartRows - 1 ? tarvo::src::kCarriersOut
                                                                    : 0)));
        rows.push_back(r);
    }
    // The yarns come in and knit the rib: front needles on bed 0, back needles on bed 1.
    for (int i = 0; i < d.rib_rows; ++i) {
        RowBuilder r = plain_row(kRibLine);
        rib(r);
        if (i == 0) {
            r.carrier_record(two_yarns ? kBothYarns : kGroundYarn)
                .carrier_flags(tarvo::src::kCarriersIn);
        } else {
            r.carrier_record(kGroundYarn).carrier_flags(tarvo::src::kSys2NoCarriers);
        }
        rows.push_back(r);
    }
    // The motif, bottom row first: the ground yarn knits colour 1 on the front bed, the
    // contrast yarn colour 2; the back bed knits every needle behind both. With one yarn, the
    // front bed knits the ground and the back bed the motif needles.
    for (int m = 0; m < motif_rows; ++m) {
        RowBuilder r = plain_row(kFirstMotifLine + m);
        if (two_yarns) {
            r.needles(1, 0, 0, sel(kGround), 0x00)
                .needles(1, 1, 1, 0x00, sel(kGround) | sel(kContrast));
            r.needles(2, 0, 0, sel(kContrast), 0x00)
                .needles(2, 1, 1, 0x00, sel(kGround) | sel(kContrast));
            r.carrier_record(kBothYarns);
        } else {
            r.needles(1, 0, 0, sel(kGround), 0x00).needles(1, 1, 0, sel(kContrast), 0x00);
            r.carrier_record(kGroundYarn).carrier_flags(tarvo::src::kSys2NoCarriers);
        }
        if (m == motif_rows - 1)
            r.loop(kLoopParameter, static_cast<uint16_t>(motif_rows - 1));
        rows.push_back(r);
    }
    // Plain ground rows, then the yarns go out.
    for (int i = 0; i <= d.plain_rows; ++i) {
        RowBuilder r = plain_row(kGroundLine);
        r.needles(1, 0, 1, 0x00, sel(kGround)).needles(1, 1, 1, 0x00, sel(kGround));
        if (i == d.plain_rows)
            r.carrier_record(two_yarns ? kBothYarns : kGroundYarn)
                .carrier_flags(tarvo::src::kCarriersOut);
        else
            r.carrier_record(kGroundYarn).carrier_flags(tarvo::src::kSys2NoCarriers);
        rows.push_back(r);
    }

    // Pattern lines in pairs (each block line holds two): the rib, the ground, the motif.
    std::vector<std::vector<int>> lines;
    std::vector<int> rib_line, ground_line(static_cast<size_t>(width), kGround);
    for (int c = 0; c < width; ++c)
        rib_line.push_back(c % 2 ? kRibBack : kRibFront);
    lines.push_back(rib_line);
    lines.push_back(ground_line);
    for (int m = motif_rows - 1; m >= 0; --m) {
        std::vector<int> line;
        for (int c = 0; c < width; ++c) {
            const std::string &text = d.motif[static_cast<size_t>(m)];
            line.push_back(text[static_cast<size_t>(c) % text.size()] == 'X' ? kContrast : kGround);
        }
        lines.push_back(line);
    }
    if (lines.size() % 2)
        lines.push_back(ground_line);
    std::vector<tarvo::Bytes> block;
    for (size_t l = 0; l < lines.size(); l += 2) {
        tarvo::Bytes b;
        for (int c = 0; c < width; ++c)
            b.push_back(tarvo::testing::pattern_byte(lines[l][static_cast<size_t>(c)],
                                                     lines[l + 1][static_cast<size_t>(c)]));
        block.push_back(b);
    }

    std::vector<int> params(31, 0);
    params[kLoopParameter - 1] = d.repeats - 1;  // the loop runs its count + 1 times

    tarvo::testing::SourceBuilder b;
    b.junk(32, 0x00)
        .parameters(params)
        .junk(8)
        .carriers(records)
        .junk(8)
        .main_run(rows)
        .junk(8)
        .pattern(block)
        .junk(16, 0x00);
    return b;
}

}  // namespace kolvar::examples
