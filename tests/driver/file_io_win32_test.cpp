// The Windows form of the file layer: file identity, the wide calls behind 8-bit paths and the
// operations that publish outputs whole.
#ifdef _WIN32

#include "files/file_io_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "files/file_io.h"
#include "files/publish.h"
#include "support/source_builder.h"

namespace tarvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const Bytes kImage = {1, 2, 3, 4, 5};

TEST(WindowsFiles, SameFileByVolumeAndIndexNotBySpelling) {
    TempDir dir;
    std::string a = dir.file("prog.000");
    testing::write_bytes(a, kImage);
    testing::write_bytes(dir.file("other.000"), kImage);
    std::error_code linked;
    fs::create_hard_link(a, dir.file("link.con"), linked);
    ASSERT_FALSE(linked) << linked.message();

    std::string forward = a;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    struct Case {
        std::string b;
        bool same;
    } cases[] = {
        {forward, true},                   // the other separator
        {dir.file("PROG.000"), true},      // names are not case-sensitive
        {dir.file("link.con"), true},      // a second name of the same file
        {dir.file("other.000"), false},    // same bytes, another file
        {dir.file("missing.000"), false},  // no file at all
    };
    for (const Case &k : cases)
        EXPECT_EQ(same_file(a, k.b), k.same) << k.b;
}

TEST(WindowsFiles, ConvertsASecondSourceInTheSameFolder) {
    // Every file of a folder has its own index; a conversion beside another one is never
    // taken for a conversion onto its own source.
    TempDir dir;
    for (const char *name : {"a.000", "b.000"}) {
        testing::write_bytes(dir.file(name), kImage);
        EXPECT_FALSE(same_file(control_path(dir.file(name)), dir.file(name)));
        ASSERT_TRUE(create_file(control_path(dir.file(name)), kImage));
        EXPECT_FALSE(same_file(control_path(dir.file(name)), dir.file(name)));
    }
}

TEST(WindowsFiles, ReadsOnlyRegularFiles) {
    TempDir dir;
    std::string file = dir.file("p.000");
    testing::write_bytes(file, kImage);
    EXPECT_EQ(read_file(file), kImage);
    EXPECT_TRUE(win32::is_regular_file(file, nullptr));

    std::string reason;
    for (const std::string &not_regular : {dir.path(), std::string("NUL")}) {
        EXPECT_FALSE(read_file(not_regular)) << not_regular;
        EXPECT_FALSE(win32::is_regular_file(not_regular, &reason)) << not_regular;
    }
    EXPECT_FALSE(read_file(dir.file("missing.000")));
    EXPECT_FALSE(win32::is_regular_file(dir.file("missing.000"), &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(WindowsFiles, CreatingAFileReplacesWhatWasThere) {
    TempDir dir;
    std::string file = dir.file("p.con");
    ASSERT_TRUE(create_file(file, kImage));
    ASSERT_TRUE(create_file(file, Bytes{7}));
    EXPECT_EQ(testing::read_bytes(file), Bytes{7});
    EXPECT_FALSE(create_file(dir.file("no-folder\\p.con"), kImage));
}

TEST(WindowsFiles, SourceReadTellsWhatItFound) {
    TempDir dir;
    std::string file = dir.file("p.000");
    testing::write_bytes(file, kImage);
    struct Case {
        std::string path;
        uint64_t max_size;
        SourceReadStatus status;
        const char *reason;
    } cases[] = {
        {file, 100, SourceReadStatus::kOk, ""},
        {file, 4, SourceReadStatus::kTooLarge, ""},
        {dir.path(), 100, SourceReadStatus::kNotRegular, ""},
        {"NUL", 100, SourceReadStatus::kNotRegular, ""},
        {dir.file("missing.000"), 100, SourceReadStatus::kCannotOpen, "No such file or directory"},
    };
    for (const Case &k : cases) {
        SourceRead r = read_source(k.path, k.max_size);
        EXPECT_EQ(r.status, k.status) << k.path;
        EXPECT_EQ(r.reason, k.reason) << k.path;
        EXPECT_EQ(r.data, k.status == SourceReadStatus::kOk ? kImage : Bytes{}) << k.path;
    }
}

TEST(WindowsFiles, TemporariesAreNewFilesThatReplaceTheirOutputWhole) {
    TempDir dir;
    const std::string out = dir.file("p.con");
    testing::write_bytes(out, Bytes{0});
    std::string reason;
    bool too_long = false;
    TemporaryFile first, second;
    ASSERT_TRUE(first.create(out, out + ".tmp-1", too_long, reason)) << reason;
    EXPECT_FALSE(second.create(out, out + ".tmp-1", too_long, reason));
    EXPECT_EQ(reason, "File exists");
    ASSERT_TRUE(second.create(out, out + ".tmp-2", too_long, reason)) << reason;

    ASSERT_TRUE(first.write(kImage, true, reason)) << reason;
    ASSERT_TRUE(first.replace_output(reason)) << reason;
    EXPECT_EQ(testing::read_bytes(out), kImage);
    second.discard();
    EXPECT_FALSE(fs::exists(out + ".tmp-2"));

    // A folder or a read-only file at the output's name cannot be replaced by a rename.
    fs::create_directory(dir.file("q.con"));
    std::string refused;
    const std::string folder = dir.file("q.con");
    EXPECT_FALSE(outputs_replaceable({&out, &folder}, reason, refused));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_EQ(refused, folder);
    EXPECT_TRUE(outputs_replaceable({&out}, reason, refused));
}

// Beyond the classic length a path is given to the calls in its long form, made whole first as
// Windows resolves a plain path.
TEST(WindowsFiles, LongPathsTakeTheirLongForm) {
    const std::string folder = "C:\\" + std::string(150, 'f') + "\\" + std::string(150, 'g');
    EXPECT_EQ(*win32::widen("C:\\short\\x.000"), L"C:\\short\\x.000");
    const std::wstring wide = *win32::widen(folder + "/sub/../x.000. ");
    EXPECT_EQ(wide.substr(0, 7), L"\\\\?\\C:\\");
    EXPECT_EQ(wide.substr(wide.size() - 6), L"\\x.000");
    EXPECT_EQ(wide.find(L"sub"), std::wstring::npos);
    EXPECT_EQ(*win32::widen("\\\\server\\share\\" + std::string(250, 'h')),
              L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L'h'));
}

TEST(WindowsFiles, OutputNamesTakeTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(control_path("C:\\in.v2\\prog"), "C:\\in.v2\\prog.con");
    EXPECT_EQ(pattern_path("C:\\in.v2\\prog.000"), "C:\\in.v2\\prog.dat");
    EXPECT_EQ(control_path("prog.000"), "prog.con");
    // Windows drops the dots and spaces that end a name: the outputs are those of the name it
    // opens.
    EXPECT_EQ(control_path("C:\\in\\prog.000."), "C:\\in\\prog.con");
    EXPECT_EQ(pattern_path("C:\\in\\prog.000 . "), "C:\\in\\prog.dat");
    EXPECT_EQ(pattern_path("C:\\in.v2\\prog..."), "C:\\in.v2\\prog.dat");
}

TEST(WindowsFiles, ErrorTextsInThePosixWords) {
    struct Case {
        DWORD code;
        const char *text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {ERROR_ACCESS_DENIED, "Permission denied"},
        {ERROR_DISK_FULL, "No space left on device"},
        {ERROR_HANDLE_DISK_FULL, "No space left on device"},
        {ERROR_FILE_EXISTS, "File exists"},
        {ERROR_INVALID_PARAMETER, "Invalid argument"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(win32::error_text(k.code), k.text) << k.code;
    // Any other code: the system's own text, as one line without its full stop.
    std::string other = win32::error_text(ERROR_INVALID_NAME);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(other.find_first_of("\r\n"), std::string::npos) << other;
    EXPECT_NE(other.back(), '.') << other;
}

TEST(WindowsFiles, ExclusiveCreationFlushAndReplacingRename) {
    TempDir dir;
    std::string temp = dir.file("p.con.tmp"), out = dir.file("p.con");
    testing::write_bytes(out, Bytes{0});
    std::string reason;

    win32::FileHandle f = win32::create_exclusive(temp, &reason);
    ASSERT_NE(f, win32::kNoFile) << reason;
    EXPECT_EQ(win32::create_exclusive(temp, &reason), win32::kNoFile);
    EXPECT_EQ(reason, "File exists");
    ASSERT_TRUE(win32::write_all(f, kImage, &reason)) << reason;
    ASSERT_TRUE(win32::flush(f, &reason)) << reason;
    ASSERT_TRUE(win32::close(f, &reason)) << reason;

    ASSERT_TRUE(win32::replace_file(temp, out, &reason)) << reason;
    EXPECT_EQ(testing::read_bytes(out), kImage);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(win32::replace_file(temp, out, &reason));
    EXPECT_EQ(reason, "No such file or directory");

    ASSERT_TRUE(win32::remove_file(out, &reason)) << reason;
    EXPECT_FALSE(win32::remove_file(out, &reason));
}

// A reader that has the target open, as another conversion checking its outputs does for a
// moment, holds the rename up until it lets go; one that keeps it open fails the rename.
TEST(WindowsFiles, ARenameWaitsForAReaderOfItsTargetToLetGo) {
    TempDir dir;
    std::string temp = dir.file("p.con.tmp"), out = dir.file("p.con"), reason;
    testing::write_bytes(out, Bytes{0});
    auto hold = [&] {
        return CreateFileW(win32::widen(out)->c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    testing::write_bytes(temp, kImage);
    HANDLE reader = hold();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread let_go([&] {
        Sleep(100);
        CloseHandle(reader);
    });
    EXPECT_TRUE(win32::replace_file(temp, out, &reason)) << reason;
    let_go.join();
    EXPECT_EQ(testing::read_bytes(out), kImage);

    testing::write_bytes(temp, Bytes{7});
    reader = hold();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(win32::replace_file(temp, out, &reason));
    EXPECT_EQ(reason, "Permission denied");
    CloseHandle(reader);
    EXPECT_EQ(testing::read_bytes(out), kImage);
    EXPECT_TRUE(fs::exists(temp));
}

TEST(WindowsFiles, ALockIsHeldByOneHandleAtATime) {
    TempDir dir;
    std::string lock_path = dir.file("p.lock"), reason;
    win32::FileHandle first = win32::lock(lock_path, true, &reason);
    ASSERT_NE(first, win32::kNoFile) << reason;
    EXPECT_EQ(win32::lock(lock_path, false, &reason), win32::kNoFile);
    win32::unlock(first);
    win32::FileHandle again = win32::lock(lock_path, false, &reason);
    EXPECT_NE(again, win32::kNoFile) << reason;
    win32::unlock(again);
}

// The names in a folder.
std::set<std::string> names_in(const std::string &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// A file written before the publish's lock has a name of its own only until it takes its
// recorded one; given up, or never named, it leaves nothing.
TEST(WindowsFiles, AWrittenFileTakesItsRecordedNameAndLeavesNoOther) {
    TempDir dir;
    const std::string out = dir.file("p.dat");
    testing::write_bytes(out, Bytes{0});
    std::string reason;
    bool too_long = false;
    {
        TemporaryFile given_up;
        ASSERT_TRUE(given_up.prepare(out, kImage, true));
        EXPECT_EQ(names_in(dir.path()).size(), 2u);  // the output and the written file
    }
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.dat"});

    TemporaryFile named;
    ASSERT_TRUE(named.prepare(out, kImage, true));
    ASSERT_TRUE(named.create(out, out + ".tmp-1", too_long, reason)) << reason;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"p.dat", "p.dat.tmp-1"}));
    EXPECT_EQ(testing::read_bytes(out + ".tmp-1"), kImage);
    ASSERT_TRUE(named.write(kImage, true, reason)) << reason;
    ASSERT_TRUE(named.replace_output(reason)) << reason;
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.dat"});
    EXPECT_EQ(testing::read_bytes(out), kImage);

    // A recorded name that is taken is refused as for a file made by its name.
    testing::write_bytes(out + ".tmp-2", Bytes{9});
    TemporaryFile refused;
    ASSERT_TRUE(refused.prepare(out, kImage, true));
    EXPECT_FALSE(refused.create(out, out + ".tmp-2", too_long, reason));
    EXPECT_EQ(reason, "File exists");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"p.dat", "p.dat.tmp-2"}));
    EXPECT_EQ(testing::read_bytes(out + ".tmp-2"), Bytes{9});
}

constexpr char kPublishLoopVariable[] = "KOLVAR_TEST_PUBLISH_UNTIL_KILLED";

const Bytes kOldControl(128 * 3, 0xa1), kOldPattern(96, 0xa2);
const Bytes kNewControl(128 * 5, 0xb1), kNewPattern(160, 0xb2);

// Run by the test below in a child process, which it kills: publishes the new pair and the old
// one in turn over the working path it is given, and says when it has published once.
TEST(WindowsFiles, DISABLED_PublishesUntilKilled) {
    const char *working = std::getenv(kPublishLoopVariable);
    const char *started = std::getenv("KOLVAR_TEST_PUBLISHING_EVENT");
    ASSERT_TRUE(working && started);
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, started);
    ASSERT_TRUE(event);
    for (int i = 0;; ++i) {
        DiagLine reason;
        std::vector<DiagLine> warnings;
        const bool odd = i % 2 == 0;
        publish_pair(working, odd ? kNewControl : kOldControl, odd ? kNewPattern : kOldPattern,
                     true, reason, warnings);
        if (i == 0)
            SetEvent(event);
    }
}

// A conversion killed at any moment of its publish leaves nothing its record does not name,
// and the next conversion of the pair settles it into one whole pair.
TEST(WindowsFiles, AKilledPublishLeavesOnlyWhatItsRecordNames) {
    TempDir dir;
    const std::string working = dir.file("k.000");
    DiagLine line;
    std::vector<DiagLine> warnings;
    ASSERT_TRUE(publish_pair(working, kOldControl, kOldPattern, true, line, warnings));

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::string event_name = "Local\\kolvar-test-publishing-" + std::to_string(process_id());
    HANDLE started = CreateEventA(nullptr, FALSE, FALSE, event_name.c_str());
    ASSERT_TRUE(started);
    SetEnvironmentVariableA(kPublishLoopVariable, working.c_str());
    SetEnvironmentVariableA("KOLVAR_TEST_PUBLISHING_EVENT", event_name.c_str());
    const std::set<std::string> pair = {"k.con", "k.dat"};
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_filter=WindowsFiles.DISABLED_PublishesUntilKilled"
                               L" --gtest_also_run_disabled_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child));
        HANDLE waits[] = {started, child.hProcess};
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 30000);
        // Each trial kills the child a little later into its publishes.
        Sleep(static_cast<DWORD>(trial * 7 % 40));
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        ASSERT_EQ(woke, WAIT_OBJECT_0) << "the child did not publish";

        // Besides the pair, only the record and the names it gives.
        std::set<std::string> allowed = pair;
        const std::string record = publish_record_path(control_path(working), false);
        if (fs::exists(record)) {
            allowed.insert(name_of(record));
            const std::optional<PublishNames> n =
                read_publish_record(working, testing::read_bytes(record));
            if (n)
                for (const std::string *name : {&n->con_temporary, &n->dat_temporary, &n->kept})
                    allowed.insert(name_of(*name));
        }
        for (const std::string &name : names_in(dir.path()))
            EXPECT_TRUE(allowed.count(name)) << name << " is named by no record";

        settle_interrupted_publish(working);
        EXPECT_EQ(names_in(dir.path()), pair);
        const Bytes con = testing::read_bytes(control_path(working));
        const Bytes dat = testing::read_bytes(pattern_path(working));
        EXPECT_TRUE((con == kOldControl && dat == kOldPattern) ||
                    (con == kNewControl && dat == kNewPattern))
            << "a mixed pair: " << con.size() << " and " << dat.size() << " bytes";
        if (HasFailure())
            break;  // what is left would fail every later trial the same way
    }
    SetEnvironmentVariableA(kPublishLoopVariable, nullptr);
    CloseHandle(started);
}

TEST(WindowsFiles, PathsAreTextInTheProcessCodePage) {
    EXPECT_EQ(win32::widen("C:\\in\\p.000"), std::wstring(L"C:\\in\\p.000"));
    if (GetACP() != CP_UTF8)
        GTEST_SKIP() << "the process code page is " << GetACP() << ", not UTF-8";
    EXPECT_EQ(win32::widen("\xe8\x8a\xb1\xe6\xa0\xb7"), std::wstring(L"\u82b1\u6837"));
    EXPECT_FALSE(win32::widen("\xe8\x8a"));  // a character cut short
    TempDir dir;
    std::string folder = dir.file("\xe8\x8a\xb1\xe6\xa0\xb7");  // "pattern" in Chinese
    ASSERT_TRUE(CreateDirectoryW(win32::widen(folder)->c_str(), nullptr));
    std::string file = folder + "\\p.000";
    ASSERT_TRUE(create_file(file, kImage));
    EXPECT_EQ(read_file(file), kImage);
    EXPECT_TRUE(fs::exists(fs::path(L"" + *win32::widen(file))));
}

}  // namespace
}  // namespace tarvo

#endif
