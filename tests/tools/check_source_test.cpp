// The pair check with the source beside it: rows named by their source rows, what only the
// source shows, and a pair that the source does not give.
#include <gtest/gtest.h>

#include "chain/driver.h"
#include "decode/check_source.h"
#include "example_programs.h"
#include "records/control_record.h"
#include "records/source_row.h"
#include "support/sample_program.h"

namespace kolvar::inspect {
namespace {

using tarvo::Bytes;

struct Converted {
    Bytes source, con, dat;
};

Converted convert(const Bytes &source, const tarvo::ConvertOptions &o = {}) {
    tarvo::Conversion c;
    c.echo = false;
    c.source_path = c.working_path = "x.000";
    EXPECT_TRUE(tarvo::succeeded(tarvo::convert_in_memory(c, source, o))) << c.log;
    return {source, c.control_image, c.pattern_image};
}

std::string checked(const Converted &p, const Bytes &source) {
    CheckReport r = check_pair(p.con, p.dat, std::nullopt, "x.con", "x.dat");
    EXPECT_TRUE(r.ok) << r.error;
    add_source(r, p.con, p.dat, source, "x.000");
    return check_text(r);
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(CheckWithSource, NamesEachRowBySourceRowAndWhatTheCastOnReplaced) {
    const Bytes jacquard =
        kolvar::examples::example_program(kolvar::examples::example_descriptions().front()).bytes();
    for (int systems : {2, 1}) {
        tarvo::ConvertOptions o;
        o.systems = systems;
        o.keep_press_line = systems == 1;  // found again from the pair, whatever they were
        Converted p = convert(jacquard, o);
        const std::string text = checked(p, jacquard);
        EXPECT_TRUE(has(text, "source rows replaced by the cast-on: 1-6\n")) << text;
        EXPECT_TRUE(has(text, "source pattern lines no ")) << text;
        EXPECT_TRUE(has(text, systems == 1 ? "--single-system --keep-press-line\n" : "none\n"))
            << text;
        EXPECT_TRUE(has(text, "consistent\n")) << text;
    }
    // A finding names the source row of its row.
    Converted p = convert(jacquard);
    tarvo::ControlRow(p.con.data() + tarvo::control_row_offset(9)).set_pattern_line(0, 40);
    CheckReport r = check_pair(p.con, p.dat, std::nullopt, "x.con", "x.dat");
    add_source(r, convert(jacquard).con, p.dat, jacquard, "x.000");
    EXPECT_TRUE(has(check_text(r),
                    "row 10 (source row 8, byte 0x280): s1 bed0 reads pattern "
                    "line 40"))
        << check_text(r);
}

TEST(CheckWithSource, FindsWhatOnlyTheSourceShows) {
    const Bytes sample = tarvo::testing::sample_program().bytes();
    // The pattern block cut short: the conversion warns, the pair alone checks consistent.
    const Bytes cut(sample.begin(), sample.end() - 100);
    const Converted p = convert(cut);
    CheckReport alone = check_pair(p.con, p.dat, std::nullopt, "x.con", "x.dat");
    const std::string text = checked(p, cut);
    EXPECT_TRUE(has(text, "file: x.000: the pattern block has no end marker\n")) << text;
    EXPECT_FALSE(has(check_text(alone), "pattern block")) << check_text(alone);
    // Rows the cast-on replaced that knit lines no other row knits.
    EXPECT_TRUE(has(text, "file: x.000: the cast-on replaced rows 1-")) << text;

    // A source changed after its conversion: the pair is not its conversion, and no row is
    // named by a source row.
    const Bytes jacquard =
        kolvar::examples::example_program(kolvar::examples::example_descriptions().front()).bytes();
    Bytes changed = jacquard;
    changed[0x2d8 + tarvo::src::kSetting105] = 5;  // a setting of source row 10
    const std::string stale = checked(convert(jacquard), changed);
    EXPECT_TRUE(has(stale, "file: the pair is not what x.000 converts to")) << stale;
    EXPECT_FALSE(has(stale, "(source row")) << stale;
}

}  // namespace
}  // namespace kolvar::inspect
