// The names the file layer gives: the outputs, the record of a publish and what it names.
#include <gtest/gtest.h>

#include "files/file_io.h"
#include "files/publish.h"

namespace tarvo {
namespace {

// Only a whole record of this pair's publish names files a conversion may rename or remove.
TEST(FileNames, OnlyAWholeRecordOfThePairNamesFilesToSettle) {
    // Sixteen lowercase hex digits; with the newline they make up the last 17 characters of the
    // record, which the cuts below count on.
    const std::string token = "0123456789abcdef";
    const Bytes good = publish_record_text(publish_names("dir/prog.000", token, false));
    const std::string text(good.begin(), good.end());
    // The names stand here without dir/, so the record alone does not tell the folder; the reader
    // gets that from the path passed beside it.
    EXPECT_EQ(text,
              "kolvar publish record\ncontrol prog.con\npattern prog.dat\ntemporaries long "
              "0123456789abcdef\n");
    auto bytes = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    auto cut = [&](size_t n) { return bytes(text.substr(0, n)); };
    // Size minus 1 drops just the final newline, so a record with all its digits still counts as
    // unfinished; size minus 3 leaves 14 of the 16 digits. The uppercase row keeps the length
    // right and is refused for its letters alone.
    struct Case {
        const char *what;
        Bytes record;
        bool ours;
    } cases[] = {
        {"whole", good, true},
        {"short form", publish_record_text(publish_names("dir/prog.000", token, true)), true},
        {"cut short", cut(text.size() - 1), false},
        {"cut in the token", cut(text.size() - 3), false},
        {"something after it", bytes(text + "x\n"), false},
        {"another pair's", publish_record_text(publish_names("dir/prog2.000", token, false)),
         false},
        {"a token of other digits", bytes(text.substr(0, text.size() - 17) + "0123456789ABCDEF\n"),
         false},
        {"a user's notes", bytes("prog.con.tmp-2024-06\n"), false},
    };
    for (const Case &k : cases) {
        const std::optional<PublishNames> n = read_publish_record("dir/prog.000", k.record);
        EXPECT_EQ(n.has_value(), k.ours) << k.what;
        // Testing n as well keeps a failed expectation above from reading an empty optional.
        if (n && k.ours) {
            EXPECT_EQ(n->token, token) << k.what;
        }
    }
    const PublishNames n = publish_names("dir/prog.000", token, false);
    EXPECT_EQ(n.con_temporary, "dir/prog.con.tmp-0123456789abcdef");
    EXPECT_EQ(n.dat_temporary, "dir/prog.dat.tmp-0123456789abcdef");
    EXPECT_EQ(n.kept, "dir/prog.dat.old-0123456789abcdef");
    const PublishNames s = publish_names("dir/prog.000", token, true);
    // The short form leaves prog out, so the name does not grow with the program's name.
    EXPECT_EQ(s.dat_temporary, "dir/.kolvar-0123456789abcdef.dat.tmp");
    EXPECT_NE(unguessable_token(), unguessable_token());
}

// The record's name fits wherever the control file's name does.
TEST(FileNames, TheRecordNameIsShortWhereTheLongOneWouldNotFit) {
    EXPECT_EQ(publish_record_path("dir/prog.con", false), "dir/prog.con.publishing");
    // With .con added the name is exactly kNameMax long, so the 11 characters of .publishing no
    // longer fit and the short form is taken although the argument is false.
    const std::string longest(kNameMax - 4, 'x');
    const std::string record = publish_record_path("dir/" + longest + ".con", false);
    EXPECT_EQ(record.substr(0, 12), "dir/.kolvar-");
    EXPECT_LE(name_of(record).size(), kNameMax);
    // Two long names that differ only in their last letter still need separate records, so the
    // short name has to depend on the whole control name.
    EXPECT_NE(record, publish_record_path("dir/" + longest + ".coo", false));
    // The argument true forces the short form even where the long one fits.
    EXPECT_EQ(publish_record_path("dir/prog.con", true).substr(0, 12), "dir/.kolvar-");
}

// A bare name gives "." and a file in the root gives "/", never an empty folder.
TEST(FileNames, FolderAndNameOfAPath) {
    EXPECT_EQ(folder_of("dir/sub/x.con"), "dir/sub");
    EXPECT_EQ(folder_of("x.con"), ".");
    EXPECT_EQ(folder_of("/x.con"), "/");
    EXPECT_EQ(name_of("dir/sub/x.con"), "x.con");
    EXPECT_EQ(name_of("x.con"), "x.con");
}

// A tool's file patterns on Windows: '*' any run, '?' one character, letters without case.
TEST(FileNames, NamesMatchPatternsAsWindowsNamesDo) {
    struct Case {
        const wchar_t *name;
        const wchar_t *pattern;
        bool matches;
    } cases[] = {
        {L"prog.000", L"*.000", true},
        {L"PROG.000", L"prog.*", true},
        {L"prog.0001", L"*.000", false},  // what the short name "PROG~1.000" would match
        {L"prog.000.bak", L"*.000", false},
        {L".000", L"*.000", true},
        {L"a1.000", L"a?.000", true},
        {L"a.000", L"a?.000", false},
        {L"\u82b1\u6837.000", L"\u82b1?.000", true},  // one character, whatever its size
        {L"aXbXc", L"*b*c", true},
        {L"aXbXd", L"*b*c", false},
        {L"abc", L"a**c", true},
        {L"", L"*", true},
        {L"x", L"", false},
        {L"prog.000", L"prog.000", true},
        {L"prog.00", L"prog.000", false},
    };
    // The row's index identifies a failure, since a narrow stream does not print wide names as
    // text.
    for (const Case &c : cases)
        EXPECT_EQ(name_matches(c.name, c.pattern), c.matches) << "case " << (&c - cases);
}

}  // namespace
}  // namespace tarvo
