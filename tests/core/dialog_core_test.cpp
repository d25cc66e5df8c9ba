// The dialogs' toolkit-free part: option mapping, output names, diagnostics and their Chinese
// wording, path cleaning and the contents of the result boxes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "core/conversion_request.h"
#include "core/diagnostics.h"
#include "core/path_cleaning.h"
#include "core/result_report.h"
#include "core/texts.h"

namespace kc = kolvar::core;

namespace {

// The four numbers come out as follows: the first is 1 with elastic on, the second is 1 for a
// single conversion and 2 otherwise, the third is 1 only for NoBoard, and the fourth is 1 for both
// Keep and NoBoard. So {true, false, NoBoard} gives {1, 2, 1, 1}, while Keep differs from it only
// in the third number.
TEST(ConvertArguments, EveryControlSettingGivesItsArguments) {
    using P = kc::PressLine;
    const struct {
        bool elastic, single;
        P press;
        kc::ConvertArguments want;
    } cases[] = {
        {true, false, P::Replace, {1, 2, 0, 0}},  // start-up settings
        {false, false, P::Replace, {0, 2, 0, 0}},
        {true, true, P::Replace, {1, 1, 0, 0}},
        {true, false, P::Keep, {1, 2, 0, 1}},
        {true, false, P::NoBoard, {1, 2, 1, 1}},  // no board keeps the press line too
        {false, true, P::NoBoard, {0, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kc::convert_arguments({c.elastic, c.single, c.press}), c.want)
            << c.elastic << c.single << static_cast<int>(c.press);
    }
    // Default options must stand for the same settings as the first table row: elastic on, not
    // single, press line replaced. A changed default member shows up here and not in the table.
    EXPECT_EQ(kc::convert_arguments(kc::Options{}), (kc::ConvertArguments{1, 2, 0, 0}));
}

// The folder is dropped first, at a slash or a backslash, and only then is the last dot looked
// for. That is why "dir.v2/plain" gives "plain.con" and not "dir.con". A name that starts with its
// only dot is all extension, so ".000" leaves just ".con".
TEST(OutputNames, ExtensionAfterTheLastDotOfTheNameIsReplaced) {
    const struct {
        const char *source, *control, *pattern;
    } cases[] = {
        {"/花样/毛衣.000", "毛衣.con", "毛衣.dat"}, {"a.b.000", "a.b.con", "a.b.dat"},
        {"dir.v2/plain", "plain.con", "plain.dat"},  // a dot in a folder name is not the name's
        {"C:\\花样\\x.000", "x.con", "x.dat"},      {".000", ".con", ".dat"},
    };
    for (const auto &c : cases) {
        const kc::OutputNames n = kc::output_names(c.source);
        EXPECT_EQ(n.control, c.control) << c.source;
        EXPECT_EQ(n.pattern, c.pattern) << c.source;
    }
    // The separator before the name is left off except at the root, where "/x.000" has to give "/"
    // because an empty answer already means that the path names no folder.
    EXPECT_EQ(kc::folder_of("/花样/毛衣.000"), "/花样");
    EXPECT_EQ(kc::folder_of("/x.000"), "/");
    EXPECT_EQ(kc::folder_of("C:\\a\\x.000"), "C:\\a");
    EXPECT_EQ(kc::folder_of("x.000"), "");
}

TEST(Fill, BlanksTakeTheirValuesInOrderAndValuesAreNotRescanned) {
    // A blank may come before a lower-numbered one and may be used twice, which lets each language
    // put the values in its own word order.
    EXPECT_EQ(kc::text::fill("{2}-{1}-{2}", {"a", "b"}), "b-a-b");
    // The first value is itself "{2}". It has to stay as it is and not turn into "b", or a file
    // name with braces in it would change the message. A blank without a value, a blank that is no
    // number and a lone brace are copied through.
    EXPECT_EQ(kc::text::fill("{1} {3} {x} {", {"{2}", "b"}), "{2} {3} {x} {");
}

TEST(ReadDiagnostics, FindsTheFirstErrorAndEveryWarning) {
    // The input mixes a CRLF ending, plain LF endings and a last line with no ending. All three
    // must give whole lines, so the carriage return may not stay on the path. Of the two error
    // lines only the first is kept, as the reason, while both warnings are collected in order.
    const kc::Diagnostics d = kc::read_diagnostics(
        "/w/x.000\r\nwarning: the pattern block has no end marker\nmodule = 1\n"
        "error: cannot open x.dat: Permission denied\nerror: out of memory\n"
        "open file x.dat failed\nwarning: module 32 passed over: at most 31 modules");
    EXPECT_EQ(d.lines.size(), 7u);
    EXPECT_EQ(d.lines[0], "/w/x.000");
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, "cannot open x.dat: Permission denied");
    EXPECT_EQ(d.warnings, (std::vector<std::string>{"the pattern block has no end marker",
                                                    "module 32 passed over: at most 31 modules"}));
    // The prefix counts only at the very start of a line; two spaces before it make the line
    // ordinary output.
    EXPECT_FALSE(kc::read_diagnostics("module = 1\n  error: not at the start\n").error);
    // Empty output means no lines at all, not one empty line.
    EXPECT_TRUE(kc::read_diagnostics("").lines.empty());
}

// A reason is matched as a whole against known sentence shapes, and its variable parts are carried
// over. Names may hold ": " themselves: in "cannot open a: b.000: Permission denied" the system
// text starts after the last colon, so the name is "a: b.000". One extra character, as in "out of
// memory!", or an empty name means no match, and the text comes back unchanged.
TEST(Translate, EveryReasonShapeTheConverterPrints) {
    const struct {
        const char *english, *chinese;
    } cases[] = {
        {"no source file given", "没有给出花样文件"},
        {"cannot open /a/x.000: No such file or directory",
         "无法打开 /a/x.000：文件或文件夹不存在"},
        {"cannot open a: b.000: Permission denied", "无法打开 a: b.000：没有访问权限"},
        {"/a/dir.000 is not a regular file", "/a/dir.000 不是普通文件（是文件夹或设备）"},
        {"x.000 is empty", "x.000 是空文件"},
        {"x.000 is too large: 900000000 bytes, at most 268435456 bytes",
         "x.000 太大：900000000 字节，最多 268435456 字节"},
        {"cannot read x.000: Input/output error", "无法读取 x.000：读写设备出错"},
        {"x.000 changed while it was read", "x.000 在读取时被改动了"},
        {"no knitting rows found in 说明.txt", "说明.txt 中没有编织行，不是Tarvo花样"},
        {"output file x.con is the source file", "输出文件 x.con 就是花样文件本身"},
        {"cannot lock x.con: Resource temporarily unavailable",
         "无法锁定 x.con：文件正被别的程序使用"},
        {"cannot create x.dat: Read-only file system", "无法创建 x.dat：文件系统是只读的"},
        {"cannot write x.dat: No space left on device", "无法写入 x.dat：磁盘已满"},
        {"cannot replace x.con: Is a directory", "无法替换 x.con：这是一个文件夹"},
        {"carrier blocks of different record sizes", "纱嘴块的记录长度不一致"},
        {"pattern too large: width 40000, height 2 (at most 32767 each)",
         "花样太大：宽 40000，高 2（宽和高都不能超过 32767）"},
        {"control file x.con holds fewer than two rows", "控制文件 x.con 不足两行"},
        {"pattern file x.dat is damaged", "花样文件 x.dat 已损坏"},
        {"too many single-system records: more than 65535", "单系统记录太多：超过 65535 条"},
        {"single-system pattern too high: more than 32767 rows", "单系统花样太高：超过 32767 行"},
        {"out of memory", "内存不足"},
        {"module header runs off the end of the source", "模块头超出了花样文件的末尾"},
        {"module 32 passed over: at most 31 modules", "跳过了模块 32：最多 31 个模块"},
        {"loop end at control row 7: loop-back distance 9 names no earlier main row, loop not "
         "linked",
         "控制行 7 的循环结束：回跳距离 9 之前没有对应的主行，循环未连接"},
        {"the last row is cut off by the end of the source at byte 130",
         "最后一行在花样文件第 130 字节处被截断"},
        {"the pattern block has no end marker", "花样块没有结束标记"},
        {"x.000 holds fewer than two knitting rows", "x.000 中的编织行不足两行"},
        {"a row of x.000 calls module 7, which the source does not hold",
         "x.000 中有一行调用了模块 7，但花样文件里没有这个模块"},
        {"pattern file x.dat holds no pixels: width 0, height 3",
         "花样文件 x.dat 没有像素：宽 0，高 3"},
        {"pattern file x.dat is empty: width 0, height 0, nothing to cast on",
         "花样文件 x.dat 是空的：宽 0，高 0，无法起底"},
        {"x.000 holds no pattern block", "x.000 中没有花样块"},
        {"the parameter block runs off the end of the source", "参数块超出了花样文件的末尾"},
        {"loop end at control row 12: no start row found, loop not linked",
         "控制行 12 的循环结束：找不到起始行，循环未连接"},
        {"cannot flush the folder /a: Invalid argument", "无法把文件夹 /a 写入磁盘：参数无效"},
        {"cannot lock /a: Operation not permitted", "无法锁定 /a：不允许这样操作"},
        // An operating-system text the table does not know stays English inside the sentence.
        {"cannot write x.dat: Broken pipe", "无法写入 x.dat：Broken pipe"},
        // Unknown reasons, and shapes with a part missing, are shown as written.
        {"cannot frobnicate x.000", "cannot frobnicate x.000"},
        {"cannot open : Permission denied", "cannot open : Permission denied"},
        {" is empty", " is empty"},
        {"out of memory!", "out of memory!"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kc::translate(c.english), c.chinese);
    }
}

TEST(Translate, EveryErrorAndWarningOfTheCatalogueIsShownInEitherLanguage) {
    // Each line as the library prints it, read back as the dialog reads what it captured.
    for (const kc::Language language : {kc::Language::kChinese, kc::Language::kEnglish}) {
        // The language is state shared by the whole program, so it must be set before anything is
        // translated and put back after the loop; the tests further down expect Chinese wording.
        kc::set_language(language);
        const bool english = language == kc::Language::kEnglish;
        for (const tarvo::DiagEntry &e : tarvo::kCatalogue) {
            if (e.severity != tarvo::Severity::kError && e.severity != tarvo::Severity::kWarning) {
                continue;
            }
            // The two lists run in step, one entry for each blank: args is what the library prints
            // into the line, and shown is what the dialog should put in its place.
            std::vector<tarvo::DiagArg> args;
            std::vector<std::string> shown;
            for (const tarvo::Blank b : tarvo::blanks_of(e.format)) {
                switch (b) {
                    case tarvo::Blank::kName:
                        // This name has a space, backslashes, Chinese characters and ": " in it,
                        // so a match that splits at the first colon or space fails here.
                        args.emplace_back("D:\\花样 二\\x: y.000");
                        shown.emplace_back("D:\\花样 二\\x: y.000");
                        break;
                    case tarvo::Blank::kSystemText:
                        args.emplace_back("Permission denied");
                        // System texts are the one kind of value that is itself translated; names
                        // and numbers must come through untouched in both languages.
                        shown.emplace_back(english ? "Permission denied" : "没有访问权限");
                        break;
                    case tarvo::Blank::kDecimal:
                    case tarvo::Blank::kHex:
                        args.emplace_back(12);
                        shown.emplace_back("12");
                        break;
                }
            }
            // The source path stands on the first line, as in real output, and the rendered
            // diagnostic follows it. The path contains a colon too but must be taken for neither
            // an error nor a warning.
            std::string printed = "D:\\花样 二\\x: y.000\n";
            tarvo::render_line(printed, e, args);
            const kc::Diagnostics d = kc::read_diagnostics(printed);
            std::string translated, as_printed;
            if (e.severity == tarvo::Severity::kError) {
                // Checked with ASSERT because the reason is dereferenced a few lines down.
                ASSERT_TRUE(d.error) << e.format;
                // Errors take the route of the failure box, which picks the error line and
                // translates it. Warnings have no such step and are passed to translate directly.
                translated = kc::failure_reason(d);
                as_printed = *d.error;
            } else {
                ASSERT_EQ(d.warnings.size(), 1u) << e.format;
                translated = kc::translate(d.warnings[0]);
                as_printed = d.warnings[0];
            }
            // A line without its text in the dialog's language would be shown in the library's
            // words; in English those are the library's own line.
            const std::string_view wording = english ? e.english : e.chinese;
            // Tested apart from the comparison below, so that a missing wording is reported as
            // such and not only as a difference between two sentences.
            EXPECT_FALSE(wording.empty()) << e.format;
            EXPECT_EQ(translated, kc::text::fill(wording, shown)) << e.format;
            if (english) {
                // In English the round trip has to change nothing: taking the line apart and
                // filling the English wording again gives the library's own text, character for
                // character.
                EXPECT_EQ(translated, as_printed) << e.format;
            }
        }
    }
    // Chinese is the language the other tests start from.
    kc::set_language(kc::Language::kChinese);
}

// The blanks {1}, {2}, ... a text has, in order of number.
std::vector<int> blanks_in(std::string_view text) {
    // Each number is noted once, however often and wherever it stands, so "{2}-{1}-{2}" and "{1}
    // {2}" both give 1, 2. Two wordings may therefore order or repeat their values differently and
    // still compare equal. Blanks above {9} are not looked for.
    std::vector<int> found;
    for (int i = 1; i <= 9; ++i) {
        if (text.find("{" + std::to_string(i) + "}") != std::string_view::npos) {
            found.push_back(i);
        }
    }
    return found;
}

bool has_han(std::string_view text) {
    // These six bytes begin the three-byte UTF-8 sequences from U+4000 to U+9FFF, which take in
    // the common Chinese characters. Continuation bytes lie between 80 and BF, so none can be
    // mistaken for one of them. Full-width punctuation starts with other bytes and does not count
    // as Chinese here.
    return text.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9") != std::string_view::npos;
}

TEST(Texts, EveryTextHasBothWordingsWithTheSameBlanks) {
    for (const kc::text::Text *t : kc::text::kEveryText) {
        // (A text without one of its wordings does not compile.) Both wordings have the same
        // blanks, so that no value is lost in either language.
        EXPECT_EQ(blanks_in(t->chinese), blanks_in(t->english)) << t->chinese;
        // Apart from names the two languages share ("Kolvar", "*.000"), the wordings differ,
        // and the English one is not Chinese.
        if (has_han(t->chinese)) {
            EXPECT_NE(t->chinese, t->english) << t->chinese;
        }
    }
    // The one place English text names Chinese is the language switch, so that either reader
    // finds their language.
    for (const kc::text::Text *t : kc::text::kEveryText) {
        // The three texts are recognised by address, not by wording, so the list must point at
        // these very objects and not at copies.
        const bool switch_text = t == &kc::text::kLanguageLabel ||
                                 t == &kc::text::kLanguageChinese ||
                                 t == &kc::text::kLanguageEnglish;
        if (!switch_text) {
            EXPECT_FALSE(has_han(t->english)) << t->english;
        }
    }
}

TEST(Texts, ATextReadsInTheDialogsLanguage) {
    // Read before any language is set in this test, so it depends on Chinese being in force at the
    // start.
    EXPECT_EQ(std::string_view(kc::text::kConvertButton), "转换");
    kc::set_language(kc::Language::kEnglish);
    // The same object now reads differently: the wording is chosen when the text is converted to a
    // view, not when the object is made.
    EXPECT_EQ(std::string_view(kc::text::kConvertButton), "Convert");
    EXPECT_EQ(kc::text::fill(kc::text::kOutputFiles, {"a.con", "a.dat"}), "Wrote a.con and a.dat");
    kc::set_language(kc::Language::kChinese);
    EXPECT_EQ(kc::text::fill(kc::text::kOutputFiles, {"a.con", "a.dat"}), "已生成 a.con 和 a.dat");
}

// Only the language part decides, in either letter case; region and encoding after "-" or "_" do
// not matter. What is not English falls back to Chinese, including "C", an empty name and other
// languages such as "de_DE".
TEST(Texts, TheUserInterfaceLanguageNameChoosesTheLanguage) {
    const struct {
        const char *name;
        kc::Language language;
    } cases[] = {
        {"en", kc::Language::kEnglish},          {"en-GB", kc::Language::kEnglish},
        {"en_US.UTF-8", kc::Language::kEnglish}, {"EN", kc::Language::kEnglish},
        {"zh_CN", kc::Language::kChinese},       {"zh-Hans-CN", kc::Language::kChinese},
        {"C", kc::Language::kChinese},           {"", kc::Language::kChinese},
        {"de_DE", kc::Language::kChinese},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kc::language_from_name(c.name), c.language) << c.name;
    }
}

TEST(FailureReason, ErrorLineElseLastLineElseNothing) {
    // The error line wins although a later line also speaks of a failure.
    EXPECT_EQ(kc::failure_reason(
                  kc::read_diagnostics("x.000\nerror: x.000 is empty\nopen file x.000 failed\n")),
              "x.000 是空文件");
    // Without an error line the last line with text in it is used, past the empty one at the end.
    // It fits no known shape and so stays in English.
    EXPECT_EQ(kc::failure_reason(kc::read_diagnostics("x.000\nconvert to cnt failed\n\n")),
              "convert to cnt failed");
    EXPECT_EQ(kc::failure_reason(kc::read_diagnostics("")), "");
    // Blank space is cut from the two ends of the whole text only; the line break between a and b
    // stays.
    EXPECT_EQ(kc::details_text(kc::read_diagnostics("\n  a\nb\n\n")), "a\nb");
}

TEST(CleanPath, PastedPathsBecomeThePathMeant) {
    const struct {
        const char *typed, *clean;
    } cases[] = {
        {"/a/x.000", "/a/x.000"},
        {"  /a/x.000 \t\r\n", "/a/x.000"},
        {"\"/a/b c.000\"", "/a/b c.000"},
        {" '/a/x.000' ", "/a/x.000"},
        {"\xE2\x80\x9C/花样/毛衣.000\xE2\x80\x9D", "/花样/毛衣.000"},
        {"\xE3\x80\x80/a/x.000\xC2\xA0", "/a/x.000"},  // ideographic and no-break spaces
        {"\" /a/x.000 \"", "/a/x.000"},
        {"file:///a/b%20c.000", "/a/b c.000"},
        {"FILE:///a/x.000", "/a/x.000"},
        {"file:///%E8%8A%B1%E6%A0%B7/x.000", "/花样/x.000"},
        {"file://localhost/a/x.000", "/a/x.000"},
        {"file:///C:/a/x.000", "C:/a/x.000"},
        {"file://server/share/x.000", "//server/share/x.000"},
        {"\"file:///a/x.000\"\n", "/a/x.000"},
        {"/a/100%/x.000", "/a/100%/x.000"},  // a plain path is never decoded
        {"file:///a/100%/x%2", "/a/100%/x%2"},
        {"\"/a/x.000", "\"/a/x.000"},  // an unmatched quote is part of the name
        {"a\"b\"", "a\"b\""},
        {"", ""},
        {"   ", ""},
        {"\"\"", ""},
        {"file://", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kc::clean_path(c.typed), c.clean) << c.typed;
    }
}

// In these tests result 1 stands for a successful conversion and 0 for a failed one.
kc::Outcome outcome(const char *path, int result, const char *printed) {
    return kc::make_outcome(path, result, printed);
}

TEST(SingleReport, SuccessNamesTheOutputsAndListsWarnings) {
    // The converter printed lines here, but with no warning among them the box offers no details.
    const kc::Report plain = kc::single_report(outcome("/a/毛衣.000", 1, "/a/毛衣.000\nn = 2\n"));
    EXPECT_EQ(plain.kind, kc::ReportKind::Information);
    EXPECT_EQ(plain.caption, "成功");
    EXPECT_EQ(plain.text, "转换成功\n已生成 毛衣.con 和 毛衣.dat");
    EXPECT_EQ(plain.details, "");

    const kc::Report warned =
        kc::single_report(outcome("x.000", 1,
                                  "x.000\nwarning: the pattern block has no end marker\nn = 2\n"
                                  "warning: something new\n"));
    // A warning changes the kind of box but not its caption, since the files were still written.
    // The second warning has no translation and is listed as printed.
    EXPECT_EQ(warned.kind, kc::ReportKind::Warning);
    EXPECT_EQ(warned.caption, "成功");
    EXPECT_EQ(warned.text,
              "转换成功\n已生成 x.con 和 x.dat\n\n有 2 条警告：\n· 花样块没有结束标记\n"
              "· something new");
    EXPECT_EQ(warned.details,
              "x.000\nwarning: the pattern block has no end marker\nn = 2\n"
              "warning: something new");
}

TEST(SingleReport, FailureGivesTheReasonAndEverythingPrinted) {
    // An array and not a pointer, because the expected details below are cut by its sizeof.
    const char printed[] =
        "x.000\nmodule = 1\nn = 2\nerror: cannot create x.dat: Permission denied\n"
        "convert to pat failed\n";
    const kc::Report r = kc::single_report(outcome("x.000", 0, printed));
    EXPECT_EQ(r.kind, kc::ReportKind::Error);
    EXPECT_EQ(r.caption, "失败");
    EXPECT_EQ(r.text, "转换失败\n无法创建 x.dat：没有访问权限");
    // sizeof also counts the closing zero, so taking off 2 drops that and the final line break,
    // which the details do not keep.
    EXPECT_EQ(r.details, std::string(printed, sizeof printed - 2));

    // With nothing printed there is no reason to give, and the text must end after its first line
    // without a dangling line break.
    const kc::Report silent = kc::single_report(outcome("x.000", 0, ""));
    EXPECT_EQ(silent.text, "转换失败");
    EXPECT_EQ(silent.details, "");
}

TEST(BatchReport, CountsAndOneLinePerFile) {
    const std::vector<kc::Outcome> outcomes{
        outcome("/a/one.000", 1, "n = 1\n"),
        outcome("/a/two.000", 1, "warning: the pattern block has no end marker\n"),
        outcome("/a/bad.000", 0, "error: no knitting rows found in /a/bad.000\nvisit cnt failed\n"),
    };
    const kc::Report r = kc::batch_report(outcomes);
    // Successes and failures together give a warning box; the two checks at the end of this test
    // cover batches that go one way.
    EXPECT_EQ(r.kind, kc::ReportKind::Warning);
    EXPECT_EQ(r.caption, "批量转换");
    // The file with a warning counts among the two successes and is mentioned again in brackets,
    // so successes and failures add up to the total of 3.
    EXPECT_EQ(r.text,
              "共 3 个文件：成功 2 个（其中 1 个有警告），失败 1 个\n"
              "one.000：转换成功\n"
              "two.000：转换成功，有 1 条警告\n    · 花样块没有结束标记\n"
              "bad.000：转换失败：/a/bad.000 中没有编织行，不是Tarvo花样");
    // Each file's output stands under its full path, while the text above uses bare names. Here
    // even the clean success is included, unlike in the report for a single file.
    EXPECT_EQ(r.details,
              "== /a/one.000 ==\nn = 1\n\n"
              "== /a/two.000 ==\nwarning: the pattern block has no end marker\n\n"
              "== /a/bad.000 ==\nerror: no knitting rows found in /a/bad.000\nvisit cnt failed");

    EXPECT_EQ(kc::batch_report({outcomes[0], outcomes[0]}).kind, kc::ReportKind::Information);
    EXPECT_EQ(kc::batch_report({outcomes[2], outcomes[2]}).kind, kc::ReportKind::Error);
}

TEST(BatchReport, LongBatchNamesTheFirstFilesAndCountsTheRest) {
    std::vector<kc::Outcome> outcomes;
    // Of 25 files the text names the first 20, f0 to f19, and counts the other 5.
    for (int i = 0; i < 25; ++i) {
        outcomes.push_back(outcome(("f" + std::to_string(i) + ".000").c_str(), 1, ""));
    }
    const kc::Report r = kc::batch_report(outcomes);
    EXPECT_NE(r.text.find("f19.000：转换成功"), std::string::npos);
    EXPECT_EQ(r.text.find("f20.000"), std::string::npos);
    EXPECT_NE(r.text.find("……另有 5 个文件，见详细信息"), std::string::npos);
    // Shortening applies to the text only; the details still have a section for the last file.
    EXPECT_NE(r.details.find("== f24.000 =="), std::string::npos);
}

}  // namespace
