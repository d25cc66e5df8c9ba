// One conversion of a generated program in a process of its own, for profiling and for the
// peak memory of a conversion:
//
//   kolvar_conversion_run write ROWS FILE.000 [SEED [LOOP_EVERY [ROW_LENGTH]]]
//                                                 writes the generated program of ROWS rows
//   kolvar_conversion_run write-long ROWS FILE.000
//                                                 the same with the benchmark's long loops;
//                                                 ROWS "largest": the largest accepted source
//   kolvar_conversion_run write-largest FILE.000  the largest accepted short-loop source
//   kolvar_conversion_run convert FILE.000 FAMILY [REPEAT [no-flush]]
//                                                 converts it REPEAT times; no-flush leaves out
//                                                 the flush of the outputs to the disk
//   kolvar_conversion_run peak ROWS [long]        every family, each in a fresh process, on
//                                                 the short- or long-loop program; ROWS
//                                                 "largest": the largest accepted source, with
//                                                 the two-system families only
//
// `convert` prints the heap peak of the conversion (the most bytes held at once through
// operator new), the growth of the resident set's high-water mark over the conversion, the
// sizes of the source and the outputs, the limit of 3 x (source + both outputs) + 1 MiB and
// the heap peak's ratio to it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/families.h"
#include "chain/driver.h"
#include "files/file_io.h"
#include "support/generated_program.h"
#include "support/source_builder.h"

namespace {

std::atomic<size_t> g_live{0}, g_peak{0};

void note_alloc(size_t n) {
    size_t live = g_live.fetch_add(n) + n;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

}  // namespace

// Every allocation carries its size in front, so that the live bytes can be counted.
void *operator new(size_t n) {
    void *p = std::malloc(n + sizeof(std::max_align_t));
    if (!p)
        throw std::bad_alloc();
    *static_cast<size_t *>(p) = n;
    note_alloc(n);
    return static_cast<char *>(p) + sizeof(std::max_align_t);
}
void operator delete(void *p) noexcept {
    if (!p)
        return;
    char *base = static_cast<char *>(p) - sizeof(std::max_align_t);
    g_live.fetch_sub(*reinterpret_cast<size_t *>(base));
    std::free(base);
}
void operator delete(void *p, size_t) noexcept {
    operator delete(p);
}

namespace {

long max_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

size_t size_of(const std::string &path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(n);
}

int write_long_program(const std::string &rows, const char *path) {
    if (rows == "largest") {
        tarvo::bench::write_largest_source(tarvo::testing::long_loop_shape(0), path);
        return 0;
    }
    tarvo::testing::generated_program(tarvo::testing::long_loop_shape(std::atoi(rows.c_str())))
        .write(path);
    return 0;
}

int write_largest_short(const char *path) {
    tarvo::bench::write_largest_source(tarvo::testing::GeneratedProgramShape{}, path);
    return 0;
}

int write_program(int rows, const char *path, int argc, char **argv) {
    tarvo::testing::GeneratedProgramShape shape;
    shape.total_rows = rows;
    if (argc > 0)
        shape.seed = static_cast<uint32_t>(std::atoi(argv[0]));
    if (argc > 1)
        shape.loop_every = std::atoi(argv[1]);
    if (argc > 2)
        shape.row_length = std::atoi(argv[2]);
    tarvo::testing::generated_program(shape).write(path);
    return 0;
}

// Below this much the tables of a conversion (modules, carriers, loop lists) are not bound to
// the size of the source: the constant of the memory limit.
constexpr size_t kMemoryConstant = 1u << 20;

int convert(const char *path, const char *family_name, int repeat, bool flush) {
    const tarvo::bench::Family *f = tarvo::bench::family_named(family_name);
    if (!f) {
        std::fprintf(stderr, "unknown family %s\n", family_name);
        return 2;
    }
    const long rss_before = max_rss_kib();
    g_peak.store(g_live.load());
    const size_t live_before = g_live.load();
    int ok = 1;
    for (int i = 0; i < repeat && ok; ++i) {
        tarvo::Conversion c;
        c.echo = false;
        c.options.flush_to_disk = flush;
        ok = tarvo::convert(c, path, f->options);
    }
    if (!ok) {
        std::fprintf(stderr, "conversion of %s failed\n", path);
        return 1;
    }
    const size_t heap_peak = g_peak.load() - live_before;
    const long rss_growth = max_rss_kib() - rss_before;
    const size_t src = size_of(path), con = size_of(tarvo::control_path(path)),
                 dat = size_of(tarvo::pattern_path(path));
    const size_t limit = 3 * (src + con + dat) + kMemoryConstant;
    std::printf(
        "%-22s source %8zu  con %8zu  dat %8zu  heap peak %9zu  rss growth %6ld KiB  "
        "rss %6ld KiB  limit %9zu  heap/limit %.2f\n",
        f->name, src, con, dat, heap_peak, rss_growth, rss_before + rss_growth, limit,
        static_cast<double>(heap_peak) / static_cast<double>(limit));
    return 0;
}

// Runs this program again with the given arguments and waits for it.
int run_self(const std::string &self, std::initializer_list<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>(self.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int peak(const std::string &self, const std::string &rows, bool long_loops) {
    tarvo::testing::TempDir dir;
    const std::string src = dir.file("gen" + rows + (long_loops ? "long" : "") + ".000");
    const bool largest = rows == "largest";
    int failed = long_loops ? run_self(self, {"write-long", rows, src})
                 : largest  ? run_self(self, {"write-largest", src})
                            : run_self(self, {"write", rows, src});
    for (const auto &f : tarvo::bench::kFamilies)
        if (!largest || f.options.systems == 2)
            failed |= run_self(self, {"convert", src, f.name, "1"});
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc >= 4 && argc <= 7)
        return write_program(std::atoi(argv[2]), argv[3], argc - 4, argv + 4);
    if (mode == "convert" && argc >= 4 && argc <= 6 &&
        (argc < 6 || std::string(argv[5]) == "no-flush"))
        return convert(argv[2], argv[3], argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1, argc < 6);
    if (mode == "write-long" && argc == 4)
        return write_long_program(argv[2], argv[3]);
    if (mode == "write-largest" && argc == 3)
        return write_largest_short(argv[2]);
    if (mode == "peak" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "long")))
        return peak(argv[0], argv[2], argc == 4);
    std::fprintf(stderr,
                 "usage: %s write ROWS FILE.000 [SEED [LOOP_EVERY [ROW_LENGTH]]]\n"
                 "       %s write-long ROWS|largest FILE.000\n"
                 "       %s write-largest FILE.000\n"
                 "       %s convert FILE.000 FAMILY [REPEAT [no-flush]]\n"
                 "       %s peak ROWS|largest [long]\n",
                 argv[0], argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
