// kolvar-convert: converts Tarvo programs from the command line with the dialog's options,
// several files at once.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "driver/file_io.h"
#include "kolvar_version.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: kolvar-convert [options] FILE.000...\n"
    "Converts each Tarvo program into FILE.con and FILE.dat beside it.\n"
    "\n"
    "  --elastic-to-machine     leave the elastic-yarn method to the machine (default)\n"
    "  --no-elastic-to-machine  do not leave it to the machine\n"
    "  --single-system          write the single-system layout\n"
    "  --no-board               the machine knits without a cast-on board\n"
    "  --keep-press-line        keep the cast-on press-line pattern (default: replace it)\n"
    "  -j N, --jobs N           convert up to N files at once (default: the number of cores)\n"
    "  --output-dir DIR         copy each source into DIR (made when missing) and convert the\n"
    "                           copy, so the outputs land in DIR; the original is never touched.\n"
    "                           A second source of the same file name is not converted.\n"
    "  --quiet                  print only the files that were not converted, and the summary\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "Each file's diagnostics are printed together, followed by its result line, as soon as\n"
    "it is done; a summary line ends the output. Two sources whose outputs would have the\n"
    "same name (such as a.000 and a.001) cannot both be converted: the later one is not.\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when one was not converted, 2 for a usage\n"
    "error or a missing file.\n";

struct Options {
    tarvo::ConvertOptions convert;
    unsigned jobs = 0;  // 0: the number of cores
    bool quiet = false;
    std::string output_dir;
    std::vector<std::string> files;
};

// One source to convert: where the conversion works, or why it cannot.
struct Job {
    std::string source;  // as given
    std::string target;  // the path converted: the source itself or its copy in the output dir
    bool copy = false;
    std::string refusal;  // set when the file is not converted at all
};

bool is_regular_file(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int usage_error(const std::string &message) {
    std::fprintf(stderr, "kolvar-convert: %s (see --help)\n", message.c_str());
    return 2;
}

bool parse_jobs(const std::string &s, unsigned *out) {
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < 1 || v > 1024)
        return false;
    *out = static_cast<unsigned>(v);
    return true;
}

// A path in a form that two names of the same place share.
std::string place(const std::string &path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

std::vector<Job> plan(const Options &o) {
    std::vector<Job> jobs;
    std::map<std::string, std::string> by_target, by_output;
    for (const std::string &f : o.files) {
        Job j;
        j.source = f;
        j.target = f;
        if (!o.output_dir.empty()) {
            j.target = (fs::path(o.output_dir) / fs::path(f).filename()).string();
            j.copy = !tarvo::same_file(f, j.target);
            auto [it, fresh] = by_target.emplace(place(j.target), f);
            if (!fresh) {
                j.refusal = "same file name as " + it->second + " in " + o.output_dir;
                jobs.push_back(std::move(j));
                continue;
            }
        }
        std::string output = tarvo::control_path(j.target);
        auto [it, fresh] = by_output.emplace(place(output), f);
        if (!fresh)
            j.refusal = "its outputs would overwrite those of " + it->second;
        jobs.push_back(std::move(j));
    }
    return jobs;
}

// Copies the source into the output folder (when asked) and converts; the log holds every
// line the file's conversion prints, the result line included.
bool run(const Job &j, const tarvo::ConvertOptions &options, std::string *log) {
    if (!j.refusal.empty()) {
        *log = j.source + ": " + j.refusal + "\n";
        return false;
    }
    if (j.copy) {
        std::error_code ec;
        fs::copy_file(j.source, j.target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *log = "cannot copy " + j.source + " to " + j.target + ": " + ec.message() + "\n";
            return false;
        }
    }
    return tarvo::convert(j.target.c_str(), options, log, /*echo=*/false) != 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string *out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            if (a == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a == "--version") {
                std::puts("kolvar-convert " KOLVAR_VERSION);
                return 0;
            } else if (a == "--elastic-to-machine") {
                o.convert.elastic_to_machine = 1;
            } else if (a == "--no-elastic-to-machine") {
                o.convert.elastic_to_machine = 0;
            } else if (a == "--single-system") {
                o.convert.systems = 1;
            } else if (a == "--no-board") {
                o.convert.no_board = 1;
            } else if (a == "--keep-press-line") {
                o.convert.keep_press_line = 1;
            } else if (a == "--quiet") {
                o.quiet = true;
            } else if (a == "-j" || a == "--jobs") {
                if (!value(&v))
                    return usage_error(a + " needs a number");
                if (!parse_jobs(v, &o.jobs))
                    return usage_error("bad value for " + a + ": '" + v + "'");
            } else if (a.rfind("-j", 0) == 0 && a.size() > 2 && a[2] != '-') {
                v = a.substr(2);
                if (!parse_jobs(v, &o.jobs))
                    return usage_error("bad value for -j: '" + v + "'");
            } else if (a == "--output-dir") {
                if (!value(&v) || v.empty())
                    return usage_error("--output-dir needs a folder");
                o.output_dir = v;
            } else {
                return usage_error("unknown option '" + a + "'");
            }
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty())
        return usage_error("no input file");
    for (const auto &f : o.files) {
        if (!is_regular_file(f)) {
            std::fprintf(stderr, "kolvar-convert: no such file: %s\n", f.c_str());
            return 2;
        }
    }
    if (!o.output_dir.empty()) {
        std::error_code ec;
        fs::create_directories(o.output_dir, ec);
        if (ec || !fs::is_directory(o.output_dir)) {
            std::fprintf(stderr, "kolvar-convert: cannot make the folder %s: %s\n",
                         o.output_dir.c_str(), ec ? ec.message().c_str() : "not a folder");
            return 2;
        }
    }
    // As in the dialog, a machine without a cast-on board always keeps the press line.
    if (o.convert.no_board)
        o.convert.keep_press_line = 1;

    std::vector<Job> jobs = plan(o);
    unsigned workers = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (workers > jobs.size())
        workers = static_cast<unsigned>(jobs.size());

    std::atomic<size_t> next{0};
    std::atomic<size_t> converted{0};
    std::mutex out;
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string log;
            bool ok = run(jobs[i], o.convert, &log);
            if (ok)
                ++converted;
            std::lock_guard<std::mutex> lock(out);
            if (o.quiet && ok)
                continue;
            std::fputs(log.c_str(), stdout);
            std::printf("%s: %s\n", jobs[i].source.c_str(), ok ? "converted" : "failed");
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (auto &t : threads)
        t.join();

    size_t total = jobs.size(), done = converted.load();
    std::printf("kolvar-convert: %zu file%s, %zu converted, %zu not converted\n", total,
                total == 1 ? "" : "s", done, total - done);
    std::fflush(stdout);
    return done == total ? 0 : 1;
}
