// Whole conversions of generated programs of 1k to 16k rows in every option family, beside a
// copy baseline: reading the source and writing files of the outputs' sizes through the same
// file layer. Each conversion benchmark also times the copy baseline of the same program in the
// same run and reports the ratio of the median times as `x_copy`. After the run a table sums
// up every family from the median times: time and rows per second at the smallest and the
// largest size, their time ratio, and x_copy at the largest size.
//
//   ./build/bench/kolvar_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/families.h"
#include "driver/driver.h"
#include "driver/file_io.h"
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

// Reads the source and writes two files of the given sizes: what any converter must do at least.
void copy_baseline(const std::string &src, size_t con_size, size_t dat_size) {
    auto data = tarvo::read_file(src);
    tarvo::Bytes con(con_size, 0x5A), dat(dat_size, 0xA5);
    if (data && !data->empty())
        con[0] = (*data)[0];
    tarvo::create_file(tarvo::control_path(src), con);
    tarvo::create_file(tarvo::pattern_path(src), dat);
}

constexpr int kSmallest = 1024, kLargest = 16384;

// Median conversion and copy-baseline seconds of the last run of each family and size.
struct Measured {
    double convert_s = 0, copy_s = 0;
};
std::map<std::pair<std::string, int>, Measured> &measured() {
    static std::map<std::pair<std::string, int>, Measured> m;
    return m;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_Convert(benchmark::State &state, Family family) {
    const int rows = static_cast<int>(state.range(0));
    const std::string &src = source_for(rows);
    std::string log;
    if (!tarvo::convert(src.c_str(), family.options, &log, false)) {
        state.SkipWithError(("conversion failed: " + log).c_str());
        return;
    }
    size_t con_size = size_of(tarvo::control_path(src));
    size_t dat_size = size_of(tarvo::pattern_path(src));
    std::vector<double> convert_s, copy_s;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int ok = tarvo::convert(src.c_str(), family.options, nullptr, false);
        double t = seconds_since(t0);
        benchmark::DoNotOptimize(ok);
        state.SetIterationTime(t);
        convert_s.push_back(t);
        state.PauseTiming();
        auto t1 = std::chrono::steady_clock::now();
        copy_baseline(src, con_size, dat_size);
        copy_s.push_back(seconds_since(t1));
        state.ResumeTiming();
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    // Medians: a single slow write-back of the page cache would otherwise move the ratio.
    const Measured m{median(convert_s), median(copy_s)};
    state.counters["x_copy"] = m.copy_s > 0 ? m.convert_s / m.copy_s : 0;
    if (!convert_s.empty())
        measured()[{family.name, rows}] = m;
}

void print_summary() {
    std::printf("\n| family | ms %dk | rows/s %dk | ms %dk | rows/s %dk | %dk/%dk | x_copy %dk |\n",
                kSmallest / 1024, kSmallest / 1024, kLargest / 1024, kLargest / 1024,
                kLargest / 1024, kSmallest / 1024, kLargest / 1024);
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Family &f : kFamilies) {
        auto small = measured().find({f.name, kSmallest});
        auto large = measured().find({f.name, kLargest});
        if (small == measured().end() || large == measured().end())
            continue;
        const Measured &a = small->second, &b = large->second;
        std::printf("| %s | %.2f | %.0fk | %.2f | %.0fk | %.1f | %.2f |\n", f.name,
                    1e3 * a.convert_s, kSmallest / a.convert_s / 1e3, 1e3 * b.convert_s,
                    kLargest / b.convert_s / 1e3, b.convert_s / a.convert_s,
                    b.copy_s > 0 ? b.convert_s / b.copy_s : 0.0);
    }
}

void BM_CopyBaseline(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string &src = source_for(rows);
    tarvo::convert(src.c_str(), tarvo::ConvertOptions{0, 2, 0, 0}, nullptr, false);
    size_t con_size = size_of(tarvo::control_path(src));
    size_t dat_size = size_of(tarvo::pattern_path(src));
    for (auto _ : state)
        copy_baseline(src, con_size, dat_size);
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

int register_all() {
    for (const auto &f : kFamilies)
        benchmark::RegisterBenchmark((std::string("convert/") + f.name).c_str(), BM_Convert, f)
            ->RangeMultiplier(2)
            ->Range(kSmallest, kLargest)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("copy_baseline", BM_CopyBaseline)
        ->RangeMultiplier(2)
        ->Range(kSmallest, kLargest)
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
