/*
 * Builds a whole source program from a shape, with one random generator feeding every random
 * choice. Module rows are drawn first, then main rows, then pattern lines, and the finished parts
 * are put together at the end. Because the draws share one sequence, adding, dropping or
 * reordering a draw changes everything drawn after it, and so the outputs of tests that compare
 * against fixed results. The carrier records use no draws and are the same for every seed.
 */
#include "support/generated_program.h"

#include <algorithm>
#include <vector>

#include "records/source_row.h"
#include "support/random.h"

namespace tarvo::testing {

namespace {

constexpr int kModules = 3;
constexpr int kModuleRows = 4;
constexpr int kCallEvery = 8;
constexpr int kPatternBlockLines = 32;  // 64 pattern lines
constexpr int kPatternWidth = 64;
constexpr int kCarrierRecords = 12;
constexpr int kLongestLoop = 8191;  // 12 bits and bit 12 of a row's loop distance

RowBuilder knit_row(Random &rnd, int len) {
    RowBuilder r(len);
    // Doubled entries weight the draw: 0 and 1 come up twice as often as 4 and 2.
    static const uint8_t kModes[] = {0, 0, 1, 1, 4, 2};
    for (int s = 1; s <= (len > 44 ? 3 : 2); ++s)
        for (int bed = 0; bed < 2; ++bed) {
            // Drawn last argument first, so that every compiler builds the same program.
            const auto select_b = static_cast<uint8_t>(rnd.next());
            const auto select_a = static_cast<uint8_t>(rnd.next());
            r.needles(s, bed, kModes[rnd.below(6)], select_a, select_b);
        }
    if (rnd.below(4) == 0) {
        // Both numbers fall in 1 to 64, the pattern lines that the 32 stored lines hold. The
        // second is drawn first, as with the needles above.
        const auto second = static_cast<uint16_t>(1 + rnd.below(2 * kPatternBlockLines));
        const auto first = static_cast<uint16_t>(1 + rnd.below(2 * kPatternBlockLines));
        r.lines(first, second);
    }
    // Chained calls run left to right since C++17, so these two draws keep their order without
    // named variables.
    r.steps(0, static_cast<uint8_t>(rnd.next() & 0x03))
        .steps(1, static_cast<uint8_t>(rnd.next() & 0x03));
    r.set(src::kSetting94, static_cast<uint8_t>(rnd.below(32)));
    r.set(src::kSetting92, static_cast<uint8_t>(rnd.below(40)));
    r.set(src::kRowWord, rnd.below(3) == 0 ? static_cast<uint8_t>(rnd.next() & 0x3F) : 0);
    r.set(src::kSetting107, static_cast<uint8_t>(rnd.below(16)));
    r.set(src::kSettings93And110, static_cast<uint8_t>(rnd.next() & 0x77));
    r.set(src::kSetting105, static_cast<uint8_t>(rnd.below(16)));
    r.set(src::kSetting106, static_cast<uint8_t>(rnd.below(16)));
    return r;
}

}  // namespace

SourceBuilder generated_program(const GeneratedProgramShape &shape) {
    // Unsigned arithmetic wraps, which spreads neighbouring seeds: seed 1 gives 2654448106 and
    // seed 2 gives 1013916571.
    Random rnd{shape.seed * 2654435761u + 12345u};
    const int len = shape.row_length;

    // Carrier records: carriers 1 to 7 on both systems (carrier 8 is kept out of the take-outs,
    // which would merge rows), every third record with slot carriers on system 1 and 2.
    std::vector<CarrierRecordBuilder> records;
    // The offsets 0, 3, 2 and 4 keep the main pairs of one record on different carriers. For i = 1
    // system 1 gets carriers 2 and 5, system 2 gets 4, and a long record adds 6 on system 3.
    for (int i = 0; i < kCarrierRecords; ++i) {
        CarrierRecordBuilder rec(len > 44 ? 98 : 66);
        rec.main_pair(1, 1 + i % 7, i % 2 ? 1 + (i + 3) % 7 : 0).main_pair(2, 1 + (i + 2) % 7);
        if (len > 44)
            rec.main_pair(3, 1 + (i + 4) % 7);
        if (i % 3 == 0)
            rec.slot(1, 2, 1 + (i + 1) % 7).slot(1, 3, 1 + (i + 5) % 7).slot(2, 2, 1 + i % 7);
        records.push_back(rec);
    }
    // Carrier 8 taken out by system 2: the row that uses this record is merged with the one
    // before it.
    if (shape.merge_at > 0) {
        // Added last, so its number is records.size(), here 13. The random choice below stops at
        // 12 and cannot pick it.
        CarrierRecordBuilder rec(len > 44 ? 98 : 66);
        rec.main_pair(1, 1).main_pair(2, 8, 3);
        records.push_back(rec);
    }

    std::vector<std::vector<RowBuilder>> modules(kModules);
    for (auto &m : modules) {
        for (int i = 0; i < kModuleRows; ++i)
            m.push_back(knit_row(rnd, len));
        // These draws follow each module's rows, so switching module_loops on also changes the
        // later modules and the main rows.
        if (shape.module_loops) {
            const auto distance = static_cast<uint16_t>(1 + rnd.below(4));
            m[1].loop(static_cast<uint8_t>(1 + rnd.below(4)), distance);
        }
    }

    std::vector<RowBuilder> main;
    // rows counts main and module rows towards total_rows; main_count counts main rows alone and
    // drives the merge, carrier, call and skip choices. Skipped pairs enter neither.
    int rows = 0, main_count = 0;
    while (rows < shape.total_rows) {
        // With skip_every 4 the pair goes in ahead of the 4th, 8th and 12th counted main rows.
        if (shape.skip_every > 0 && (main_count + 1) % shape.skip_every == 0) {
            // A skipped pair: this row and the next are not knitted.
            main.push_back(knit_row(rnd, len).skip());
            main.push_back(knit_row(rnd, len));
        }
        RowBuilder r = knit_row(rnd, len);
        const int rows_before = rows;
        ++main_count;
        ++rows;
        // Tested before the every-third choice, so a merge row such as 9 keeps the carrier 8
        // record. A merge_at of 0 matches no row, as main_count is at least 1 here.
        if (main_count == shape.merge_at) {
            r.carrier_record(static_cast<uint8_t>(records.size()));
            r.carrier_flags(src::kCarriersOut);
        } else if (main_count % 3 == 0) {
            int rec = 1 + rnd.below(kCarrierRecords);
            r.carrier_record(static_cast<uint8_t>(rec));
            // Kinds 3 to 7 set no flag, so about five in eight of these rows only name a record.
            int kind = rnd.below(8);
            uint8_t flags = 0;
            if (kind == 0)
                flags |= src::kCarriersIn;
            if (kind == 1)
                flags |= src::kCarriersOut;
            if (kind == 2)
                flags |= src::kSys1NoCarriers;
            r.carrier_flags(flags);
        }
        // A call is made only if all four module rows still fit, so the count ends exactly on
        // total_rows. Main row 8 calls module 2, row 16 module 3 and row 24 module 1.
        if (main_count % kCallEvery == 0 && rows + kModuleRows <= shape.total_rows) {
            r.module_call(static_cast<uint8_t>(1 + (main_count / kCallEvery) % kModules));
            rows += kModuleRows;
        }
        // One loop end whenever the count of rows passes a multiple of loop_every; it reaches
        // back up to as many main rows.
        if (shape.loop_every > 0 && rows / shape.loop_every != rows_before / shape.loop_every) {
            // At main row 8 the reach is 10, so a distance of 9 or 10 points before the first row.
            // The cap takes hold from main row 6553 on.
            const int reach = shape.long_loops
                                  ? std::min(kLongestLoop, std::max(1, main_count * 5 / 4))
                                  : shape.loop_every;
            const auto distance = static_cast<uint16_t>(1 + rnd.below(reach));
            r.loop(static_cast<uint8_t>(1 + rnd.below(4)), distance);
        }
        main.push_back(r);
    }

    std::vector<tarvo::Bytes> lines;
    for (int l = 0; l < kPatternBlockLines; ++l) {
        tarvo::Bytes line;
        for (int c = 0; c < kPatternWidth; ++c) {
            // Upper values 0 to 7 stay, 8 becomes 0 and 9 becomes 15; lower values 8 and 9 become
            // 0. A draw of 9 and 8 thus stores 15 and 0.
            int upper = rnd.below(10), lower = rnd.below(10);
            line.push_back(
                pattern_byte(upper > 7 ? (upper == 8 ? 0 : 15) : upper, lower > 7 ? 0 : lower));
        }
        lines.push_back(line);
    }

    SourceBuilder b;
    b.junk(16, 0x00).parameters({2, 5, 9, 1}).carriers(records);
    // The scanner numbers modules in order of appearance, so this order makes modules[0] the one
    // that calls name as 1.
    for (const auto &m : modules)
        b.module(m, 1);
    b.main_run(main).junk(4).pattern(lines);
    return b;
}

}  // namespace tarvo::testing
