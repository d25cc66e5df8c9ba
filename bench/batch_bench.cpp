// A folder of programs converted as kolvar-convert converts it, beside the file work any
// converter must do for the same files:
//
//   kolvar_batch_bench [PROGRAMS [OTHER_FILES [RUNS [JOBS]]]]     (300 9000 5 8)
//
// PROGRAMS copies of examples/jacquard.000 in a folder of their own are converted with -j 1 and
// -j JOBS, and the same safe file work is done by JOBS threads: read the source, write two new
// files of the outputs' sizes, flush each to the disk, rename them over the outputs and flush
// the folder. Then the same batch at -j JOBS in a folder that also holds OTHER_FILES other files.
// Every run converts over the outputs of the run before (one untimed run first makes them); the
// figures are the medians over RUNS runs, in milliseconds a program.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch.h"
#include "files/file_io.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Folder {
    fs::path path;
    std::vector<std::string> programs;
};

Folder make_folder(const fs::path &path, const tarvo::Bytes &program, int programs,
                   int other_files) {
    fs::remove_all(path);
    fs::create_directories(path);
    Folder f{path, {}};
    for (int i = 0; i < programs; ++i) {
        const std::string name = (path / ("program-" + std::to_string(i) + ".000")).string();
        tarvo::create_file(name, program);
        f.programs.push_back(name);
    }
    const tarvo::Bytes other(64, 'x');
    for (int i = 0; i < other_files; ++i)
        tarvo::create_file((path / ("other-" + std::to_string(i) + ".txt")).string(), other);
    return f;
}

double convert_batch(const Folder &f, unsigned jobs) {
    kolvar::convert::BatchOptions o;
    o.jobs = jobs;
    o.quiet = true;
    o.files = f.programs;
    std::FILE *sink = std::tmpfile();
    const auto t0 = Clock::now();
    const int status =
        kolvar::convert::run_batch(o, kolvar::convert::convert_with_library, sink, sink);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::fclose(sink);
    if (status != 0) {
        std::fprintf(stderr, "kolvar_batch_bench: the batch did not convert every program\n");
        std::exit(1);
    }
    return ms / static_cast<double>(f.programs.size());
}

// What a safe publish of one program's outputs takes at the least, without the conversion.
bool safe_copy(const std::string &source, size_t con_size, size_t dat_size) {
    const tarvo::SourceRead read = tarvo::read_source(source, uint64_t{64} << 20);
    if (read.status != tarvo::SourceReadStatus::kOk)
        return false;
    std::string why;
    for (const auto &[output, size] : {std::pair{tarvo::control_path(source), con_size},
                                       std::pair{tarvo::pattern_path(source), dat_size}}) {
        const std::string temporary = output + ".copy";
        const tarvo::Bytes bytes(size, read.data.empty() ? 0 : read.data[0]);
        tarvo::NewFile file;
        bool taken = false;
        if (!file.create(temporary, taken, why) || !file.write(bytes, why) || !file.flush(why) ||
            !file.close(why) || !tarvo::rename_over(temporary, output, why))
            return false;
    }
    return tarvo::sync_folder_of(source, why);
}

double copy_batch(const Folder &f, unsigned jobs, size_t con_size, size_t dat_size) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = next++; i < f.programs.size(); i = next++)
            if (!safe_copy(f.programs[i], con_size, dat_size))
                failed = true;
    };
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (failed) {
        std::fprintf(stderr, "kolvar_batch_bench: the safe file work failed\n");
        std::exit(1);
    }
    return ms / static_cast<double>(f.programs.size());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int number(int argc, char **argv, int at, int otherwise) {
    return argc > at ? std::max(1, std::atoi(argv[at])) : otherwise;
}

}  // namespace

int main(int argc, char **argv) {
    const int programs = number(argc, argv, 1, 300);
    const int other_files = argc > 2 ? std::max(0, std::atoi(argv[2])) : 9000;
    const int runs = number(argc, argv, 3, 5);
    const unsigned jobs = static_cast<unsigned>(number(argc, argv, 4, 8));
    const auto program = tarvo::read_file(KOLVAR_EXAMPLES_DIR "/jacquard.000");
    if (!program) {
        std::fprintf(stderr, "kolvar_batch_bench: cannot read examples/jacquard.000\n");
        return 1;
    }
    const fs::path top =
        fs::temp_directory_path() / ("kolvar-batch-bench-" + std::to_string(tarvo::process_id()));
    const Folder own = make_folder(top / "own", *program, programs, 0);
    const Folder crowded = make_folder(top / "crowded", *program, programs, other_files);
    // The outputs exist before the first timed run, as in a folder converted before.
    convert_batch(own, jobs);
    convert_batch(crowded, jobs);
    const size_t con_size = fs::file_size(tarvo::control_path(own.programs[0]));
    const size_t dat_size = fs::file_size(tarvo::pattern_path(own.programs[0]));

    std::vector<double> one, many, copy, crowd;
    for (int r = 0; r < runs; ++r) {
        one.push_back(convert_batch(own, 1));
        many.push_back(convert_batch(own, jobs));
        copy.push_back(copy_batch(own, jobs, con_size, dat_size));
        crowd.push_back(convert_batch(crowded, jobs));
    }
    fs::remove_all(top);

    const double m1 = median(one), mj = median(many), mc = median(copy), mx = median(crowd);
    std::printf("%d copies of examples/jacquard.000, medians of %d runs, ms a program\n", programs,
                runs);
    std::printf("| run | ms a program | |\n|---|---|---|\n");
    std::printf("| -j 1, own folder | %.3f | |\n", m1);
    std::printf("| -j %u, own folder | %.3f | %.1fx faster than -j 1, %.2fx the safe file work |\n",
                jobs, mj, m1 / mj, mj / mc);
    std::printf("| the safe file work by %u threads | %.3f | |\n", jobs, mc);
    std::printf("| -j %u, among %d other files | %.3f | %.2fx the own folder |\n", jobs,
                other_files, mx, mx / mj);
    std::printf("runs (-j 1 / -j %u / safe file work / crowded):\n", jobs);
    for (int r = 0; r < runs; ++r)
        std::printf("  %.3f %.3f %.3f %.3f\n", one[r], many[r], copy[r], crowd[r]);
    return 0;
}
