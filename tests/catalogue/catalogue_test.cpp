// The catalogue of the conversion's lines: every line renders as one line and reads back into
// its own entry and the same arguments, and names cannot break a reason over two lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace {

using tarvo::Blank;
using tarvo::DiagArg;
using tarvo::DiagEntry;
using tarvo::Severity;

// The line of `e` with `args`, without its line end; fails the test unless it is one line.
std::string one_line(const DiagEntry &e, const std::vector<DiagArg> &args) {
    std::string out;
    tarvo::render_line(out, e, args);
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    out.pop_back();
    return out;
}

// Blanks {1} to {n} of a Chinese text, each there.
bool has_every_blank(std::string_view chinese, size_t n) {
    for (size_t i = 1; i <= n; ++i)
        if (chinese.find("{" + std::to_string(i) + "}") == std::string_view::npos)
            return false;
    return true;
}

TEST(Catalogue, EveryEntryReadsBackIntoItselfWithItsArguments) {
    // Names as operators give them: spaces, colons, Chinese, printf's '%', a Windows folder,
    // and names that hold the fixed text of the line around them.
    const std::vector<std::string> names = {
        "C:\\花样 二\\a: b%d.000",
        "/home/织工/样品 100%: %s%n.000",
        "x is empty: is not a regular file.000",
    };
    const std::vector<std::string> system_texts = {"Permission denied", "文件 正被 %s 使用"};
    const std::vector<std::pair<DiagArg, std::string>> numbers = {
        {DiagArg(0), "0"},
        {DiagArg(-31), "-31"},
        {DiagArg(uint64_t{18446744073709551615u}), "18446744073709551615"}};

    for (const DiagEntry &e : tarvo::kCatalogue) {
        const std::vector<Blank> blanks = tarvo::blanks_of(e.format);
        ASSERT_EQ(blanks.size(), tarvo::blank_count(e.format));
        for (size_t variant = 0; variant < names.size(); ++variant) {
            std::vector<DiagArg> args;
            std::vector<std::string> want;
            for (size_t i = 0; i < blanks.size(); ++i) {
                switch (blanks[i]) {
                    case Blank::kName:
                        args.emplace_back(names[(variant + i) % names.size()]);
                        want.push_back(names[(variant + i) % names.size()]);
                        break;
                    case Blank::kSystemText:
                        args.emplace_back(system_texts[variant % system_texts.size()]);
                        want.push_back(system_texts[variant % system_texts.size()]);
                        break;
                    case Blank::kDecimal:
                        args.push_back(numbers[variant].first);
                        want.push_back(numbers[variant].second);
                        break;
                    case Blank::kHex:
                        args.emplace_back(variant == 0 ? 0 : 0xab);
                        want.push_back(variant == 0 ? "0" : "ab");
                        break;
                }
            }
            const std::string line = one_line(e, args);
            EXPECT_TRUE(line.starts_with(tarvo::line_prefix(e.severity))) << line;
            const tarvo::ReadLine read = tarvo::read_line(line);
            ASSERT_EQ(read.entry, &e) << line;
            EXPECT_EQ(read.severity, e.severity) << line;
            EXPECT_EQ(read.args, want) << line;
        }
        // Every entry has its Chinese text, with a place for each argument.
        EXPECT_NE(e.chinese.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string_view::npos)
            << e.format;
        EXPECT_TRUE(has_every_blank(e.chinese, blanks.size())) << e.format;
        // And its English text, in plain ASCII, with the same places.
        EXPECT_FALSE(e.english.empty()) << e.format;
        EXPECT_TRUE(std::ranges::all_of(e.english, [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << e.format;
        EXPECT_TRUE(has_every_blank(e.english, blanks.size())) << e.format;
    }
}

TEST(Catalogue, TodaysLinesAreWrittenByteForByte) {
    const struct {
        tarvo::Diag id;
        std::vector<DiagArg> args;
        const char *line;
    } cases[] = {
        {tarvo::Diag::kCarriersUsed, {uint8_t{0x8f}}, "gauze used: 8f\n"},
        {tarvo::Diag::kValidPatternLines, {int32_t{-3}}, "g_dat_valid_line = -3\n"},
        {tarvo::Diag::kSourceTooLarge,
         {"a%s.000", uint64_t{900000000}, uint64_t{268435456}},
         "error: a%s.000 is too large: 900000000 bytes, at most 268435456 bytes\n"},
        {tarvo::Diag::kCannotFlushFolder,
         {"C:\\x", "Invalid argument"},
         "warning: cannot flush the folder C:\\x: Invalid argument\n"},
        {tarvo::Diag::kOpenFileFailed, {"/a b/x.000"}, "open file /a b/x.000 failed\n"},
    };
    for (const auto &k : cases) {
        std::string out;
        tarvo::render_line(out, tarvo::entry(k.id), k.args);
        EXPECT_EQ(out, k.line);
    }
}

TEST(Catalogue, TraceLinesEndingInTheirNumberAreWrittenAlikeTheQuickWay) {
    for (const DiagEntry &e : tarvo::kCatalogue) {
        if (!tarvo::ends_in_its_one_number(e))
            continue;
        for (const int64_t value : {int64_t{0}, int64_t{-7}, int64_t{2147483647}}) {
            std::string general, fast;
            const DiagArg arg(value);
            tarvo::render_line(general, e, {&arg, 1});
            tarvo::render_trailing_number(fast, e.format.substr(0, e.format.size() - 3), value);
            EXPECT_EQ(fast, general);
        }
    }
    // The row walk's module lines are among them.
    EXPECT_TRUE(tarvo::ends_in_its_one_number(tarvo::entry(tarvo::Diag::kModuleCalled)));
    EXPECT_TRUE(tarvo::ends_in_its_one_number(tarvo::entry(tarvo::Diag::kModuleRows)));
    EXPECT_FALSE(tarvo::ends_in_its_one_number(tarvo::entry(tarvo::Diag::kLastRowCutOff)));
}

TEST(Catalogue, ControlCharactersOfNamesAreEscapedInErrorAndWarningLines) {
    const std::string name =
        "/花样/a\nb\tc\rd\x01"
        "e\x7f.000";
    const std::string escaped = "/花样/a\\nb\\tc\\rd\\x01e\\x7f.000";
    for (const tarvo::Diag id : {tarvo::Diag::kCannotOpen, tarvo::Diag::kCannotFlushFolder}) {
        const DiagEntry &e = tarvo::entry(id);
        const std::string line = one_line(e, {name, "Permission denied"});
        const tarvo::ReadLine read = tarvo::read_line(line);
        ASSERT_EQ(read.entry, &e) << line;
        EXPECT_EQ(read.args, (std::vector<std::string>{escaped, "Permission denied"}));
    }
    // The lines without a prefix are the converter's own and stay as they always were.
    std::string out;
    const DiagArg path(name);
    tarvo::render_line(out, tarvo::entry(tarvo::Diag::kWorkingPath), {&path, 1});
    EXPECT_EQ(out, name + "\n");
}

TEST(Catalogue, LinesOfNoEntryKeepTheirSeverityAndNoEntry) {
    const struct {
        const char *line;
        Severity severity;
    } cases[] = {
        {"error: cannot frobnicate x.000", Severity::kError},
        {"error: cannot open : Permission denied", Severity::kError},  // a blank is never empty
        {"warning: module x passed over: at most 31 modules", Severity::kWarning},
    };
    for (const auto &k : cases) {
        const tarvo::ReadLine read = tarvo::read_line(k.line);
        EXPECT_EQ(read.entry, nullptr) << k.line;
        EXPECT_EQ(read.severity, k.severity) << k.line;
    }
    // Only a line that starts with the prefix has it; any other text reads as a name line.
    const tarvo::ReadLine indented = tarvo::read_line("  error: not at the start");
    EXPECT_EQ(indented.severity, Severity::kTrace);
    EXPECT_EQ(indented.entry, &tarvo::entry(tarvo::Diag::kWorkingPath));
}

}  // namespace
