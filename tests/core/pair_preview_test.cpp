// The preview of a new pair: read from beside the source, checked and drawn as kolvar-inspect
// does, and worded in the dialog's language; an inconsistent pair marks the result box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/driver.h"
#include "core/pair_preview.h"
#include "core/texts.h"
#include "decode/chart.h"
#include "example_programs.h"
#include "files/file_io.h"
#include "support/sample_program.h"
#include "support/source_builder.h"

namespace kc = kolvar::core;
namespace ki = kolvar::inspect;

namespace {

// `program` written as `name` in `dir` and converted there by the conversion itself.
std::string converted(tarvo::testing::TempDir &dir, const char *name,
                      const tarvo::testing::SourceBuilder &program) {
    const std::string source = dir.file(name);
    program.write(source);
    std::string log;
    // EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form returns without a value and does
    // not compile in a function that returns a string. A failed conversion is recorded with its
    // log, and the caller still gets the source path.
    EXPECT_TRUE(tarvo::convert(source.c_str(), tarvo::ConvertOptions{}, &log, false)) << log;
    return source;
}

// The first example description. The tests below count on its pair passing the check and on its
// chart having a legend.
tarvo::testing::SourceBuilder jacquard() {
    return kolvar::examples::example_program(kolvar::examples::example_descriptions().front());
}

// set_language changes state shared by the whole process, so the language goes back to Chinese
// after each test. The tests rely on starting in Chinese: the first one compares a Chinese verdict
// before setting any language. The directory belongs to the fixture object, which gtest makes anew
// for each test, so file names may repeat between tests.
class PairPreview : public ::testing::Test {
  protected:
    void TearDown() override { kc::set_language(kc::Language::kChinese); }
    tarvo::testing::TempDir dir;
};

TEST_F(PairPreview, AConsistentPairIsDrawnAsTheToolDrawsItAndLeavesTheBoxAsItWas) {
    const std::string source = converted(dir, "j.000", jacquard());
    const kc::PairPreview p = kc::preview_pair(source, 3);
    // Fatal, since the comparisons below mean nothing if the pair was not read.
    ASSERT_TRUE(p.read_error.empty()) << p.read_error;
    EXPECT_TRUE(p.consistent());
    // Checked as well as consistent(), because the two are not opposites: for a pair that cannot
    // be read, both are false.
    EXPECT_FALSE(p.inconsistent());

    // The same pixels as the tool's chart without its legend.
    const tarvo::Bytes con = tarvo::testing::read_bytes(tarvo::control_path(source));
    // The chart is drawn again from the bytes on disk but with the preview's own report, so a
    // difference in pixels comes from the drawing or its options and not from a second run of the
    // check. The scale must equal the 3 given to preview_pair, or the sizes differ.
    const tarvo::Bytes dat = tarvo::testing::read_bytes(tarvo::pattern_path(source));
    ki::ChartOptions o;
    o.scale = 3;
    o.legend = false;
    const ki::Image tool = ki::draw_chart(con, dat, p.report, o);
    EXPECT_EQ(p.chart.width, tool.width);
    EXPECT_EQ(p.chart.height, tool.height);
    EXPECT_EQ(p.chart.rgb, tool.rgb);
    // The picture is drawn without a legend, so its entries have to arrive separately for the
    // dialog to word them.
    EXPECT_FALSE(p.legend.empty());

    EXPECT_EQ(kc::verdict_text(p), "检查 j.con 和 j.dat：\n一致");
    kc::set_language(kc::Language::kEnglish);
    EXPECT_EQ(kc::verdict_text(p), "Check of j.con and j.dat:\nConsistent");

    // A new report starts as Information. For a consistent pair add_pair_check must change neither
    // its kind nor its text.
    kc::Report r;
    r.text = "x";
    kc::add_pair_check(r, p);
    EXPECT_EQ(r.kind, kc::ReportKind::Information);
    EXPECT_EQ(r.text, "x");
}

TEST_F(PairPreview, EachFindingIsWordedInEitherLanguageWithItsRow) {
    // The noise sample converts into a pair whose carriers are taken out twice; a control file
    // cut inside a record adds a finding for the file as a whole.
    const std::string source = converted(dir, "n.000", tarvo::testing::sample_program());
    // Five zero bytes after the last whole record leave a size that is not a multiple of 128,
    // which gives the partial-record finding.
    tarvo::Bytes con = tarvo::testing::read_bytes(tarvo::control_path(source));
    con.resize(con.size() + 5, 0);
    tarvo::testing::write_bytes(tarvo::control_path(source), con);

    const kc::PairPreview p = kc::preview_pair(source);
    ASSERT_TRUE(p.inconsistent());
    // At least one finding for the file as a whole and one for a row, since the verdict below is
    // searched for both.
    ASSERT_GE(p.report.findings.size(), 2u);
    // Row 0 stands for the file as a whole and comes first; the verdict words it as 整个文件 instead
    // of a row number.
    EXPECT_EQ(p.report.findings.front().row, 0);
    for (const ki::Finding &f : p.report.findings) {
        // In English, the check's own words; in Chinese, not.
        kc::set_language(kc::Language::kEnglish);
        EXPECT_EQ(kc::finding_text(f), f.text);
        kc::set_language(kc::Language::kChinese);
        EXPECT_NE(kc::finding_text(f), f.text);
        // These are the UTF-8 lead bytes of U+4000 to U+9FFF, which take in the common Chinese
        // characters. An empty or purely ASCII text has none of them, though it would pass the
        // inequality above.
        EXPECT_NE(kc::finding_text(f).find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos)
            << f.text;
    }
    // The loop leaves the language at Chinese, so the verdict is Chinese too.
    const std::string verdict = kc::verdict_text(p);
    EXPECT_NE(verdict.find("不一致，" + std::to_string(p.report.findings.size()) + " 处："),
              std::string::npos)
        << verdict;
    EXPECT_NE(verdict.find("\n· 整个文件：控制文件有 "), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("\n· 第 28 行：纱嘴 4 又被带出，它在第 27 行已经带出"),
              std::string::npos)
        << verdict;

    // The warning goes after the report's own text, parted from it by a blank line, and the kind
    // rises from Information to Warning.
    kc::Report r;
    r.text = "转换成功";
    kc::add_pair_check(r, p);
    EXPECT_EQ(r.kind, kc::ReportKind::Warning);
    EXPECT_EQ(r.text, "转换成功\n\n检查发现新文件有 " + std::to_string(p.report.findings.size()) +
                          " 处不一致，请先预览再上机。");
}

TEST_F(PairPreview, TheWordingTableCoversEveryKindOfFinding) {
    // Findings as the check makes them, worded by the table in English: a kind the table
    // does not know would come out as the check's text, here left empty to show it.
    const struct {
        ki::FindingKind kind;
        // The values in the order the wording takes them; their number depends on the kind. Some
        // values drop a part of the text: "0" as the first value of kBeyondPattern leaves out the
        // "s2 " prefix, and an empty last value of the carrier kinds leaves out the rows in
        // brackets, so {"3", "4-6"} ends in "(rows 4-6)" and {"3", ""} does not.
        std::vector<std::string> args;
        const char *english;
    } cases[] = {
        {ki::FindingKind::kLayoutMismatch,
         {"two-system", "single-system"},
         "layout mismatch: the control file is two-system, the pattern file single-system"},
        {ki::FindingKind::kPartialRecord,
         {"261", "5"},
         "the control file is 261 bytes, not a whole number of 128-byte records (5 bytes after "
         "the last whole row)"},
        {ki::FindingKind::kNoRows, {}, "the control file has no rows"},
        {ki::FindingKind::kBeyondPattern,
         {"2", "1", "30", "17"},
         "s2 bed1 reads pattern line 30, beyond the pattern height 17"},
        {ki::FindingKind::kBeyondPattern,
         {"0", "1", "30", "17"},
         "bed1 reads pattern line 30, beyond the pattern height 17"},
        {ki::FindingKind::kLoopOutside,
         {"3", "40", "2", "19"},
         "loop 3..40 x2 points outside the file (19 rows)"},
        {ki::FindingKind::kLoopEndsElsewhere,
         {"3", "9", "2", "10"},
         "loop 3..9 x2 names row 9 as its end but sits in row 10"},
        {ki::FindingKind::kLoopBackBeforeFirst,
         {"5", "2"},
         "loop back 5 x2 starts before the first row"},
        {ki::FindingKind::kCarrierNotIn, {"3", ""}, "carrier 3 used before it is brought in"},
        {ki::FindingKind::kCarrierNotIn,
         {"3", "4-6"},
         "carrier 3 used before it is brought in (rows 4-6)"},
        {ki::FindingKind::kCarrierUsedAfterOut,
         {"3", "7", ""},
         "carrier 3 used after it was taken out in row 7"},
        {ki::FindingKind::kCarrierOutAgain,
         {"3", "7", "8, 9"},
         "carrier 3 taken out again, already out since row 7 (rows 8, 9)"},
    };
    for (const auto &c : cases) {
        const ki::Finding f{1, "", c.kind, c.args};
        kc::set_language(kc::Language::kEnglish);
        EXPECT_EQ(kc::finding_text(f), c.english);
        kc::set_language(kc::Language::kChinese);
        EXPECT_NE(kc::finding_text(f).find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos)
            << c.english;
    }
}

TEST_F(PairPreview, APairThatCannotBeReadSaysWhyAndDoesNotMarkTheBox) {
    // Nothing was written under this name, so there is no control file to read either.
    const kc::PairPreview p = kc::preview_pair(dir.file("missing.000"));
    EXPECT_FALSE(p.read_error.empty());
    EXPECT_FALSE(p.consistent());
    EXPECT_FALSE(p.inconsistent());
    const std::string verdict = kc::verdict_text(p);
    EXPECT_NE(verdict.find("无法检查这对文件："), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("missing.con"), std::string::npos) << verdict;
    kc::Report r;
    kc::add_pair_check(r, p);
    // A pair that could not be read has no findings to warn of, so the report stays at
    // Information.
    EXPECT_EQ(r.kind, kc::ReportKind::Information);
}

TEST_F(PairPreview, TheLegendIsWordedInTheDialogsLanguage) {
    const std::string source = converted(dir, "j.000", jacquard());
    const kc::PairPreview p = kc::preview_pair(source);
    std::vector<std::string> chinese, english;
    for (const ki::ChartLegendItem &item : p.legend) {
        // Entries without a word have nothing to translate. Skipping them before either push keeps
        // the two lists in step.
        if (item.word == ki::LegendWord::kNone) {
            continue;
        }
        chinese.push_back(kc::legend_text(item.word));
        kc::set_language(kc::Language::kEnglish);
        english.push_back(kc::legend_text(item.word));
        // Back to Chinese before the next entry, whose first push expects it.
        kc::set_language(kc::Language::kChinese);
        // The English words are the tool's own, up to the case of the selection letters.
        std::string tool(ki::legend_english(item.word)), ours = english.back();
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char can hold.
        for (char &ch : tool)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char &ch : ours)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ours, tool);
    }
    // Fatal, because front() on an empty vector is undefined. Both lists grow together, so one
    // check covers both.
    ASSERT_FALSE(chinese.empty());
    EXPECT_EQ(chinese.front(), "第 1 行在最下面");
    EXPECT_EQ(english.front(), "row 1 at the bottom");
}

}  // namespace
