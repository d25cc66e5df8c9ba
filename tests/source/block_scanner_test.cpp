#include "source/block_scanner.h"

#include <gtest/gtest.h>

#include "records/source_row.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::RowBuilder;
using testing::SourceBuilder;

std::vector<RowBuilder> rows(int n, int len = 44) {
    return std::vector<RowBuilder>(n, RowBuilder(len));
}

// A conversion record with the tables the scanner fills for it.
struct Scanned : Conversion {
    SourceTables source;
};

Scanned scan(const SourceBuilder &b, bool expect_ok = true) {
    Scanned c;
    c.echo = false;
    EXPECT_EQ(scan_blocks(c, ByteSlice(b.bytes()), c.source), expect_ok);
    return c;
}

TEST(BlockScanner, FindsMainRunAfterJunkAndGoesOnAfterItsTrailer) {
    for (int len : {44, 66, 88}) {
        SourceBuilder b;
        b.junk(5).main_run(rows(3, len));
        b.module(rows(2, len),
                 0);  // right after the 4-byte trailer: only found if the scan goes on there
        Scanned c = scan(b);
        ASSERT_TRUE(c.source.has_main_run) << len;
        EXPECT_EQ(c.source.main_run_offset, 5 + 7 + 1) << len;
        EXPECT_EQ(c.source.module_count, 1) << len;
        EXPECT_EQ(c.source.modules[1].row_count, 2) << len;
        EXPECT_EQ(c.source.row_length, len) << len;
    }
}

TEST(BlockScanner, RowLengthComesFromTheFirstRowsMarkers) {
    // 0x85 at byte 66 makes an 88-byte row whatever byte 44 holds.
    RowBuilder r(88);
    r.set(src::kExtensionMarker, 0x00);
    SourceBuilder b;
    b.module({r, r}, 0);
    Scanned c = scan(b);
    EXPECT_EQ(c.source.row_length, 88);
    EXPECT_EQ(c.source.modules[1].row_count, 2);
}

TEST(BlockScanner, ModuleHeadersAreWholeSixteenByteUnits) {
    struct Case {
        int units;
        int expected_rows;
    } cases[] = {{0, 3}, {1, 3}, {2, 3}};
    for (const auto &k : cases) {
        SourceBuilder b;
        b.module(rows(k.expected_rows), k.units);
        Scanned c = scan(b);
        EXPECT_EQ(c.source.module_count, 1) << k.units;
        EXPECT_EQ(c.source.modules[1].row_count, k.expected_rows) << k.units;
        EXPECT_EQ(c.source.modules[1].rows.size(), static_cast<size_t>(44 * k.expected_rows));
    }
    // A 0x81 eight bytes into the header is not a row start.
    tarvo::Bytes header(16, 0);
    header[0] = 0x10;
    header[8] = 0x81;
    SourceBuilder b;
    b.raw({0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0})
        .raw(header)
        .raw(RowBuilder(44).bytes())
        .raw({0, 0, 0, 0});
    Scanned c = scan(b);
    ASSERT_EQ(c.source.module_count, 1);
    EXPECT_EQ(c.source.modules[1].row_count, 1);
    EXPECT_EQ(c.source.modules[1].rows[0], 0x81);
    EXPECT_EQ(c.source.modules[1].rows[8], 0x00);
}

TEST(BlockScanner, ModulesAreNumberedInOrderOfAppearance) {
    SourceBuilder b;
    b.module(rows(2)).junk(3).module(rows(5)).main_run(rows(2));
    Scanned c = scan(b);
    EXPECT_EQ(c.source.module_count, 2);
    EXPECT_EQ(c.source.modules[1].row_count, 2);
    EXPECT_EQ(c.source.modules[2].row_count, 5);
}

TEST(BlockScanner, ModulesAfterTheThirtyFirstArePassedOver) {
    SourceBuilder b;
    for (int i = 0; i < 33; ++i)
        b.module(rows(1 + i % 3));
    b.main_run(rows(2));
    Scanned c = scan(b);
    EXPECT_TRUE(c.source.has_main_run);
    EXPECT_EQ(c.source.modules[31].row_count, 1 + 30 % 3);
    EXPECT_NE(c.log.find("module 32 passed over"), std::string::npos);
}

TEST(BlockScanner, SignatureVariants) {
    // F0 blocks ahead of the first A0 block are read; F0 blocks after it are not.
    SourceBuilder b;
    b.module(rows(1)).module(rows(2), 1, /*a0=*/true).module(rows(3)).main_run(rows(4), true);
    Scanned c = scan(b);
    EXPECT_EQ(c.source.module_count, 2);
    EXPECT_EQ(c.source.modules[1].row_count, 1);
    EXPECT_EQ(c.source.modules[2].row_count, 2);
    EXPECT_TRUE(c.source.has_main_run);

    SourceBuilder only_a0_then_f0;
    only_a0_then_f0.module(rows(1), 1, true).main_run(rows(2));
    EXPECT_FALSE(scan(only_a0_then_f0).source.has_main_run);
}

TEST(BlockScanner, LastMainRunWins) {
    SourceBuilder b;
    b.main_run(rows(2));
    size_t second = b.bytes().size() + 8;
    b.main_run(rows(3));
    EXPECT_EQ(scan(b).source.main_run_offset, static_cast<int32_t>(second));
}

TEST(BlockScanner, ParameterDecoding) {
    EXPECT_EQ(decode_parameter(1, 0x81, 0x05), 5);
    EXPECT_EQ(decode_parameter(31, 0xB1, 0x42), 42);  // 11 tens and 1 unit encode 111
    EXPECT_EQ(decode_parameter(2, 0x82, 0x99), 99);
    // Digits above 9 count as they are: 0x8A = 8 tens and 10 units = 90.
    EXPECT_EQ(decode_parameter(1, 0x8A, 0x00), static_cast<uint16_t>(9000 - 8100));
    for (int i : {1, 17, 31})
        EXPECT_EQ(decode_parameter(i, 0, 0), static_cast<uint16_t>(-100 * (80 + i))) << i;

    std::vector<int> values(31);
    for (int i = 0; i < 31; ++i)
        values[static_cast<size_t>(i)] = (i * 7) % 100;
    SourceBuilder b;
    b.junk(3).parameters(values).main_run(rows(2));
    Scanned c = scan(b);
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(c.source.parameters[static_cast<size_t>(i)], values[static_cast<size_t>(i - 1)]);
}

TEST(BlockScanner, CarrierRecordSizes) {
    for (int size : {66, 98}) {
        SourceBuilder b;
        b.carriers({CarrierRecordBuilder(size).main_pair(1, 2),
                    CarrierRecordBuilder(size).main_pair(2, 3)})
            .carriers({CarrierRecordBuilder(size).main_pair(1, 4)});
        Scanned c = scan(b);
        EXPECT_EQ(c.source.record_size, size);
        ASSERT_EQ(c.source.record_count, 3);
        // Two blocks append to one table, numbered on from the first.
        EXPECT_EQ(c.source.carrier_record(1)[3], 0x02);
        EXPECT_EQ(c.source.carrier_record(2)[35], 0x03);
        EXPECT_EQ(c.source.carrier_record(3)[3], 0x04);
        EXPECT_EQ(c.source.carrier_record(4), nullptr);
        EXPECT_EQ(c.source.carrier_record(0), nullptr);
    }
}

TEST(BlockScanner, ACarrierBlockAlwaysOpensWithARecord) {
    // The first record is taken whatever its first byte; the sequence then ends at a 00.
    tarvo::Bytes first(66, 0);
    first[carrier_rec::main_pair(1)] = 0x02;
    SourceBuilder b;
    b.raw({0x80, 0x00, 0x02, 0xE8, 0x03, 0x03}).raw(first).raw({0, 0, 0, 0}).module(rows(1), 0);
    Scanned c = scan(b);
    ASSERT_EQ(c.source.record_count, 1);
    EXPECT_EQ(c.source.carrier_record(1)[3], 0x02);
    EXPECT_EQ(c.source.module_count, 1);  // the scan went on after the record and its trailer
}

TEST(BlockScanner, MixedCarrierRecordSizesRefuseTheSource) {
    SourceBuilder b;
    b.carriers({CarrierRecordBuilder(66)}).carriers({CarrierRecordBuilder(98)}).main_run(rows(2));
    Scanned c = scan(b, false);
    EXPECT_NE(c.log.find("carrier blocks of different record sizes\n"), std::string::npos);

    // A block of the other size cut off by the end still names the other size: refused too,
    // so that no record is ever read with a size it was not stored with.
    SourceBuilder cut;
    cut.main_run(rows(2)).carriers({CarrierRecordBuilder(66)}).carriers({CarrierRecordBuilder(98)});
    tarvo::Bytes bytes = cut.bytes();
    bytes.resize(bytes.size() - 4 - 20);
    Scanned cc;
    cc.echo = false;
    EXPECT_FALSE(scan_blocks(cc, ByteSlice(bytes), cc.source));
    EXPECT_EQ(cc.source.record_size, 66);

    // A block always opens with a record, even one whose first byte is 00: a block of the
    // other size announced that way is refused as well.
    SourceBuilder zero_first;
    tarvo::Bytes long_record(98, 0);
    long_record[66] = 0x30;
    zero_first.carriers({CarrierRecordBuilder(66)})
        .raw({0x80, 0x00, 0x02, 0xE8, 0x03, 0x03})
        .raw(long_record)
        .raw({0, 0, 0, 0});
    scan(zero_first, false);
}

TEST(BlockScanner, NothingIsReadOutsideTheBuffer) {
    struct Case {
        const char *name;
        tarvo::Bytes bytes;
    };
    SourceBuilder full;
    full.main_run(rows(3));
    tarvo::Bytes run = full.bytes();
    std::vector<Case> cases;
    // A run cut inside its second row keeps only the first row.
    cases.push_back({"cut run", tarvo::Bytes(run.begin(), run.begin() + 8 + 44 + 20)});
    // A module header running off the end.
    cases.push_back({"module header", {0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x10, 0, 0, 0}});
    // A parameter block cut short.
    cases.push_back({"parameters", {0x80, 0x00, 0x02, 0xF5, 0x03, 0x03, 0x81, 0x05}});
    // A carrier record cut short.
    SourceBuilder carriers;
    carriers.carriers({CarrierRecordBuilder(66), CarrierRecordBuilder(66)});
    tarvo::Bytes cb = carriers.bytes();
    cases.push_back({"carrier record", tarvo::Bytes(cb.begin(), cb.begin() + 6 + 66 + 30)});
    // A signature cut short.
    cases.push_back({"signature", {0x80, 0x00, 0x02, 0xF0, 0x03}});
    cases.push_back({"empty", {}});
    for (auto &k : cases) {
        // Copy into an exactly sized heap buffer so that an overread is caught by the sanitizers.
        std::vector<uint8_t> exact(k.bytes);
        Scanned c;
        c.echo = false;
        EXPECT_TRUE(scan_blocks(c, ByteSlice(exact.data(), exact.size()), c.source)) << k.name;
    }
    Scanned c;
    c.echo = false;
    tarvo::Bytes cut(run.begin(), run.begin() + 8 + 44 + 20);
    scan_blocks(c, ByteSlice(cut), c.source);
    EXPECT_TRUE(c.source.has_main_run);

    Scanned cc;
    cc.echo = false;
    tarvo::Bytes cut_carriers(cb.begin(), cb.begin() + 6 + 66 + 30);
    scan_blocks(cc, ByteSlice(cut_carriers), cc.source);
    EXPECT_EQ(cc.source.record_count, 1);
    EXPECT_NE(cc.log.find("carrier record runs off the end"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
