// The source listing reads a program as the conversion does: the same place where reading
// stops, the same main row numbers.
#include <gtest/gtest.h>

#include <string>

#include "base/conversion.h"
#include "chain/driver.h"
#include "control/convert_to_cnt.h"
#include "decode/source_listing.h"
#include "records/control_record.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace kolvar::inspect {
namespace {

using tarvo::Bytes;
using tarvo::testing::RowBuilder;
using tarvo::testing::SourceBuilder;

// The error line of a conversion of `source` in memory, or "" when it succeeds.
std::string reason_of(const Bytes &source) {
    tarvo::Conversion c;
    c.echo = false;
    c.source_path = c.working_path = "x.000";
    tarvo::convert_in_memory(c, source, tarvo::ConvertOptions{});
    const size_t at = c.log.find("error: ");
    return at == std::string::npos ? "" : c.log.substr(at + 7, c.log.find('\n', at) - at - 7);
}

// Every prefix of a program with a module, carriers, parameters and a pattern block lists
// without reading past its end; where a conversion of it fails because it is cut short, the
// listing says where reading stopped in the same words.
TEST(SourceListing, EveryCutOfAProgramStopsWhereTheConversionSaysItIsCut) {
    const Bytes program = tarvo::testing::sample_program().bytes();
    int cut_reasons = 0;
    for (size_t n = 0; n <= program.size(); ++n) {
        const Bytes cut(program.begin(), program.begin() + static_cast<long>(n));
        SourceListing l = list_source(cut, {}, "x.000");
        ASSERT_TRUE(l.ok) << n;
        if (n % 5 != 0)
            continue;
        const std::string reason = reason_of(cut);
        if (reason.find(" is cut short at byte ") == std::string::npos)
            continue;
        ++cut_reasons;
        EXPECT_NE(l.text.find("reading stopped: " + reason + "\n"), std::string::npos)
            << n << ": " << reason << "\n"
            << l.text.substr(0, 600);
    }
    EXPECT_GT(cut_reasons, 100);
}

// The main row numbers the listing gives are those the row walk writes, skipped and merged
// rows left out: the last written number is the control file's count of main rows.
TEST(SourceListing, MainRowNumbersAreThoseOfTheRowWalk) {
    RowBuilder knit(44);
    knit.needles(1, 0, 1, 0, 1).lines(1, 1);
    std::vector<RowBuilder> rows(6, knit);
    rows[2].skip();
    SourceBuilder skipping;
    skipping.main_run(rows).pattern({{0x80}});
    for (const Bytes &source : {tarvo::testing::sample_program().bytes(), skipping.bytes()}) {
        tarvo::Conversion c;
        c.echo = false;
        Bytes copy = source;
        tarvo::ControlHandOn hand_on;
        ASSERT_TRUE(tarvo::succeeded(tarvo::convert_to_cnt(c, copy, hand_on))) << c.log;
        int numbered = 0, last = 0;
        for (size_t i = 0; i < tarvo::control_row_count(c.control_image.size()); ++i)
            if (int k =
                    tarvo::ConstControlRow(c.control_image.data() + tarvo::control_row_offset(i))
                        .row_number()) {
                ++numbered;
                last = k;
            }
        SourceListing l = list_source(source, {}, "x.000");
        const size_t at = l.text.rfind("): main row ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(std::stoi(l.text.substr(at + 12)), last);
        EXPECT_EQ(numbered, last);
    }
}

}  // namespace
}  // namespace kolvar::inspect
