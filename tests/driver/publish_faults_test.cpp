// Conversions under faults: whatever fails, the previous pair of outputs stays byte for byte as
// it was and no new file or temporary is left; links and FIFOs at an output name are replaced as
// names; a conversion killed at any moment leaves the old pair or the new one; two conversions of
// one source at once both report the truth and leave one whole pair.
#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#else
#include <windows.h>

#include "files/file_io_win32.h"
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "chain/driver.h"
#include "files/file_io.h"
#include "files/publish.h"
#include "support/generated_program.h"
#include "support/source_builder.h"
#include "tarvo.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::SourceBuilder;
using testing::TempDir;

const ConvertOptions kOld{0, 2, 0, 0};  // the options of the previous pair
const ConvertOptions kNew{1, 1, 0, 0};  // the options of the conversion under test

Bytes program(int rows = 300) {
    testing::GeneratedProgramShape shape;
    shape.total_rows = rows;
    shape.row_length = 66;
    return testing::generated_program(shape).bytes();
}

struct Pair {
    Bytes con, dat;
    bool operator==(const Pair &) const = default;
};

Pair read_pair(const std::string &src) {
    return {testing::read_bytes(control_path(src)), testing::read_bytes(pattern_path(src))};
}

std::set<std::string> names_in(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct Outcome {
    int result = 0;
    std::string log;
};

Outcome run(const std::string &src, const ConvertOptions &o) {
    Outcome r;
    r.result = convert(src.c_str(), o, &r.log, false);
    return r;
}

size_t count_of(const std::string &log, const std::string &what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
    return n;
}

// The error and warning lines of a log, without its trace lines.
std::string reasons_in(const std::string &log) {
    std::string lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        if (line.starts_with("error: ") || line.starts_with("warning: "))
            lines += line;
        at = end;
    }
    return lines;
}

// A folder with a source and the pair an earlier conversion left.
struct PreviousPair {
    TempDir dir;
    std::string src = dir.file("prog.000");
    Pair old;
    std::set<std::string> names;
    explicit PreviousPair(const Bytes &source = program()) {
        testing::write_bytes(src, source);
        EXPECT_EQ(run(src, kOld).result, 1);
        old = read_pair(src);
        names = names_in(dir.path());
    }
    // The failed conversion left the folder as it found it.
    void expect_untouched(const Outcome &r, const std::string &error) const {
        EXPECT_EQ(r.result, 0) << r.log;
        EXPECT_TRUE(read_pair(src) == old) << "the previous pair changed";
        EXPECT_EQ(names_in(dir.path()), names) << "a new file or a temporary is left";
        EXPECT_EQ(count_of(r.log, "error: "), 1u) << r.log;
        EXPECT_NE(r.log.find("error: " + error), std::string::npos) << r.log;
    }
};

TEST(PublishFaults, AFailedConversionLeavesThePreviousPairAsItWas) {
    {
        PreviousPair p;
        SourceBuilder damaged;
        damaged.carriers({testing::CarrierRecordBuilder(66)})
            .carriers({testing::CarrierRecordBuilder(98)})
            .main_run(std::vector<testing::RowBuilder>(3, testing::RowBuilder(44)));
        testing::write_bytes(p.src, damaged.bytes());
        p.expect_untouched(run(p.src, kNew), "carrier blocks of different record sizes\n");
    }
    {
        // Converts for two systems; for one, every row would give two records: too many.
        testing::RowBuilder both(44);
        both.needles(1, 0, 1, 0, 1).needles(2, 0, 1, 0, 1).lines(1, 1);
        SourceBuilder big;
        big.main_run(std::vector<testing::RowBuilder>(33000, both)).pattern({{0x80}});
        PreviousPair p(big.bytes());
        p.expect_untouched(run(p.src, ConvertOptions{0, 1, 0, 0}),
                           "too many single-system records: more than 65535\n");
    }
}

// A second name for a file (a hard link), as a conversion gives the old pattern file.
bool hard_link(const std::string &from, const std::string &to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    return !ec;
}

// Renames a file over another name, as a conversion publishes (the C library's rename() does
// not replace an existing name on every system).
bool renamed(const std::string &from, const std::string &to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

// The record a publish writes before it makes anything, as one killed after that leaves it.
PublishNames leave_record(const std::string &src, bool short_form = false) {
    const PublishNames n = publish_names(src, "00c0ffee00c0ffee", short_form);
    testing::write_bytes(publish_record_path(control_path(src), false), publish_record_text(n));
    return n;
}

// The faults below are made with POSIX calls (a child process per fault, file modes, mount
// namespaces, symbolic links, FIFOs, signals); the Windows build leaves them out and tests its
// own file calls in file_io_win32_test.cpp.
#ifndef _WIN32
// Runs `body` in a child process and returns its exit code; what the child writes to `out`
// comes back in `text`.
int in_child(const std::function<int(int out)> &body, std::string &text) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void put(int fd, const std::string &s) {
    if (::write(fd, s.data(), s.size()) < 0)
        ::_exit(3);
}

constexpr uid_t kOrdinaryUser = 65534;
constexpr uid_t kOtherUser = 65533;

// Converts in a child process; permissions do not stop root, so the child runs as an ordinary
// user then. The result is 77 when it cannot drop root's privileges.
Outcome run_as_ordinary_user(const std::string &src, const ConvertOptions &o) {
    Outcome r;
    r.result = in_child(
        [&](int out) {
            if (::geteuid() == 0 && (::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
                return 77;
            const Outcome child = run(src, o);
            put(out, child.log);
            return child.result;
        },
        r.log);
    return r;
}

// Folders whose permissions stop one step of the publish.
TEST(PublishFaults, AFolderThatCannotBeWrittenOrLockedFailsWithItsReason) {
    struct Case {
        mode_t mode;
        const char *error;  // "@" stands for the folder; nullptr: it converts
    } cases[] = {
        {0555, "cannot lock the outputs in @: Permission denied\n"},
        // Files can be made in it, though it cannot be listed: the lock is a file in it.
        {0333, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.error ? k.error : "converts");
        PreviousPair p;
        ::chmod(p.dir.path().c_str(), k.mode);
        const Outcome r = run_as_ordinary_user(p.src, kNew);
        ::chmod(p.dir.path().c_str(), 0700);
        if (r.result == 77)
            GTEST_SKIP() << "cannot drop root's privileges to make the folder unwritable";
        if (!k.error) {
            EXPECT_EQ(r.result, 1) << r.log;
            EXPECT_FALSE(read_pair(p.src) == p.old);
            EXPECT_EQ(names_in(p.dir.path()), p.names);
            continue;
        }
        std::string error = k.error;
        if (const size_t at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, p.dir.path());
        p.expect_untouched(r, error);
    }
}

// In a shared folder (anyone may add files, only a file's owner may replace it) whose control
// file belongs to someone else, the pattern file is replaced and then the control file cannot
// be: the new pattern file is taken back and the old pair stands.
TEST(PublishFaults, AControlFileThatCannotBeReplacedLeavesTheOldPair) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the control file another owner";
    for (bool old_pattern : {true, false}) {
        SCOPED_TRACE(old_pattern ? "with an old pattern file" : "without an old pattern file");
        PreviousPair p;
        if (old_pattern) {
            ASSERT_EQ(::chown(pattern_path(p.src).c_str(), kOrdinaryUser, kOrdinaryUser), 0);
        } else {
            fs::remove(pattern_path(p.src));
            p.names.erase("prog.dat");
        }
        ASSERT_EQ(::chown(control_path(p.src).c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chmod(p.dir.path().c_str(), 01777), 0);
        const Outcome r = run_as_ordinary_user(p.src, kNew);
        ASSERT_NE(r.result, 77) << "cannot drop root's privileges";
        EXPECT_EQ(r.result, 0) << r.log;
        EXPECT_TRUE(testing::read_bytes(control_path(p.src)) == p.old.con);
        if (old_pattern) {
            EXPECT_TRUE(testing::read_bytes(pattern_path(p.src)) == p.old.dat);
        }
        EXPECT_EQ(names_in(p.dir.path()), p.names) << "a new file or a temporary is left";
        EXPECT_EQ(count_of(r.log, "error: "), 1u) << r.log;
        EXPECT_NE(r.log.find("error: cannot replace " + control_path(p.src) +
                             ": Operation not permitted\n"),
                  std::string::npos)
            << r.log;
    }
}

// Sets or clears the flag that keeps a file from being renamed over, even by root; false where
// the file system has no such flag.
bool set_immutable(const std::string &path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// An ordinary user may not link to another user's file it cannot write (the system's protected
// hard links): the old pattern file is moved aside instead of linked, and back when the control
// file cannot be replaced; when it can, the publish ends as any other.
TEST(PublishFaults, AnOldPatternFileThatCannotBeLinkedIsMovedAsideAndBack) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files other owners";
    const Bytes protection = testing::read_bytes("/proc/sys/fs/protected_hardlinks");
    if (protection.empty() || protection[0] != '1')
        GTEST_SKIP() << "hard links to other users' files are not restricted here";
    PreviousPair p;
    ASSERT_EQ(::chown(p.dir.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    ASSERT_EQ(::chmod(p.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(pattern_path(p.src).c_str(), kOtherUser, kOtherUser), 0);
    if (!set_immutable(control_path(p.src), true))
        GTEST_SKIP() << "the file system cannot keep a file from being replaced";
    const Outcome failed = run_as_ordinary_user(p.src, kNew);
    set_immutable(control_path(p.src), false);
    ASSERT_NE(failed.result, 77) << "cannot drop root's privileges";
    p.expect_untouched(failed,
                       "cannot replace " + control_path(p.src) + ": Operation not permitted\n");

    const Outcome done = run_as_ordinary_user(p.src, kNew);
    EXPECT_EQ(done.result, 1) << done.log;
    EXPECT_FALSE(read_pair(p.src) == p.old);
    EXPECT_EQ(names_in(p.dir.path()), p.names);
}

#if defined(__SANITIZE_ADDRESS__)
#define KOLVAR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define KOLVAR_SANITIZED 1
#endif
#endif

// The address space the process holds now (unused where the sanitizers skip the test below).
[[maybe_unused]] size_t address_space_in_use() {
    size_t pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(PublishFaults, RunningOutOfMemoryFailsAndLeavesThePreviousPair) {
#ifdef KOLVAR_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
#else
    PreviousPair p(program(60000));
    const size_t source = testing::read_bytes(p.src).size();
    std::string log;
    // The child may take a little more address space than the source needs to be read, not
    // the images the conversion makes from it.
    const int result = in_child(
        [&](int out) {
            const size_t used = address_space_in_use();
            if (used == 0)
                return 77;
            const struct rlimit limit = {used + source + source / 2, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return 77;
            std::fflush(stdout);
            if (::dup2(out, STDOUT_FILENO) < 0)
                return 77;
            const int r = VcExecConvert(p.src.c_str(), kNew.elastic_to_machine, kNew.systems,
                                        kNew.no_board, kNew.keep_press_line);
            std::fflush(stdout);
            return r;
        },
        log);
    if (result == 77)
        GTEST_SKIP() << "cannot limit the address space here";
    p.expect_untouched(Outcome{result, log}, "out of memory\n");
#endif
}

TEST(PublishFaults, AFullDiskFailsWithItsReasonAndLeavesThePreviousPair) {
    TempDir mount_point;
    std::string report;
    // A small file system of its own, in a mount namespace of the child's own.
    const int code = in_child(
        [&](int out) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("kolvar-test", mount_point.path().c_str(), "tmpfs", 0, "size=1m") != 0)
                return 77;
            const std::string src = mount_point.file("prog.000");
            testing::write_bytes(src, program());
            if (run(src, kOld).result != 1)
                return put(out, "the previous pair was not made"), 1;
            const Pair old = read_pair(src);
            // Fills the file system to the last byte.
            const int fill = ::open(mount_point.file("filler").c_str(), O_WRONLY | O_CREAT, 0644);
            static const char block[4096] = {};
            while (::write(fill, block, sizeof block) > 0) {
            }
            while (::write(fill, block, 1) > 0) {
            }
            ::close(fill);
            const auto names = names_in(mount_point.path());
            Outcome r = run(src, kNew);
            put(out, r.log);
            if (r.result != 0)
                return put(out, "\nthe conversion succeeded on a full disk"), 1;
            if (!(read_pair(src) == old))
                return put(out, "\nthe previous pair changed"), 1;
            if (names_in(mount_point.path()) != names)
                return put(out, "\na new file or a temporary is left"), 1;
            return 0;
        },
        report);
    if (code == 77)
        GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(count_of(report, "error: "), 1u) << report;
    EXPECT_NE(report.find(": No space left on device\n"), std::string::npos) << report;
}

TEST(PublishFaults, LinksAtTheOutputNamesAreReplacedAsNames) {
    for (const char *ext : {"con", "dat"}) {
        for (bool hard : {false, true}) {
            SCOPED_TRACE(std::string(hard ? "hard link" : "symlink") + " at ." + ext);
            TempDir dir, elsewhere;
            const std::string src = dir.file("prog.000");
            testing::write_bytes(src, program());
            const std::string target = elsewhere.file("precious");
            const Bytes precious = {1, 2, 3, 4};
            testing::write_bytes(target, precious);
            const std::string name = output_path(src, ext);
            ASSERT_EQ(hard ? ::link(target.c_str(), name.c_str())
                           : ::symlink(target.c_str(), name.c_str()),
                      0);
            ASSERT_EQ(run(src, kOld).result, 1);
            EXPECT_EQ(testing::read_bytes(target), precious);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(fs::hard_link_count(name), 1u);
        }
    }
    // A dangling link creates nothing where it points.
    TempDir dir, elsewhere;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program());
    ASSERT_EQ(::symlink(elsewhere.file("made").c_str(), control_path(src).c_str()), 0);
    ASSERT_EQ(run(src, kOld).result, 1);
    EXPECT_FALSE(fs::exists(elsewhere.file("made")));
}

TEST(PublishFaults, FifosNeverHoldTheConversionUp) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program());
    ASSERT_EQ(::mkfifo(control_path(src).c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(pattern_path(src).c_str(), 0644), 0);
    EXPECT_EQ(run(src, kOld).result, 1);
    EXPECT_TRUE(fs::is_regular_file(control_path(src)));
    EXPECT_TRUE(fs::is_regular_file(pattern_path(src)));

    const std::string fifo = dir.file("fifo.000");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Outcome r = run(fifo, kOld);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, fifo + "\nerror: " + fifo + " is not a regular file\nopen file " + fifo +
                         " failed\n");
    EXPECT_FALSE(fs::exists(control_path(fifo)));
}

TEST(PublishFaults, OutputsGetTheModeOfANewFile) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program());
    const mode_t before = ::umask(002);
    const Outcome r = run(src, kOld);
    ::umask(before);
    ASSERT_EQ(r.result, 1);
    for (const std::string &out : {control_path(src), pattern_path(src)}) {
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u) << out;
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"prog.000", "prog.con", "prog.dat"}));
}

// Where a traced conversion stands in its publish, told by the calls it has made so far: no
// file made in the folder yet, temporaries made but no output name replaced, the pattern file
// replaced but not the control file, or both replaced.
enum class Phase { kNoFileMade, kTemporaries, kBetweenRenames, kBothRenamed, kCount };

const char *phase_name(Phase p) {
    static const char *const names[] = {"before any file was made",
                                        "while the temporaries are made", "between the renames",
                                        "after both renames"};
    return names[static_cast<int>(p)];
}

// A stop of a traced child: the entry of a system call (before the call runs) or its exit (after
// it ran). `ordinal` counts the stops of the calls that make, write, name or remove files.
struct Stop {
    int ordinal = -1;
    bool entry = false;
    Phase phase = Phase::kNoFileMade;
};

// The string at `address` in the child's memory.
std::string string_in_child(pid_t pid, uint64_t address) {
    const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0)
        return text;
    char buf[256];
    while (text.size() < 4096) {
        // A read never runs past the end of a page, which may be the last one mapped.
        const size_t room = 4096 - address % 4096;
        const ssize_t n = ::pread(fd, buf, std::min(sizeof buf, room), static_cast<off_t>(address));
        if (n <= 0)
            break;
        const void *nul = std::memchr(buf, 0, static_cast<size_t>(n));
        text.append(buf, nul ? static_cast<const char *>(nul) - buf : n);
        if (nul)
            break;
        address += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return text;
}

// The calls that make, write, name or remove files, and the argument that names the file made
// or the new name given (-1: none).
struct FileCall {
    long number;
    int created_path = -1, new_name = -1;
    bool opens = false;
};
const FileCall kFileCalls[] = {
#ifdef SYS_open
    {SYS_open, 0, -1, true},
#endif
#ifdef SYS_creat
    {SYS_creat, 0, -1, false},
#endif
    {SYS_openat, 1, -1, true},
#ifdef SYS_rename
    {SYS_rename, -1, 1},
#endif
#ifdef SYS_renameat
    {SYS_renameat, -1, 3},
#endif
    {SYS_renameat2, -1, 3},
#ifdef SYS_link
    {SYS_link, -1, 1},
#endif
    {SYS_linkat, -1, 3},
#ifdef SYS_unlink
    {SYS_unlink},
#endif
    {SYS_unlinkat},
    {SYS_write},
    {SYS_pwrite64},
    {SYS_writev},
    {SYS_ftruncate},
    {SYS_fsync},
    {SYS_fdatasync},
    {SYS_flock},
    {SYS_exit_group},
};

const FileCall *file_call(uint64_t number) {
    for (const FileCall &f : kFileCalls)
        if (static_cast<uint64_t>(f.number) == number)
            return &f;
    return nullptr;
}

// Converts `src` in a child process traced call by call, and kills it at the first stop for
// which `kill_here` is true (a stop between two calls would find the files as the next entry
// finds them). Returns the child's exit code, -1 when it was killed, or 77 when this system
// does not let a process trace its child.
int convert_traced(const std::string &src, const ConvertOptions &o,
                   const std::function<bool(const Stop &)> &kill_here) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(77);
        ::raise(SIGSTOP);
        ::_exit(convert(src.c_str(), o, nullptr, false) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 77;
    }
    const std::string folder = folder_of(src) + "/";
    const std::string outputs[] = {control_path(src), pattern_path(src)};
    int files_made = 0, outputs_renamed = 0, ordinal = 0, signal = 0;
    const FileCall *call = nullptr;  // the call the child is in, when it is a file call
    bool makes_file = false, renames_output = false;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return -1;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // a signal of the child's own goes on to it
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return 77;
        }
        Stop stop;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            call = file_call(info.entry.nr);
            if (!call)
                continue;
            stop.entry = true;
            const uint64_t *args = info.entry.args;
            const int flags_arg = call->created_path + 1;
            makes_file = call->created_path >= 0 && (!call->opens || (args[flags_arg] & O_CREAT)) &&
                         string_in_child(pid, args[call->created_path]).starts_with(folder);
            renames_output = false;
            if (call->new_name >= 0) {
                const std::string to = string_in_child(pid, args[call->new_name]);
                renames_output = to == outputs[0] || to == outputs[1];
            }
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            if (!call)
                continue;
            call = nullptr;
            if (info.exit.rval >= 0) {
                files_made += makes_file;
                outputs_renamed += renames_output;
            }
        } else {
            continue;
        }
        stop.ordinal = ordinal++;
        stop.phase = files_made == 0        ? Phase::kNoFileMade
                     : outputs_renamed == 0 ? Phase::kTemporaries
                     : outputs_renamed == 1 ? Phase::kBetweenRenames
                                            : Phase::kBothRenamed;
        if (kill_here(stop)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
    }
}

// The child is killed at every entry and every exit of the calls that touch the folder, so every
// state the disk passes through is met; each kill is classed by where the child stood and by what
// it left.
TEST(PublishFaults, AKilledConversionLeavesTheOldPairOrTheNewOne) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program());
    ASSERT_EQ(run(src, kNew).result, 1);
    const Pair fresh = read_pair(src);
    ASSERT_EQ(run(src, kOld).result, 1);
    const Pair old = read_pair(src);
    ASSERT_FALSE(old == fresh);
    const auto untouched = names_in(dir.path());

    int stops = 0;
    Phase last = Phase::kNoFileMade;
    const int whole = convert_traced(src, kNew, [&](const Stop &s) {
        ++stops;
        last = s.phase;
        return false;
    });
    if (whole == 77)
        GTEST_SKIP() << "this system does not let a process trace its child";
    ASSERT_EQ(whole, 0);
    ASSERT_TRUE(read_pair(src) == fresh);
    ASSERT_EQ(last, Phase::kBothRenamed) << "the traced conversion replaced no output name";
    ASSERT_EQ(run(src, kOld).result, 1);

    int killed_in[static_cast<int>(Phase::kCount)] = {};
    for (int at = 0; at < stops; ++at) {
        Stop where;
        const int code = convert_traced(src, kNew, [&](const Stop &s) {
            where = s;
            return s.ordinal == at;
        });
        if (code != -1)
            continue;  // this run of the child made fewer calls
        SCOPED_TRACE(std::string("killed at stop ") + std::to_string(at) +
                     (where.entry ? " (a call's entry) " : " (a call's exit) ") +
                     phase_name(where.phase));
        ++killed_in[static_cast<int>(where.phase)];
        // Whatever the kill left is named by the record, so that the next conversion finds it
        // without looking through the folder: the files written before the lock have no name.
        std::set<std::string> named;
        if (const auto record = read_file(publish_record_path(control_path(src), false));
            record && !record->empty())
            if (const auto n = read_publish_record(src, *record))
                for (const std::string *f : {&n->con_temporary, &n->dat_temporary, &n->kept})
                    named.insert(name_of(*f));
        for (const std::string &name : names_in(dir.path()))
            EXPECT_TRUE(untouched.count(name) || named.count(name) || name == "prog.con.publishing")
                << name << " is named by no record";
        const Pair now = read_pair(src);
        switch (where.phase) {
            case Phase::kNoFileMade:
                EXPECT_TRUE(now == old);
                EXPECT_EQ(names_in(dir.path()), untouched);
                break;
            case Phase::kTemporaries:
                EXPECT_TRUE(now == old);
                break;
            case Phase::kBetweenRenames: {
                // The one moment that is not whole: the new pattern file stands beside the old
                // control file, and the new control file is still a temporary beside them.
                EXPECT_EQ(now.dat, fresh.dat);
                EXPECT_EQ(now.con, old.con);
                bool temporary = false;
                for (const std::string &name : names_in(dir.path()))
                    temporary = temporary || name.starts_with(name_of(control_path(src)) + ".tmp-");
                EXPECT_TRUE(temporary);
                settle_interrupted_publish(src);
                EXPECT_TRUE(read_pair(src) == fresh) << "not finished";
                break;
            }
            case Phase::kBothRenamed:
            case Phase::kCount:
                EXPECT_TRUE(now == fresh);
                break;
        }
        // The next conversion of the source removes whatever temporaries the killed one left.
        ASSERT_EQ(run(src, kOld).result, 1);
        EXPECT_EQ(names_in(dir.path()), untouched);
    }
    for (int p = 0; p < static_cast<int>(Phase::kCount); ++p) {
        EXPECT_GT(killed_in[p], 0) << "no kill " << phase_name(static_cast<Phase>(p));
        RecordProperty(phase_name(static_cast<Phase>(p)), killed_in[p]);
    }
}

// Another user who may only read the folder can lock the folder itself, but not the outputs:
// the conversion neither waits for that nor fails.
TEST(PublishFaults, ALockOnTheFolderHeldByAnotherProgramDoesNotHoldTheConversionUp) {
    PreviousPair p;
    const int folder = ::open(p.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_SH), 0);
    std::string log;
    // In a child with an alarm, so that a conversion that waits fails rather than hangs.
    const int result = in_child(
        [&](int out) {
            ::alarm(60);
            const Outcome r = run(p.src, kNew);
            put(out, r.log);
            return r.result;
        },
        log);
    ::close(folder);
    EXPECT_EQ(result, 1) << reasons_in(log);
    EXPECT_FALSE(read_pair(p.src) == p.old);
    EXPECT_EQ(names_in(p.dir.path()), p.names);
}

// The record that is the lock of a pair is its maker's alone: no other user can open it, so no
// other user can hold the lock against a conversion.
TEST(PublishFaults, NoOtherUserCanOpenTheLockOfAPair) {
    PreviousPair p;
    ::chmod(p.dir.path().c_str(), 0755);
    PublishRecord record;
    std::string why;
    ASSERT_EQ(record.take(control_path(p.src), true, false, why), PublishRecord::Take::kTaken)
        << why;
    struct stat st {};
    ASSERT_EQ(::stat(record.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text;
    const int opened = in_child(
        [&](int) {
            if (::geteuid() == 0 && (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
                return 77;
            const int fd = ::open(record.path().c_str(), O_RDONLY);
            return fd >= 0 ? 1 : 0;
        },
        text);
    if (opened == 77 || ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(opened, 0);
    record.remove();
}

// The record a killed publish of another user left cannot be read by anyone else: their
// conversions of that pair fail with the reason, and leave everything as it is.
TEST(PublishFaults, AnotherUsersKilledPublishFailsTheConversionWithItsReason) {
    PreviousPair p;
    ::chmod(p.dir.path().c_str(), 0777);
    leave_record(p.src);
    const std::string record = publish_record_path(control_path(p.src), false);
    ::chmod(record.c_str(), 0600);
    p.names.insert(name_of(record));
    const Outcome r = run_as_ordinary_user(p.src, kNew);
    if (r.result == 77 || ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    p.expect_untouched(r, "cannot lock the outputs in " + p.dir.path() + ": Permission denied\n");
}

// Makes the given system call fail with `error` in this process from now on; with `count`, only
// a call whose third argument (a read's length, say) is that count.
bool refuse_system_call(int number, int error, long count = -1) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (count >= 0) {
        filter.push_back(
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(count), 1, 0));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    filter.push_back(BPF_STMT(
        BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// File calls that fail where nothing else does, one at a time in a child process: each failure
// is reported as what it is.
TEST(PublishFaults, AFailingFileCallIsReportedAsWhatItIs) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system call filter is written for x86-64";
#else
    struct Case {
        const char *what;
        int call, error;
        long count;
        int result;
        const char *line;  // "@" stands for the source, "#" for the kept old pattern file
    } cases[] = {
        // The read past the end that proves the source ended where it was opened.
        {"the read past the end", SYS_read, EIO, 1, 0,
         "error: cannot read @: Input/output error\n"},
        // The new pair stands; only the second name of the old pattern file is left. (The
        // program has no start section: the cast-on's warning comes first.)
        {"removing the kept name", SYS_unlink, EPERM, -1, 1,
         "warning: the cast-on replaced rows 1-8, which knit pattern lines 1-2 that no other row "
         "knits\n"
         "warning: cannot remove #: Operation not permitted\n"},
        // A file system without nameless files: both temporaries are made by name, under the
        // lock, and the publish succeeds as before (with the cast-on's warning alone).
        {"a nameless file", SYS_openat, EOPNOTSUPP, O_WRONLY | O_CLOEXEC | O_TMPFILE, 1,
         "warning: the cast-on replaced rows 1-8, which knit pattern lines 1-2 that no other row "
         "knits\n"},
        // One without hard links: the written files cannot take their names, so they are
        // written again by name, and the old pattern file is moved aside instead of linked.
        {"every hard link", SYS_linkat, EPERM, -1, 1,
         "warning: the cast-on replaced rows 1-8, which knit pattern lines 1-2 that no other row "
         "knits\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        PreviousPair p;
        std::string log;
        const int result = in_child(
            [&](int out) {
                if (!refuse_system_call(k.call, k.error, k.count))
                    return 77;
                const Outcome r = run(p.src, kNew);
                put(out, r.log);
                return r.result;
            },
            log);
        if (result == 77)
            GTEST_SKIP() << "cannot filter system calls here";
        EXPECT_EQ(result, k.result) << log;
        std::string line = k.line;
        if (const size_t at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, p.src);
        std::string kept;
        for (const std::string &name : names_in(p.dir.path()))
            if (name.starts_with("prog.dat.old-"))
                kept = p.dir.file(name);
        if (const size_t at = line.find('#'); at != std::string::npos)
            line.replace(at, 1, kept);
        EXPECT_EQ(reasons_in(log), line);
        if (k.result == 0) {
            EXPECT_TRUE(read_pair(p.src) == p.old);
        }
        // What the failure left is settled by the next conversion.
        EXPECT_EQ(run(p.src, kNew).result, 1);
        EXPECT_EQ(names_in(p.dir.path()), p.names);
    }
#endif
}

#endif  // _WIN32

// What a killed conversion left is settled by the next conversion of the source, even one that
// fails, as the record it left says: once the new pattern file has taken its name, a lone
// control temporary finishes the new pair; while a pattern temporary stands, the kept old
// pattern file goes back; the temporaries and the record go in every case.
TEST(PublishFaults, TheNextConversionSettlesWhatAKilledOneLeft) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    const Bytes good = program();
    testing::write_bytes(src, good);
    ASSERT_EQ(run(src, kNew).result, 1);
    const Pair fresh = read_pair(src);
    ASSERT_EQ(run(src, kOld).result, 1);
    const Pair old = read_pair(src);
    const auto names = names_in(dir.path());
    const Bytes damaged = {0x80, 0x00, 0x02};
    const std::string record = publish_record_path(control_path(src), false);
    const Bytes cut_con(fresh.con.begin(), fresh.con.begin() + 100);

    struct Leftover {
        const char *moment;
        std::function<void(const PublishNames &)> leave;
        bool new_pair_wins;
    } leftovers[] = {
        {"the record made, nothing written in it yet",
         [&](const PublishNames &) { testing::write_bytes(record, {}); }, false},
        {"the record written, nothing made yet", [&](const PublishNames &) {}, false},
        {"between the renames",
         [&](const PublishNames &n) {
             ASSERT_TRUE(hard_link(pattern_path(src), n.kept));
             testing::write_bytes(n.dat_temporary, fresh.dat);
             ASSERT_TRUE(renamed(n.dat_temporary, pattern_path(src)));
             testing::write_bytes(n.con_temporary, fresh.con);
         },
         true},
        {"between the renames, no pattern file before",
         [&](const PublishNames &n) {
             fs::remove(pattern_path(src));
             testing::write_bytes(pattern_path(src), fresh.dat);
             testing::write_bytes(n.con_temporary, fresh.con);
         },
         true},
        {"after both renames, the kept file not yet removed",
         [&](const PublishNames &n) {
             ASSERT_TRUE(hard_link(pattern_path(src), n.kept));
             fs::remove(pattern_path(src));
             testing::write_bytes(pattern_path(src), fresh.dat);
             testing::write_bytes(control_path(src), fresh.con);
         },
         true},
        {"before the renames, one temporary cut short",
         [&](const PublishNames &n) {
             testing::write_bytes(n.dat_temporary, fresh.dat);
             testing::write_bytes(n.con_temporary, cut_con);
         },
         false},
        {"the pattern file kept, before the renames",
         [&](const PublishNames &n) {
             testing::write_bytes(n.dat_temporary, fresh.dat);
             testing::write_bytes(n.con_temporary, fresh.con);
             ASSERT_TRUE(hard_link(pattern_path(src), n.kept));
         },
         false},
        {"the pattern file moved aside, before the renames",
         [&](const PublishNames &n) {
             testing::write_bytes(n.dat_temporary, fresh.dat);
             testing::write_bytes(n.con_temporary, fresh.con);
             ASSERT_TRUE(renamed(pattern_path(src), n.kept));
         },
         false},
        {"taking back a pattern file whose control file could not be replaced",
         [&](const PublishNames &n) {
             ASSERT_TRUE(hard_link(pattern_path(src), n.kept));
             fs::remove(pattern_path(src));
             testing::write_bytes(pattern_path(src), fresh.dat);
             testing::write_bytes(n.dat_temporary, fresh.con);  // the control temporary as the mark
         },
         false},
    };
    for (bool short_form : {false, true}) {
        for (const Leftover &k : leftovers) {
            SCOPED_TRACE(std::string(k.moment) + (short_form ? ", short names" : ""));
            testing::write_bytes(src, good);
            ASSERT_EQ(run(src, kOld).result, 1);
            k.leave(leave_record(src, short_form));
            testing::write_bytes(src, damaged);
            EXPECT_EQ(run(src, kOld).result, 0);
            EXPECT_TRUE(read_pair(src) == (k.new_pair_wins ? fresh : old));
            EXPECT_EQ(names_in(dir.path()), names);
        }
    }
}

// Files a user named like a publish's temporaries are no publish's own: no conversion, good or
// failing, renames or removes them, and a failing one leaves the pair as it was.
TEST(PublishFaults, FilesNamedLikeTemporariesAreLeftAlone) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failing conversion" : "a good conversion");
        PreviousPair p;
        std::map<std::string, Bytes> mine;
        for (const char *name : {"prog.dat.old-2024-06", "prog.dat.tmp-1-1", "prog.con.tmp-2024-06",
                                 "prog.con.old-1-1", "prog.dat.tmp-00c0ffee00c0ffee"}) {
            mine[name] = Bytes{'m', 'i', 'n', 'e'};
            testing::write_bytes(p.dir.file(name), mine[name]);
        }
        if (failing)
            testing::write_bytes(p.src, Bytes{1, 1});
        const Outcome r = run(p.src, kNew);
        EXPECT_EQ(r.result, failing ? 0 : 1) << reasons_in(r.log);
        if (failing) {
            EXPECT_TRUE(read_pair(p.src) == p.old) << "the previous pair changed";
        }
        for (const auto &[name, bytes] : mine)
            EXPECT_EQ(testing::read_bytes(p.dir.file(name)), bytes) << name;
    }
}

// A file of someone else's at the record's name is no record: it is left as it is, and the
// conversion, which cannot publish without its record, fails and leaves the pair.
TEST(PublishFaults, AFileInTheRecordsPlaceIsLeftAloneAndFailsThePublish) {
    PreviousPair p;
    const std::string record = publish_record_path(control_path(p.src), false);
    const Bytes notes = {'n', 'o', 't', 'e', 's', '\n'};
    testing::write_bytes(record, notes);
    p.names.insert(name_of(record));
    p.expect_untouched(run(p.src, kNew),
                       "cannot lock the outputs: " + record + " is not a publish record\n");
    EXPECT_EQ(testing::read_bytes(record), notes);
}

// The kept old pattern file may be the only copy of it left: when it cannot be put back (here a
// folder has taken the pattern file's name), it, the temporary that says it must go back and the
// record stay for a later conversion, which puts it back once the name is free.
TEST(PublishFaults, AKeptPatternFileThatCannotGoBackIsNeverRemoved) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program());
    ASSERT_EQ(run(src, kOld).result, 1);
    const Pair old = read_pair(src);
    const PublishNames n = leave_record(src);
    ASSERT_TRUE(renamed(pattern_path(src), n.kept));
    testing::write_bytes(n.dat_temporary, old.con);
    fs::create_directories(pattern_path(src) + "/in-the-way");

    EXPECT_EQ(run(src, kOld).result, 0);
    EXPECT_EQ(testing::read_bytes(n.kept), old.dat);
    EXPECT_TRUE(fs::exists(n.dat_temporary));
    EXPECT_TRUE(fs::exists(publish_record_path(control_path(src), false)));

    fs::remove_all(pattern_path(src));
    testing::write_bytes(src, Bytes{0x80, 0x00, 0x02});  // a failing conversion settles it too
    EXPECT_EQ(run(src, kOld).result, 0);
    EXPECT_TRUE(read_pair(src) == old);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"prog.000", "prog.con", "prog.dat"}));
}

// Every source whose outputs' names fit the file system converts, however little room the names
// leave for the temporaries and the record, and leaves nothing but its outputs.
TEST(PublishFaults, NamesAtTheLimitConvert) {
    const Bytes source = program(40);
    for (size_t length : {kNameMax - 30, kNameMax - 15, kNameMax - 4, kNameMax}) {
        SCOPED_TRACE(length);
        TempDir dir;
        // The source's own name is at most as long as its outputs' names.
        const std::string base(length - 4, 'k');
        const std::string src = dir.file(base + ".000");
        testing::write_bytes(src, source);
        const Outcome r = run(src, kOld);
        EXPECT_EQ(r.result, 1) << reasons_in(r.log);
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{base + ".000", base + ".con", base + ".dat"}));
        // A killed publish's leftovers under the short names are settled as well.
        const PublishNames n = leave_record(src, true);
        testing::write_bytes(n.con_temporary, {1});
        EXPECT_EQ(run(src, kNew).result, 1);
        EXPECT_EQ(names_in(dir.path()).size(), 3u);
    }
}

// A program that holds the lock of the outputs past the wait fails the conversion with that
// reason, and the old pair stands.
TEST(PublishFaults, OutputsHeldByAnotherProgramFailTheConversionAfterAWait) {
    PreviousPair p;
    const std::string record = publish_record_path(control_path(p.src), false);
#ifdef _WIN32
    HANDLE holder = CreateFileW(win32::widen(record)->c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const int holder = ::open(record.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
#endif
    p.names.insert(name_of(record));
    const Outcome r = run(p.src, kNew);
#ifdef _WIN32
    CloseHandle(holder);
#else
    ::close(holder);
#endif
    p.expect_untouched(
        r, "cannot lock the outputs in " + p.dir.path() + ": held by another program\n");
    EXPECT_EQ(run(p.src, kNew).result, 1);
    EXPECT_FALSE(fs::exists(record));
}

TEST(PublishFaults, TwoConversionsOfOneSourceAtOnceLeaveOneWholePair) {
    TempDir dir;
    const std::string src = dir.file("prog.000");
    testing::write_bytes(src, program(2048));
    ASSERT_EQ(run(src, kOld).result, 1);
    const Pair a = read_pair(src);
    ASSERT_EQ(run(src, kNew).result, 1);
    const Pair b = read_pair(src);
    for (int t = 0; t < 20; ++t) {
        Outcome ra, rb;
        std::thread first([&] { ra = run(src, kOld); });
        std::thread second([&] { rb = run(src, kNew); });
        first.join();
        second.join();
        EXPECT_EQ(ra.result, 1) << reasons_in(ra.log);
        EXPECT_EQ(rb.result, 1) << reasons_in(rb.log);
        const Pair now = read_pair(src);
        EXPECT_TRUE(now == a || now == b) << "trial " << t;
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"prog.000", "prog.con", "prog.dat"}));
    }
}

#ifndef _WIN32
// The same from two processes, each with its own lock on the record: from one source, and from
// two sources whose outputs have the same names. Both write and flush their files before either
// takes the lock, so the publishes overlap as far as they can.
TEST(PublishFaults, TwoProcessesPublishingOnePairAtOnceLeaveOneWholePair) {
    TempDir dir;
    const std::string src = dir.file("prog.000"), twin = dir.file("prog.001");
    testing::write_bytes(src, program(2048));
    testing::write_bytes(twin, program(2048));
    ASSERT_EQ(run(src, kOld).result, 1);
    const Pair a = read_pair(src);
    ASSERT_EQ(run(src, kNew).result, 1);
    const Pair b = read_pair(src);
    for (const std::string &second : {src, twin}) {
        SCOPED_TRACE(second);
        for (int t = 0; t < 20; ++t) {
            auto start = [](const std::string &path, const ConvertOptions &o) {
                const pid_t pid = ::fork();
                if (pid == 0)
                    ::_exit(convert(path.c_str(), o, nullptr, false) ? 0 : 1);
                return pid;
            };
            const pid_t first = start(src, kOld), other = start(second, kNew);
            int status_first = -1, status_other = -1;
            ::waitpid(first, &status_first, 0);
            ::waitpid(other, &status_other, 0);
            EXPECT_EQ(status_first, 0) << "trial " << t;
            EXPECT_EQ(status_other, 0) << "trial " << t;
            const Pair now = read_pair(src);
            EXPECT_TRUE(now == a || now == b) << "trial " << t;
            EXPECT_EQ(names_in(dir.path()),
                      (std::set<std::string>{"prog.000", "prog.001", "prog.con", "prog.dat"}))
                << "trial " << t;
        }
    }
}
#endif

#ifdef _WIN32
// On Windows a file that is open cannot be renamed over. A reader that lets go of an output soon
// only holds the conversion up; one that keeps either output open fails it with the reason
// after one wait, before anything is renamed, and leaves nothing behind. A read-only output is
// refused at once, the same way.
TEST(PublishFaults, AReaderHoldingAnOutputOpenHoldsThePublishUpOrFailsIt) {
    for (const char *ext : {"con", "dat"}) {
        SCOPED_TRACE(ext);
        PreviousPair before;
        const std::string name = output_path(before.src, ext);
        const std::wstring wide = *win32::widen(name);
        auto hold = [&] {
            return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        };

        HANDLE reader = hold();
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        const Outcome failed = run(before.src, kNew);
        CloseHandle(reader);
        before.expect_untouched(failed, "cannot replace " + name + ": Permission denied\n");

        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        const Outcome refused = run(before.src, kNew);
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
        before.expect_untouched(refused, "cannot replace " + name + ": Permission denied\n");

        reader = hold();
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::thread let_go([&] {
            Sleep(200);
            CloseHandle(reader);
        });
        const Outcome waited = run(before.src, kNew);
        let_go.join();
        EXPECT_EQ(waited.result, 1) << reasons_in(waited.log);
        EXPECT_FALSE(read_pair(before.src) == before.old);
        EXPECT_EQ(names_in(before.dir.path()), before.names);
    }
}

// A name that ends in dots or spaces names, on Windows, the file without them: its outputs are
// named from that file's name.
TEST(PublishFaults, ANameWithATrailingDotGetsTheOutputsOfTheNameWindowsOpens) {
    TempDir dir;
    testing::write_bytes(dir.file("prog.000"), program(40));
    const Outcome r = run(dir.file("prog.000."), kOld);
    EXPECT_EQ(r.result, 1) << reasons_in(r.log);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"prog.000", "prog.con", "prog.dat"}));
}
#endif

}  // namespace
}  // namespace tarvo
