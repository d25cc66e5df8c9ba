// Whole conversions of generated programs of 1k to 16k rows in every option family, beside a
// copy baseline that does the file work any converter must do, the way the conversion does it:
// it reads the source through the same checked read and publishes two files of the outputs'
// sizes through the same publish step (temporaries beside the outputs, then renamed over them).
// Every size runs twice, with the flush to the disk before the renames and without it, on both
// sides alike. Each iteration of a conversion benchmark times one conversion and then one copy
// baseline of the same program; `x_copy` is the median over the iterations of the conversion's
// time over the copy's, so that a busy moment of the machine or of its disk slows both sides
// of the same ratio. After the run a table sums up every family: without the flush, the median
// time and rows per second at the smallest and the largest size, their time ratio and x_copy at
// the largest size; with it, the median time and x_copy at the largest size.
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

// The source of a program of `rows` rows, written once per size.
const std::string &source_for(int rows) {
    static std::map<int, std::string> paths;
    auto it = paths.find(rows);
    if (it != paths.end())
        return it->second;
    GeneratedProgramShape shape;
    shape.total_rows = rows;
    std::string path = scratch().file("gen" + std::to_string(rows) + ".000");
    tarvo::testing::generated_program(shape).write(path);
    return paths.emplace(rows, path).first->second;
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
bool convert_once(const std::string &src, const Family &family, bool flush,
                  std::string *log = nullptr) {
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

constexpr int kSmallest = 1024, kLargest = 16384;

// Median conversion seconds and median ratio to the copy baseline of the last run of each
// family, size and flush.
struct Measured {
    double convert_s = 0, x_copy = 0;
};
using MeasuredKey = std::tuple<std::string, int, bool>;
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

// Arguments: rows, flush (1 or 0).
void BM_Convert(benchmark::State &state, Family family) {
    const int rows = static_cast<int>(state.range(0));
    const bool flush = state.range(1) != 0;
    const std::string &src = source_for(rows);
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
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    // Medians: a single slow write-back of the page cache would otherwise move the figures.
    const Measured m{median(convert_s), median(ratios)};
    state.counters["x_copy"] = m.x_copy;
    if (!convert_s.empty())
        measured()[{family.name, rows, flush}] = m;
}

void print_summary() {
    const int s = kSmallest / 1024, l = kLargest / 1024;
    std::printf("\nWithout the flush to the disk, and with it at %dk rows:\n", l);
    std::printf(
        "| family | ms %dk | rows/s %dk | ms %dk | rows/s %dk | %dk/%dk | x_copy %dk "
        "| ms %dk flushed | x_copy %dk flushed |\n",
        s, s, l, l, l, s, l, l, l);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Family &f : kFamilies) {
        auto small = measured().find({f.name, kSmallest, false});
        auto large = measured().find({f.name, kLargest, false});
        auto flushed = measured().find({f.name, kLargest, true});
        if (small == measured().end() || large == measured().end())
            continue;
        const Measured &a = small->second, &b = large->second;
        std::printf("| %s | %.2f | %.0fk | %.2f | %.0fk | %.1f | %.2f |", f.name, 1e3 * a.convert_s,
                    kSmallest / a.convert_s / 1e3, 1e3 * b.convert_s, kLargest / b.convert_s / 1e3,
                    b.convert_s / a.convert_s, b.x_copy);
        if (flushed != measured().end())
            std::printf(" %.2f | %.2f |\n", 1e3 * flushed->second.convert_s,
                        flushed->second.x_copy);
        else
            std::printf(" - | - |\n");
    }
}

// Arguments: rows, flush (1 or 0).
void BM_CopyBaseline(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const bool flush = state.range(1) != 0;
    const std::string &src = source_for(rows);
    convert_once(src, kFamilies[0], false);
    const size_t con_size = size_of(tarvo::control_path(src));
    const size_t dat_size = size_of(tarvo::pattern_path(src));
    for (auto _ : state)
        benchmark::DoNotOptimize(copy_baseline(src, con_size, dat_size, flush));
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

int register_all() {
    const std::vector<int64_t> rows = benchmark::CreateRange(kSmallest, kLargest, 2);
    for (const auto &f : kFamilies)
        benchmark::RegisterBenchmark((std::string("convert/") + f.name).c_str(), BM_Convert, f)
            ->ArgsProduct({rows, {0, 1}})
            ->ArgNames({"rows", "flush"})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("copy_baseline", BM_CopyBaseline)
        ->ArgsProduct({rows, {0, 1}})
        ->ArgNames({"rows", "flush"})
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
