// The names the file layer gives and recognises: only its own temporaries are ever removed.
#include <gtest/gtest.h>

#include "files/file_io.h"

namespace tarvo {
namespace {

TEST(FileNames, OnlyTheOutputsOwnTemporariesAreRecognised) {
    struct Case {
        const char *name;
        bool temporary;
    } cases[] = {
        {"prog.con.tmp-1234-1", true},
        {"prog.con.tmp-1-99", true},
        {"prog.con", false},
        {"prog.con.tmp-", false},
        {"prog.con.tmp-1234", false},
        {"prog.con.tmp-1234-", false},
        {"prog.con.tmp-12a4-1", false},
        {"prog.con.tmp-1234-1.bak", false},
        {"prog.dat.tmp-1234-1", false},  // the other output's
        {"xprog.con.tmp-1234-1", false},
        {"prog.con.tmp-notes", false},
        {"prog.con.old-1234-1", true},  // a kept old file
        {"prog.con.old-1234", false},
        {"prog.con.old", false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(is_temporary_of("some/dir/prog.con", k.name), k.temporary) << k.name;
    EXPECT_TRUE(is_kept_of("some/dir/prog.con", "prog.con.old-1234-1"));
    EXPECT_FALSE(is_kept_of("some/dir/prog.con", "prog.con.tmp-1234-1"));
    EXPECT_EQ(kept_path_for("a.tmp-1/prog.dat.tmp-12-3"), "a.tmp-1/prog.dat.old-12-3");
}

TEST(FileNames, FolderAndNameOfAPath) {
    EXPECT_EQ(folder_of("dir/sub/x.con"), "dir/sub");
    EXPECT_EQ(folder_of("x.con"), ".");
    EXPECT_EQ(folder_of("/x.con"), "/");
    EXPECT_EQ(name_of("dir/sub/x.con"), "x.con");
    EXPECT_EQ(name_of("x.con"), "x.con");
}

}  // namespace
}  // namespace tarvo
