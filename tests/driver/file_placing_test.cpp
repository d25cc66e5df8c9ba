// The file layer's calls for files a tool places itself: what stands at a name, which file a
// name leads to, a new file only under a free name, a rename only to a free name, a folder made
// with its parents.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <filesystem>
#include <string>

#include "files/file_io.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(FilePlacing, NamesAreLookedAtWithoutFollowingLinks) {
    TempDir dir;
    write_bytes(dir.file("f"), {1, 2});
    fs::create_directory(dir.file("d"));
    // Both links are expected as kLink, whether or not their target exists; following them would
    // give kFile for one and kNothing for the other.
    struct Case {
        std::string name;
        NameHolds holds;
    } cases[] = {
        {"missing", NameHolds::kNothing}, {"f", NameHolds::kFile},
        {"d", NameHolds::kOther},
#ifndef _WIN32
        {"link-to-f", NameHolds::kLink},  {"dangling", NameHolds::kLink},
        {"fifo", NameHolds::kOther},
#endif
    };
#ifndef _WIN32
    // A relative target is resolved from the link's own folder, so "f" means the file beside it.
    fs::create_symlink("f", dir.file("link-to-f"));
    fs::create_symlink("missing", dir.file("dangling"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
#endif
    for (const Case &k : cases) {
        NameHolds holds = NameHolds::kOther;
        std::string reason;
        // A missing name is an answer and not a failure: the call returns true and reports
        // kNothing.
        EXPECT_TRUE(look_at_name(dir.file(k.name), holds, reason)) << k.name << ": " << reason;
        EXPECT_EQ(holds, k.holds) << k.name;
    }
}

TEST(FilePlacing, AnExistingFileOpensOnlyWhenRegularAndNamesOfOneFileShareItsIdentity) {
    TempDir dir;
    write_bytes(dir.file("f"), {1, 2, 3});
    write_bytes(dir.file("g"), {1, 2, 3});
    fs::create_directory(dir.file("d"));
    // The hard link is a second name of the same file, so it must compare equal to f, while g with
    // equal bytes must not.
    fs::create_hard_link(dir.file("f"), dir.file("hard"));
#ifndef _WIN32
    fs::create_symlink("f", dir.file("soft"));
    // Opening a FIFO without a writer would wait for ever.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
#endif
    std::string reason;
    ExistingFile f;
    ASSERT_EQ(f.open(dir.file("f"), reason), ExistingFile::Open::kOk) << reason;
    EXPECT_EQ(f.size(), 3u);
    uint8_t buf[8] = {};
    // The buffer has room for 8 bytes but the file holds 3, so the first read returns 3 and the
    // next returns 0 for the end of the file.
    EXPECT_EQ(f.read(buf, reason), 3);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(f.read(buf, reason), 0);

    // same_as_f counts only in rows that expect kOk; the others have no open file to compare.
    struct Case {
        std::string name;
        ExistingFile::Open open;
        bool same_as_f;
    } cases[] = {
        {"hard", ExistingFile::Open::kOk, true},
        {"g", ExistingFile::Open::kOk, false},  // the same bytes, another file
        {"missing", ExistingFile::Open::kCannotOpen, false},
        {"d", ExistingFile::Open::kNotRegular, false},
#ifndef _WIN32
        {"soft", ExistingFile::Open::kOk, true},
        {"fifo", ExistingFile::Open::kNotRegular, false},
#endif
    };
    for (const Case &k : cases) {
        ExistingFile other;
        std::string why;
        EXPECT_EQ(other.open(dir.file(k.name), why), k.open) << k.name;
        if (k.open == ExistingFile::Open::kOk) {
            // The soft link opens the file it leads to and so shares f's identity, unlike
            // look_at_name, which reports the link itself.
            EXPECT_EQ(other.id() == f.id(), k.same_as_f) << k.name;
        }
        if (k.open == ExistingFile::Open::kCannotOpen) {
            // The reason is the system's own error text, with no path or prefix added.
            EXPECT_EQ(why, "No such file or directory") << k.name;
        }
    }
}

TEST(FilePlacing, NewFilesAndRenamesTakeOnlyFreeNames) {
    TempDir dir;
    write_bytes(dir.file("old"), {9});
    std::string reason;
    // Starts as true so that the successful create has to clear it.
    bool taken = true;
    {
        // The inner block ends the object's life before the file is read back, so the check after
        // it also shows that a closed file outlives its NewFile.
        NewFile n;
        ASSERT_TRUE(n.create(dir.file("new"), taken, reason)) << reason;
        EXPECT_FALSE(taken);
        const uint8_t bytes[] = {4, 5};
        // The && chain stops at the first step that fails, so reason still holds that step's text
        // when it is printed.
        EXPECT_TRUE(n.write(bytes, reason) && n.flush(reason) && n.close(reason)) << reason;
    }
    EXPECT_EQ(read_bytes(dir.file("new")), (Bytes{4, 5}));

    // A name that is taken, by a file or by a link to nowhere, is never written through.
    NewFile again;
    // taken separates a name already in use from other failures, so a caller can tell when another
    // name would help.
    EXPECT_FALSE(again.create(dir.file("old"), taken, reason));
    EXPECT_TRUE(taken);
    EXPECT_EQ(reason, "File exists");
    EXPECT_EQ(read_bytes(dir.file("old")), Bytes{9});
#ifndef _WIN32
    fs::create_symlink("pointed-at", dir.file("dangling"));
    // Creating through the link would make pointed-at, so both the refusal and the absence of that
    // file are checked.
    EXPECT_FALSE(again.create(dir.file("dangling"), taken, reason));
    EXPECT_TRUE(taken);
    EXPECT_FALSE(fs::exists(dir.file("pointed-at")));
#endif

    // A plain POSIX rename would replace old without a word; here the refusal must leave both
    // files with their bytes.
    EXPECT_FALSE(rename_to_free_name(dir.file("new"), dir.file("old"), taken, reason));
    EXPECT_TRUE(taken);
    EXPECT_EQ(read_bytes(dir.file("old")), Bytes{9});
    EXPECT_EQ(read_bytes(dir.file("new")), (Bytes{4, 5}));

    ASSERT_TRUE(rename_to_free_name(dir.file("new"), dir.file("placed"), taken, reason)) << reason;
    EXPECT_FALSE(fs::exists(dir.file("new")));
    EXPECT_EQ(read_bytes(dir.file("placed")), (Bytes{4, 5}));

    // With no source file the rename fails for another reason than a used name, so taken must be
    // false.
    EXPECT_FALSE(rename_to_free_name(dir.file("gone"), dir.file("elsewhere"), taken, reason));
    EXPECT_FALSE(taken);
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(FilePlacing, FoldersAreMadeWithTheirParents) {
    TempDir dir;
    write_bytes(dir.file("file"), {1});
    fs::create_directory(dir.file("there"));
#ifndef _WIN32
    fs::create_symlink("there", dir.file("link-to-folder"));
    fs::create_symlink("nowhere", dir.file("dangling"));
#endif
    // The rows run in order in one folder: a/b/c creates a and a/b on the way, so the a/b row then
    // finds a folder already there, which also counts as kOk.
    struct Case {
        std::string name;
        FolderMade made;
    } cases[] = {
        {"a/b/c", FolderMade::kOk},
        {"a/b", FolderMade::kOk},
        {"there", FolderMade::kOk},
        {"file", FolderMade::kNotFolder},
        {"file/sub", FolderMade::kCannotCreate},
#ifndef _WIN32
        {"link-to-folder/sub", FolderMade::kOk},
        {"dangling", FolderMade::kNotFolder},
        {"dangling/sub", FolderMade::kNotFolder},
#endif
    };
    // A file in the way gives kNotFolder when it is the name itself but kCannotCreate when it is
    // the parent, whereas a dangling link gives kNotFolder in both places.
    for (const Case &k : cases) {
        std::string reason;
        EXPECT_EQ(make_folders(dir.file(k.name), reason), k.made) << k.name << ": " << reason;
        // is_directory follows links and is false for a missing name, so this one comparison
        // covers successes and refusals; link-to-folder/sub is found inside there.
        EXPECT_EQ(fs::is_directory(dir.file(k.name)), k.made == FolderMade::kOk) << k.name;
    }
    // The refused calls must not have replaced the file that stood in their way.
    EXPECT_TRUE(fs::is_regular_file(dir.file("file")));
#ifndef _WIN32
    // Nor may a folder appear at the dangling link's target.
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
#endif
}

}  // namespace
}  // namespace tarvo
