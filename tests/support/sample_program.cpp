// The shipped sample program: a small but complete Tarvo program with cast-on rows,
// carriers 1 to 8 brought in and taken out, a module called several times, a loop whose
// repeat count comes from the parameter block, and a pattern block.
#include "support/sample_program.h"

#include <vector>

#include "records/source_row.h"

namespace tarvo::testing {

SourceBuilder sample_program() {
    const int kLen = 66;

    // Carrier records: record c (1 to 8) puts carrier c on system 2 and carrier 9 - c on
    // system 1; record 9 holds a slot row with carriers 1 and 3 on system 1.
    std::vector<CarrierRecordBuilder> records;
    for (int c = 1; c <= 8; ++c) {
        CarrierRecordBuilder r(66);
        r.main_pair(1, 9 - c).main_pair(2, c);
        records.push_back(r);
    }
    records.push_back(CarrierRecordBuilder(66).main_pair(1, 1).slot(1, 2, 3).main_pair(2, 2));

    std::vector<RowBuilder> main;
    // Cast-on rows: both beds knit all needles of colour 1, lines 1 and 2.
    for (int i = 0; i < 4; ++i) {
        RowBuilder r(kLen);
        r.needles(1, 0, 1, 0x00, 0x01).needles(1, 1, 1, 0x00, 0x01);
        r.needles(2, 0, 0, 0x01, 0x02).needles(2, 1, 0, 0x02, 0x01);
        r.lines(static_cast<uint16_t>(1 + i % 2), static_cast<uint16_t>(1 + i % 2));
        r.set(tarvo::src::kSetting92, 3)
            .set(tarvo::src::kSetting94, 5)
            .set(tarvo::src::kRowWord, 0x23);
        r.set(tarvo::src::kSetting107, 2)
            .set(tarvo::src::kSettings93And110, 0x12)
            .set(tarvo::src::kSetting105, 4);
        main.push_back(r);
    }
    // Carriers 1 to 8 brought in, one per row, then knitted with.
    for (int c = 1; c <= 8; ++c) {
        RowBuilder r(kLen);
        r.needles(1, 0, 0, 0x03, 0x04).needles(1, 1, 1, 0x00, 0x02);
        r.needles(2, 0, 1, 0x00, 0x05).needles(2, 1, 0, 0x04, 0x00);
        r.lines(static_cast<uint16_t>(3 + c % 4), static_cast<uint16_t>(3 + c % 4));
        r.carrier_record(static_cast<uint8_t>(c)).carrier_flags(tarvo::src::kCarriersIn);
        main.push_back(r);
    }
    // The body: a module call every third row, a slot row, and a loop back over eight rows
    // repeated by parameter entry 2.
    for (int i = 0; i < 12; ++i) {
        RowBuilder r(kLen);
        r.needles(1, 0, 1, 0x00, static_cast<uint8_t>(1 << (i % 6)));
        r.needles(1, 1, 0, static_cast<uint8_t>(1 << ((i + 1) % 6)), 0x00);
        r.needles(2, 0, 0, 0x01, 0x06).needles(2, 1, 1, 0x00, 0x01);
        r.steps(0, 0x01).steps(1, 0x02);
        if (i % 3 == 0)
            r.module_call(1);
        if (i == 5)
            r.carrier_record(9);
        if (i == 11)
            r.loop(2, 8);
        main.push_back(r);
    }
    // Carriers 1 to 8 taken out.
    for (int c = 1; c <= 8; ++c) {
        RowBuilder r(kLen);
        r.needles(1, 0, 1, 0x00, 0x01).needles(1, 1, 1, 0x00, 0x01);
        r.lines(9, 9)
            .carrier_record(static_cast<uint8_t>(c))
            .carrier_flags(tarvo::src::kCarriersOut);
        main.push_back(r);
    }
    // Two closing rows without carriers.
    for (int i = 0; i < 2; ++i) {
        RowBuilder r(kLen);
        r.needles(1, 0, 1, 0x00, 0x01).needles(1, 1, 1, 0x00, 0x01);
        r.carrier_flags(tarvo::src::kSys1NoCarriers | tarvo::src::kSys2NoCarriers);
        main.push_back(r);
    }

    // Module 1: two rows of transfers between the beds.
    std::vector<RowBuilder> module;
    for (int i = 0; i < 2; ++i) {
        RowBuilder r(kLen);
        r.needles(1, 0, 4, 0x01, 0x00).needles(2, 1, 4, 0x02, 0x00);
        module.push_back(r);
    }

    // Pattern: 10 block lines of 24 stitches, 20 pattern lines of colours 1 to 7 and 15.
    std::vector<tarvo::Bytes> lines;
    for (int l = 0; l < 10; ++l) {
        tarvo::Bytes line;
        for (int c = 0; c < 24; ++c) {
            int upper = (c + l) % 8 == 7 ? 15 : 1 + (c + l) % 7;
            int lower = (c * 3 + l) % 8 == 0 ? 0 : 1 + (c + 2 * l) % 7;
            line.push_back(pattern_byte(upper, lower));
        }
        lines.push_back(line);
    }

    std::vector<int> params(31, 0);
    params[1] = 3;  // entry 2: the loop runs 3 + 1 times

    SourceBuilder b;
    b.junk(32, 0x00)
        .parameters(params)
        .junk(8)
        .carriers(records)
        .junk(8)
        .module(module, 1)
        .junk(8)
        .main_run(main)
        .junk(8)
        .pattern(lines)
        .junk(16, 0x00);
    return b;
}

}  // namespace tarvo::testing
