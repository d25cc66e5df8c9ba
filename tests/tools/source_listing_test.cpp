// The source listing reads a program as the conversion does: the same place where reading
// stops, the same main row numbers.
#include <gtest/gtest.h>

#include <set>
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
// rows left out, a merge asked for by a module row among them.
TEST(SourceListing, MainRowNumbersAreThoseOfTheRowWalk) {
    RowBuilder knit(44);
    knit.needles(1, 0, 1, 0, 1).lines(1, 1);
    std::vector<RowBuilder> rows(6, knit);
    rows[2].skip();
    SourceBuilder skipping;
    skipping.main_run(rows).pattern({{0x80}});
    // A module row that takes carrier 8 out of system 2 has the walk drop the next main row
    // with the one before it.
    RowBuilder takes_8_out(44);
    takes_8_out.needles(1, 0, 1, 0, 1).carrier_record(1).carrier_flags(0x80);
    std::vector<RowBuilder> calling(14, knit);
    calling[10].module_call(1);
    SourceBuilder merging;
    merging.carriers({tarvo::testing::CarrierRecordBuilder(66).main_pair(2, 8)})
        .module({takes_8_out})
        .main_run(calling)
        .pattern({{0x80}});
    const Bytes merged = merging.bytes();
    EXPECT_NE(list_source(merged, {}, "x.000").text.find("main, merge"), std::string::npos);
    for (const Bytes &source :
         {tarvo::testing::sample_program().bytes(), skipping.bytes(), merged}) {
        tarvo::Conversion c;
        c.echo = false;
        Bytes copy = source;
        tarvo::ControlHandOn hand_on;
        ASSERT_TRUE(tarvo::succeeded(tarvo::convert_to_cnt(c, copy, hand_on))) << c.log;
        // A merge overwrites the record written last, a main row's or a module row's, so a
        // number can be given twice; the numbers given and the last one are the walk's.
        std::set<int> in_control, in_listing;
        int last = 0;
        for (size_t i = 0; i < tarvo::control_row_count(c.control_image.size()); ++i)
            if (int k =
                    tarvo::ConstControlRow(c.control_image.data() + tarvo::control_row_offset(i))
                        .row_number()) {
                in_control.insert(k);
                last = k;
            }
        const std::string text = list_source(source, {}, "x.000").text;
        int listed_last = 0;
        const std::string mark = "): main row ";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            listed_last = std::stoi(text.substr(at + mark.size()));
            in_listing.insert(listed_last);
        }
        EXPECT_EQ(in_listing, in_control);
        EXPECT_EQ(listed_last, last);
    }
}

}  // namespace
}  // namespace kolvar::inspect
