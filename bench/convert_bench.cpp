// Whole conversions of generated programs in every option family, beside a copy baseline that
// does the file work any converter must do, the way the conversion does it: it reads the source
// through the same checked read and publishes two files of the outputs' sizes through the same
// publish step (temporaries beside the outputs, then renamed over them).
//
// Two shapes of program: short loops (one every 16 rows, reaching back at most 16 main rows)
// and long loops (every row ends a loop that reaches back any distance up to the whole program,
// the longest a row can name, some to a start before the first row). Sizes: 1k, 16k and 64k
// rows and, with two systems, the largest source the reader accepts (64 MiB); with one system
// the largest program the single-system layout can number (found by trying).
//
// Every size runs twice, with the flush to the disk before the renames and without it, on both
// sides alike. Each iteration of a conversion benchmark times one conversion and then one copy
// baseline of the same program; `x_copy` is the median over the iterations of the conversion's
// time over the copy's, so that a busy moment of the machine or of its disk slows both sides
// of the same ratio. After the run a table sums up every family and shape.
//
//   ./build-bench/bench/kolvar_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/families.h"
#include "chain/driver.h"
#include "files/file_io.h"
#include "files/publish.h"
#include "source/block_scanner.h"
#include "support/generated_program.h"

namespace {

using tarvo::testing::GeneratedProgramShape;
using tarvo::testing::TempDir;

using tarvo::bench::Family;
using tarvo::bench::kFamilies;

TempDir &scratch() {
    static TempDir dir;
    return dir;
}

// Sizes given as rows; these two stand for the largest programs (rows:-1 and rows:-2 in the
// benchmarks' names; their counter `rows` says how many rows they have).
constexpr int kLargestSource = -1;    // two systems: the largest source the reader accepts
constexpr int kLargestNumbered = -2;  // one system: the largest program the layout can number

tarvo::testing::GeneratedProgramShape shape_of(int rows, bool long_loops) {
    if (long_loops)
        return tarvo::testing::long_loop_shape(rows);
    GeneratedProgramShape shape;
    shape.total_rows = rows;
    return shape;
}

size_t size_of(const std::string &path);
bool convert_once(const std::string &src, const Family &family, bool flush,
                  std::string *log = nullptr);

struct Source {
    std::string path;
    int rows = 0;
};

Source largest_source(bool long_loops, const std::string &path) {
    return {path, tarvo::bench::write_largest_source(shape_of(0, long_loops), path)};
}

// The largest program of the shape, in steps of 256 rows, that every single-system family
// converts.
Source largest_numbered(bool long_loops, const std::string &path) {
    auto all_convert = [&](int rows) {
        tarvo::testing::generated_program(shape_of(rows, long_loops)).write(path);
        for (const Family &f : kFamilies)
            if (f.options.systems == 1 && !convert_once(path, f, false))
                return false;
        return true;
    };
    int good = 256, bad = 1 << 20;
    while (bad - good > 256) {
        const int mid = (good + bad) / 2 / 256 * 256;
        (all_convert(mid) ? good : bad) = mid;
    }
    all_convert(good);
    return {path, good};
}

// The source of a program of the size and shape, written once.
const Source &source_for(int rows, bool long_loops) {
    static std::map<std::pair<int, bool>, Source> sources;
    auto it = sources.find({rows, long_loops});
    if (it != sources.end())
        return it->second;
    const std::string path =
        scratch().file((long_loops ? "long" : "short") + std::to_string(rows < 0 ? -rows : rows) +
                       (rows < 0 ? "max" : "") + ".000");
    Source s;
    if (rows == kLargestSource)
        s = largest_source(long_loops, path);
    else if (rows == kLargestNumbered)
        s = largest_numbered(long_loops, path);
    else {
        tarvo::testing::generated_program(shape_of(rows, long_loops)).write(path);
        s = {path, rows};
    }
    return sources.emplace(std::make_pair(rows, long_loops), s).first->second;
}

size_t size_of(const std::string &path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(n);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One whole conversion, with or without the flush of the outputs to the disk.
bool convert_once(const std::string &src, const Family &family, bool flush, std::string *log) {
    tarvo::Conversion c;
    c.echo = false;
    c.options.flush_to_disk = flush;
    const bool ok = tarvo::convert(c, src.c_str(), family.options) != 0;
    if (log)
        *log = std::move(c.log);
    return ok;
}

// What any converter must do at least, done the way the conversion does it: reads the source
// through the checked read and publishes two images of the outputs' sizes as the outputs.
bool copy_baseline(const std::string &src, size_t con_size, size_t dat_size, bool flush) {
    tarvo::SourceRead source = tarvo::read_source(src, tarvo::kMaxSourceSize);
    if (source.status != tarvo::SourceReadStatus::kOk)
        return false;
    tarvo::Bytes con(con_size, 0x5A), dat(dat_size, 0xA5);
    if (!source.data.empty() && !con.empty())
        con[0] = source.data[0];
    tarvo::DiagLine reason;
    std::vector<tarvo::DiagLine> warnings;
    return tarvo::publish_pair(src, con, dat, flush, reason, warnings);
}

// Median conversion seconds and median ratio to the copy baseline of the last run of each
// family, shape, size and flush.
struct Measured {
    double convert_s = 0, x_copy = 0;
    int rows = 0;
};
using MeasuredKey = std::tuple<std::string, bool, int, bool>;
std::map<MeasuredKey, Measured> &measured() {
    static std::map<MeasuredKey, Measured> m;
    return m;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Arguments: rows (or kLargestSource, kLargestNumbered), flush (1 or 0), long loops (1 or 0).
void BM_Convert(benchmark::State &state, Family family) {
    const int size = static_cast<int>(state.range(0));
    const bool flush = state.range(1) != 0;
    const bool long_loops = state.range(2) != 0;
    const Source &source = source_for(size, long_loops);
    const std::string &src = source.path;
    std::string log;
    if (!convert_once(src, family, flush, &log)) {
        state.SkipWithError(("conversion failed: " + log).c_str());
        return;
    }
    const size_t con_size = size_of(tarvo::control_path(src));
    const size_t dat_size = size_of(tarvo::pattern_path(src));
    std::vector<double> convert_s, ratios;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = convert_once(src, family, flush);
        double t = seconds_since(t0);
        benchmark::DoNotOptimize(ok);
        state.SetIterationTime(t);
        convert_s.push_back(t);
        state.PauseTiming();
        auto t1 = std::chrono::steady_clock::now();
        ok = copy_baseline(src, con_size, dat_size, flush);
        const double copy_t = seconds_since(t1);
        if (copy_t > 0)
            ratios.push_back(t / copy_t);
        benchmark::DoNotOptimize(ok);
        state.ResumeTiming();
    }
    state.counters["rows"] = source.rows;
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(source.rows), benchmark::Counter::kIsIterationInvariantRate);
    // Medians: a single slow write-back of the page cache would otherwise move the figures.
    const Measured m{median(convert_s), median(ratios), source.rows};
    state.counters["x_copy"] = m.x_copy;
    if (!convert_s.empty())
        measured()[{family.name, long_loops, size, flush}] = m;
}

constexpr int k1k = 1024, k16k = 16384, k64k = 65536;

void print_summary() {
    auto find = [](const Family &f, bool long_loops, int size, bool flush) -> const Measured * {
        auto it = measured().find({f.name, long_loops, size, flush});
        return it == measured().end() ? nullptr : &it->second;
    };
    auto ms = [](const Measured *m) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", m ? 1e3 * m->convert_s : 0.0);
        return m ? std::string(b) : std::string("-");
    };
    auto x = [](const Measured *m) {
        char b[16];
        std::snprintf(b, sizeof b, "%.2f", m ? m->x_copy : 0.0);
        return m ? std::string(b) : std::string("-");
    };
    auto ratio = [](const Measured *a, const Measured *b) {
        char r[16];
        std::snprintf(r, sizeof r, "%.2f", a && b ? b->convert_s / a->convert_s : 0.0);
        return a && b ? std::string(r) : std::string("-");
    };
    std::printf(
        "\n| family | loops | ms 1k | ms 16k | ms 64k | 64k/16k | x_copy 16k | x_copy 64k | "
        "x_copy 16k flushed | x_copy 64k flushed | largest: rows | ms | x_copy | x_copy "
        "flushed |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Family &f : kFamilies) {
        const int largest = f.options.systems == 2 ? kLargestSource : kLargestNumbered;
        for (bool long_loops : {false, true}) {
            const Measured *m1 = find(f, long_loops, k1k, false),
                           *m16 = find(f, long_loops, k16k, false),
                           *m64 = find(f, long_loops, k64k, false),
                           *f16 = find(f, long_loops, k16k, true),
                           *f64 = find(f, long_loops, k64k, true),
                           *big = find(f, long_loops, largest, false),
                           *fbig = find(f, long_loops, largest, true);
            if (!m1 && !m16 && !m64 && !big)
                continue;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                        f.name, long_loops ? "long" : "short", ms(m1).c_str(), ms(m16).c_str(),
                        ms(m64).c_str(), ratio(m16, m64).c_str(), x(m16).c_str(), x(m64).c_str(),
                        x(f16).c_str(), x(f64).c_str(),
                        big ? std::to_string(big->rows).c_str() : "-", ms(big).c_str(),
                        x(big).c_str(), x(fbig).c_str());
        }
    }
}

// Arguments: rows (or kLargestSource, kLargestNumbered), flush (1 or 0), long loops (1 or 0).
void BM_CopyBaseline(benchmark::State &state) {
    const int size = static_cast<int>(state.range(0));
    const bool flush = state.range(1) != 0;
    const Source &source = source_for(size, state.range(2) != 0);
    const std::string &src = source.path;
    convert_once(src, kFamilies[0], false);
    const size_t con_size = size_of(tarvo::control_path(src));
    const size_t dat_size = size_of(tarvo::pattern_path(src));
    for (auto _ : state)
        benchmark::DoNotOptimize(copy_baseline(src, con_size, dat_size, flush));
    state.counters["rows"] = source.rows;
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(source.rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The largest programs run a fixed number of iterations, so that their medians are of several
// runs too; the others as many as Google Benchmark chooses.
constexpr int kLargestIterations = 5;

int register_all() {
    const std::vector<int64_t> two_system{k1k, k16k, k64k};
    const std::vector<int64_t> one_system{k1k, k16k};
    for (const auto &f : kFamilies) {
        const std::string name = std::string("convert/") + f.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Convert, f)
            ->ArgsProduct({f.options.systems == 2 ? two_system : one_system, {0, 1}, {0, 1}})
            ->ArgNames({"rows", "flush", "long"})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name.c_str(), BM_Convert, f)
            ->ArgsProduct(
                {{f.options.systems == 2 ? kLargestSource : kLargestNumbered}, {0, 1}, {0, 1}})
            ->ArgNames({"rows", "flush", "long"})
            ->Iterations(kLargestIterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("copy_baseline", BM_CopyBaseline)
        ->ArgsProduct({two_system, {0, 1}, {0, 1}})
        ->ArgNames({"rows", "flush", "long"})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("copy_baseline", BM_CopyBaseline)
        ->ArgsProduct({{kLargestSource}, {0, 1}, {0, 1}})
        ->ArgNames({"rows", "flush", "long"})
        ->Iterations(kLargestIterations)
        ->Unit(benchmark::kMillisecond);
    return 0;
}
const int registered = register_all();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
