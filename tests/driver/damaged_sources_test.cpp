// What a damaged or foreign file gets: every kind of malformed input ends in a defined result
// with a clear diagnostic, never a crash, and the source stays as it was.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "driver/file_io.h"
#include "source/source_row.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::CarrierRecordBuilder;
using testing::RowBuilder;
using testing::SourceBuilder;

RowBuilder knit(int len = 44) {
    RowBuilder r(len);
    r.needles(1, 0, 1, 0, 1).needles(1, 1, 1, 0, 2).lines(1, 1);
    return r;
}
std::vector<RowBuilder> knits(int n, int len = 44) {
    return std::vector<RowBuilder>(n, knit(len));
}
const std::vector<tarvo::Bytes> kPattern = {{0x80, 0x40, 0x20, 0x10}};

tarvo::Bytes cut(const SourceBuilder &b, size_t drop) {
    tarvo::Bytes s = b.bytes();
    s.resize(s.size() - drop);
    return s;
}

struct Case {
    const char *kind;
    tarvo::Bytes source;
    ConvertOptions options;
    int result;
    std::vector<std::string> lines;  // diagnostics that must appear, in this order
};

std::vector<Case> cases() {
    std::vector<Case> v;
    const ConvertOptions plain{0, 2, 0, 0};
    v.push_back({"empty file",
                 {},
                 plain,
                 0,
                 {"file size: 0\n", "convert to cnt failed\nconvert to cnt failed\n"}});
    {
        SourceBuilder b;
        b.module(knits(2)).pattern(kPattern);
        v.push_back({"no main row run",
                     b.bytes(),
                     plain,
                     0,
                     {"convert to cnt failed\nconvert to cnt failed\n"}});
    }
    {
        SourceBuilder b;
        b.pattern(kPattern).main_run(knits(3));
        v.push_back({"truncated row", cut(b, 4 + 20), plain, 1, {"gauze used: "}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern).carriers(
            {CarrierRecordBuilder(66), CarrierRecordBuilder(66)});
        v.push_back({"truncated carrier block",
                     cut(b, 4 + 30),
                     plain,
                     1,
                     {"carrier record runs off the end of the source\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3))
            .pattern(kPattern)
            .raw({0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0, 0x10})
            .junk(20, 0);
        v.push_back({"module header running off the end",
                     b.bytes(),
                     plain,
                     1,
                     {"module header runs off the end of the source\n"}});
    }
    {
        SourceBuilder b;
        for (int i = 0; i < 32; ++i)
            b.module(knits(1));
        b.main_run(knits(3)).pattern(kPattern);
        v.push_back({"more than 31 modules",
                     b.bytes(),
                     plain,
                     1,
                     {"module 32 passed over: at most 31 modules\n"}});
    }
    {
        SourceBuilder b;
        b.carriers({CarrierRecordBuilder(66)})
            .carriers({CarrierRecordBuilder(98)})
            .main_run(knits(3));
        v.push_back({"mixed carrier record sizes",
                     b.bytes(),
                     plain,
                     0,
                     {"carrier blocks of different record sizes\n", "visit cnt failed\n",
                      "convert to cnt failed\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3)).pattern(kPattern);
        v.push_back(
            {"pattern block without end marker", cut(b, 3), plain, 1, {"g_dat_valid_line = 1\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3)).pattern({{0x80, 0x40, 0x20}, {0x80}, {0x10, 0x10}});
        v.push_back({"lines of different length", b.bytes(), plain, 1, {"g_dat_valid_line = 1\n"}});
    }
    {
        SourceBuilder b;
        b.main_run(knits(3)).pattern({tarvo::Bytes(32768, 0x80)});
        v.push_back({"pattern too large",
                     b.bytes(),
                     plain,
                     0,
                     {"pattern too large: width 32768, height 2 (at most 32767 each)\n",
                      "convert pat failed\n", "convert to pat failed\n"}});
    }
    {
        // Two rows that knit nothing: the carrier entry pass drops them as an empty pair, and
        // the loop link pass then finds no rows.
        SourceBuilder b;
        b.main_run({RowBuilder(44), RowBuilder(44)}).pattern(kPattern);
        v.push_back({"control file too short for a pass",
                     b.bytes(),
                     ConvertOptions{1, 2, 1, 1},
                     0,
                     {"holds fewer than two rows\n"}});
    }
    {
        std::vector<RowBuilder> rows = knits(3);
        rows[1].loop(1, 5);
        SourceBuilder b;
        b.parameters({2}).main_run(rows).pattern(kPattern);
        v.push_back({"no-board loop pointing before the first row",
                     b.bytes(),
                     ConvertOptions{1, 2, 1, 1},
                     1,
                     {"loop end at control row 2: loop-back distance 5 names no earlier main row, "
                      "loop not linked\n"}});
    }
    return v;
}

TEST(DamagedSources, EachKindGetsItsDiagnosticAndResult) {
    testing::TempDir dir;
    for (const auto &k : cases()) {
        const std::string src = dir.file("damaged.000");
        testing::write_bytes(src, k.source);
        std::string log;
        EXPECT_EQ(convert(src.c_str(), k.options, &log, false), k.result) << k.kind << "\n" << log;
        size_t at = 0;
        for (const auto &line : k.lines) {
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << k.kind << ": missing \"" << line << "\" in\n"
                                                << log;
            if (found != std::string::npos)
                at = found + line.size();
        }
        EXPECT_EQ(testing::read_bytes(src), k.source) << k.kind;
    }
}

}  // namespace
}  // namespace tarvo
