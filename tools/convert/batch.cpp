/*
 * Converts a list of files in parallel and reports on each of them. The command line becomes a
 * BatchOptions, from which one thread first plans every job, settling duplicates and clashing
 * outputs before any conversion starts. Worker threads then take jobs by a shared index, copy the
 * source if asked, call the conversion and read its log into an Outcome. The plan is not changed
 * once the workers run. The totals and both output streams are shared, and one mutex guards them
 * until the threads are joined.
 */
#include "convert/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "catalogue/catalogue.h"
#include "cli/command_line.h"
#include "convert/batch_files.h"
#include "files/file_io.h"

namespace kolvar::convert {

// The options listed here are matched by the table in parse_command_line, so a change to one needs
// the same change in the other.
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
    "                           A file already in DIR under the source's name is converted when\n"
    "                           it holds the same bytes and refused when it is a different file\n"
    "                           or a link; a second source of the same file name is refused.\n"
    "  --strict                 a file whose conversion gives warnings before its outputs are\n"
    "                           written is not converted: the old ones stay as they were\n"
    "  --verbose                print every line each conversion prints, before its result\n"
    "  -q, --quiet              print only the files that were not converted, and the summary\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "Each file gets a result on standard output as soon as it is done:\n"
    "  FILE: converted\n"
    "  FILE: converted with N warnings      (each warning listed below it)\n"
    "  FILE: failed: REASON\n"
    "Failures and warnings go to standard error as well, one line each: \"FILE: error: REASON\",\n"
    "\"FILE: warning: CONDITION\". A summary line ends the output. A file named more than once,\n"
    "by any of its names, is converted once. Two sources whose outputs would have the same name\n"
    "(such as a.000 and a.001) cannot both be converted: the later one is not.\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when one was not converted, 2 for a usage\n"
    "error.\n";

namespace {

// A name or reason as the tool prints it: control characters escaped as in the library's
// lines, so that every line of the report stays one line.
std::string shown(std::string_view text) {
    std::string out;
    tarvo::escape_controls(out, text);
    return out;
}

namespace fs = std::filesystem;

// Accepts 1 to 1024 and leaves *out alone otherwise. strtol stops at the first character it cannot
// use, so "4x" fails because *end is 'x', and "abc" fails because nothing was read. A number too
// large for long comes back as LONG_MAX and fails the upper limit.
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
    // weakly_canonical also takes a path whose last parts do not exist yet, which is needed
    // because outputs are compared before they are written. If the file system gives an error, the
    // key is only the path tidied as text.
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

// One name on the command line: where its conversion works, or why there is none.
struct Job {
    std::string source;  // as given
    std::string shown;   // the source as the report prints it
    // In this form the path is raw, not escaped; the conversion and the copy need the real name.
    std::string target;  // the path converted: the source itself or its copy in the output dir
    bool copy = false;
    std::string refusal;       // set when the file is not converted at all
    std::string duplicate_of;  // set when an earlier name is the same file: nothing to do
};

// Makes one job per name, in command-line order, so the earlier of two clashing names wins.
// Refused and duplicate names stay in the list because run_batch reports them too. The checks go
// from the identity of the file to its target and then to its output, and a job stops claiming
// names once it has a refusal.
std::vector<Job> plan(const BatchOptions &o) {
    std::string folder_refusal;
    // The folder is made once, but its refusal is handed to each job that gets as far as needing
    // it. A source with a problem of its own keeps that reason instead.
    if (!o.output_dir.empty())
        folder_refusal = make_folder(o.output_dir);
    std::vector<Job> jobs;
    std::map<FileId, std::string> by_file;
    std::map<std::string, std::string> by_target, by_output;
    for (const std::string &f : o.files) {
        Job j;
        j.source = j.target = f;
        j.shown = shown(f);
        FileId id;
        j.refusal = check_source(f, &id);
        if (j.refusal.empty()) {
            // emplace leaves an existing entry as it is, so it->second is the first name given for
            // this file.
            auto [it, fresh] = by_file.emplace(id, f);
            if (!fresh)
                j.duplicate_of = it->second;
        }
        // These names are left out of the target and output maps, so a file that will not be
        // converted cannot block a later one.
        if (!j.refusal.empty() || !j.duplicate_of.empty()) {
            jobs.push_back(std::move(j));
            continue;
        }
        if (!o.output_dir.empty()) {
            j.refusal = folder_refusal;
            j.target = (fs::path(o.output_dir) / fs::path(f).filename()).string();
            j.copy = true;
            if (j.refusal.empty()) {
                // With --output-dir out, x/a.000 and y/a.000 both lead to out/a.000. The second is
                // refused here, before its copy could meet the first one's.
                auto [it, fresh] = by_target.emplace(place(j.target), f);
                if (!fresh)
                    j.refusal = j.target + " is already used for " + it->second;
            }
        }
        if (j.refusal.empty()) {
            std::string output = tarvo::control_path(j.target);
            // The key is the output's place, so a.000 and a.001, which share one control file,
            // clash even though their targets differ. Without this check two workers could write
            // the same output at the same time.
            auto [it, fresh] = by_output.emplace(place(output), f);
            if (!fresh)
                j.refusal = "output file " + output + " is also the output of " + it->second;
        }
        jobs.push_back(std::move(j));
    }
    return jobs;
}

std::string plural(size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Copies the source into the output folder (when asked) and converts; `log` gets every line
// the conversion printed, or the tool's own refusal as an error line.
Outcome run(const Job &j, const BatchOptions &o, const ConvertCall &call, std::string *log) {
    Outcome outcome;
    // The job is shared and const, so later failures go into this local copy. A refusal from the
    // plan skips both the copy and the conversion.
    std::string refusal = j.refusal;
    try {
        if (refusal.empty() && j.copy)
            refusal = place_copy(j.source, j.target);
        if (refusal.empty()) {
            // Each job changes its own copy of the options, since the workers share the batch's.
            tarvo::ConvertOptions options = o.convert;
            // Under --strict a conversion that warns fails before it writes anything.
            options.warnings_fail = o.strict;
            int result = call(j.target, options, log);
            outcome = read_outcome(result, *log);
        }
    } catch (const std::bad_alloc &) {
        // An exception leaving a thread's function would end the whole process, so a failure here
        // becomes the refusal of this one file. The text below is built outside the try, and a
        // bad_alloc from it goes on to the handler in run_batch.
        refusal = "out of memory";
    } catch (const std::exception &e) {
        refusal = std::string("unexpected failure: ") + e.what();
    }
    if (!refusal.empty()) {
        // Refusals can hold raw file names, so they are escaped here, once, before they reach the
        // outcome and the log.
        refusal = shown(refusal);
        // Starting from an empty Outcome makes the file count as not converted. Warnings logged
        // before an exception are not in it, but they stay in the log that --verbose prints.
        outcome = Outcome{};
        outcome.reason = refusal;
        *log += "error: " + refusal + "\n";
    }
    // Under --strict the conversion itself judges its warnings before it publishes; one that
    // reports success with warnings gave them after its outputs were in place (the folder could
    // not be flushed, say): the file is converted, and saying otherwise would be untrue.
    return outcome;
}

}  // namespace

// Applies the arguments in order, so the later of two opposite options wins and the first of
// --help, --version or an error decides the return value. On such an early return the options hold
// whatever was read up to then.
CommandLine parse_command_line(int argc, const char *const *argv, BatchOptions *o,
                               std::string *message) {
    enum Id {
        kHelp,
        kVersion,
        kElastic,
        kNoElastic,
        kSingleSystem,
        kNoBoard,
        kKeepPressLine,
        kQuiet,
        kVerbose,
        kStrict,
        kJobs,
        kOutputDir,
    };
    // --output-dir has no short form, but its letter must be written as 0 to reach the field after
    // it, the text of the "needs" error.
    static constexpr cli::OptionRule kOptions[] = {
        {kHelp, "help"},
        {kVersion, "version"},
        {kElastic, "elastic-to-machine"},
        {kNoElastic, "no-elastic-to-machine"},
        {kSingleSystem, "single-system"},
        {kNoBoard, "no-board"},
        {kKeepPressLine, "keep-press-line"},
        {kQuiet, "quiet", 'q'},
        {kVerbose, "verbose"},
        {kStrict, "strict"},
        {kJobs, "jobs", 'j', "a number"},
        {kOutputDir, "output-dir", 0, "a folder"},
    };
    auto usage = [&](const std::string &text) {
        *message = text;
        return CommandLine::kUsageError;
    };
    for (const cli::Argument &a : cli::read_arguments(argc, argv, kOptions)) {
        if (a.kind == cli::Argument::Kind::kError)
            return usage(a.message);
        if (a.kind == cli::Argument::Kind::kOperand) {
            // One word can give several files, which are added in the order returned. A word that
            // gives none adds nothing, and the check after the loop still catches an empty list.
            for (std::string &file : tarvo::expand_file_word(a.value))
                o->files.push_back(std::move(file));
            continue;
        }
        switch (a.id) {
            case kHelp:
                // Returning at once means that --help works without any file named.
                return CommandLine::kHelp;
            case kVersion:
                return CommandLine::kVersion;
            case kElastic:
                o->convert.elastic_to_machine = 1;
                break;
            case kNoElastic:
                o->convert.elastic_to_machine = 0;
                break;
            case kSingleSystem:
                o->convert.systems = 1;
                break;
            case kNoBoard:
                o->convert.no_board = 1;
                break;
            case kKeepPressLine:
                o->convert.keep_press_line = 1;
                break;
            case kQuiet:
                o->quiet = true;
                break;
            case kVerbose:
                o->verbose = true;
                break;
            case kStrict:
                o->strict = true;
                break;
            case kJobs:
                // The message repeats the option as it was typed: "-j0" gives "bad value for -j:
                // '0'", and "--jobs=0" names --jobs.
                if (!parse_jobs(a.value, &o->jobs))
                    return usage("bad value for " + a.spelling + ": '" + a.value + "'");
                break;
            case kOutputDir:
                // An empty output_dir means that no folder was asked for, so accepting
                // "--output-dir=" would convert the originals in place.
                if (a.value.empty())
                    return usage("--output-dir needs a folder");
                o->output_dir = a.value;
                break;
        }
    }
    // Checks that depend on several arguments wait until all of them are read, so the order of
    // files and options does not matter.
    if (o->files.empty())
        return usage("no input file");
    // As in the dialog, a machine without a cast-on board always keeps the press line.
    if (o->convert.no_board)
        o->convert.keep_press_line = 1;
    return CommandLine::kRun;
}

int convert_with_library(const std::string &path, const tarvo::ConvertOptions &options,
                         std::string *log) {
    // Echo is off because run_batch prints the collected log itself, under its lock and only when
    // asked.
    return tarvo::convert(path.c_str(), options, log, /*echo=*/false);
}

Outcome read_outcome(int result, const std::string &log) {
    Outcome o;
    o.converted = result != 0;
    bool have_error = false;
    std::string last;
    size_t at = 0;
    while (at < log.size()) {
        size_t nl = log.find('\n', at);
        // A last line without a newline is still read: nl becomes the log's size, and at then
        // passes the end and stops the loop.
        if (nl == std::string::npos)
            nl = log.size();
        std::string line = log.substr(at, nl - at);
        at = nl + 1;
        const tarvo::ReadLine read = tarvo::read_line(line);
        if (read.severity == tarvo::Severity::kWarning) {
            o.warnings.emplace_back(read.text);
        } else if (!have_error && read.severity == tarvo::Severity::kError) {
            have_error = true;
            o.reason = read.text;
        }
        // Empty lines are skipped so that a blank one at the end does not become the reason of a
        // failure without an error line.
        if (!line.empty())
            last = line;
    }
    // The result decides, not the log: a conversion that succeeded has no reason even if it
    // printed an error line. Its warnings are kept either way.
    if (o.converted)
        o.reason.clear();
    else if (!have_error)
        o.reason = last.empty() ? "the conversion failed and gave no reason" : last;
    return o;
}

int run_batch(const BatchOptions &o, const ConvertCall &call, FILE *out, FILE *err) {
    std::vector<Job> jobs = plan(o);
    // hardware_concurrency may return 0 when the number is not known, so at least one worker is
    // used.
    unsigned workers = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    // There are never more workers than jobs: 3 files on 8 cores use 3.
    workers = std::min(workers, static_cast<unsigned>(jobs.size()));

    std::atomic<size_t> next{0};
    size_t files = 0, converted = 0, with_warnings = 0;
    std::mutex print;
    auto work = [&] {
        // The atomic increment gives each index to one worker only. A worker that finishes early
        // takes the next job, so results are printed in the order they finish, not the order of
        // the command line.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const Job &j = jobs[i];
            const std::string &source = j.shown;
            std::string to_out, to_err;
            // A duplicate is reported but left out of the totals: "a.000 a.000" ends as 1 file and
            // can still exit with 0.
            bool counted = j.duplicate_of.empty();
            bool ok = false, warned = false;
            if (!counted) {
                to_err =
                    source + ": warning: " +
                    (j.source == j.duplicate_of ? std::string("named twice")
                                                : "the same file as " + shown(j.duplicate_of)) +
                    ", converted once\n";
            } else
                try {
                    // The whole report is built in local strings before the lock is taken, so a
                    // slow conversion does not hold up the printing of others.
                    std::string log;
                    Outcome r = run(j, o, call, &log);
                    ok = r.converted;
                    warned = !r.warnings.empty();
                    // --quiet hides the log of a converted file even with --verbose, but a failed
                    // file's log is still printed.
                    if (o.verbose && !(o.quiet && ok)) {
                        to_out = log;
                        if (!to_out.empty() && to_out.back() != '\n')
                            to_out += '\n';
                    }
                    std::string result;
                    if (!ok)
                        result = source + ": failed: " + r.reason + "\n";
                    else if (warned)
                        result = source + ": converted with " +
                                 plural(r.warnings.size(), "warning") + "\n";
                    else
                        result = source + ": converted\n";
                    for (const std::string &w : r.warnings) {
                        result += "  warning: " + w + "\n";
                        // Added whether or not --quiet is set, so warnings of converted files
                        // still reach standard error.
                        to_err += source + ": warning: " + w + "\n";
                    }
                    if (!ok)
                        to_err += source + ": error: " + r.reason + "\n";
                    if (!(o.quiet && ok))
                        to_out += result;
                } catch (const std::bad_alloc &) {
                    // Too little memory even to say what happened in full: the file still fails
                    // alone, with the shortest report.
                    ok = warned = false;
                    // Half-built text is dropped so that the file gets one complete report, not a
                    // part of one followed by this.
                    to_out.clear();
                    to_err.clear();
                    std::lock_guard<std::mutex> lock(print);
                    // The continue below skips the common counting, so the file is counted here.
                    // Leaving converted alone makes it one of those not converted.
                    ++files;
                    std::fprintf(out, "%s: failed: out of memory\n", source.c_str());
                    std::fprintf(err, "%s: error: out of memory\n", source.c_str());
                    continue;
                }
            // Held over both streams, so the lines of one file stay together and the totals change
            // with them.
            std::lock_guard<std::mutex> lock(print);
            if (counted) {
                ++files;
                converted += ok ? 1 : 0;
                // Only converted files count here, since the summary gives this number as a part
                // of the converted ones.
                with_warnings += ok && warned ? 1 : 0;
            }
            std::fputs(to_out.c_str(), out);
            std::fflush(out);
            std::fputs(to_err.c_str(), err);
            std::fflush(err);
        }
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread is a worker too: 3 workers mean two new
    // threads and the call to work() below.
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    // The totals are read below without the lock, which is correct only once every thread has
    // ended. The threads also use this function's locals by reference.
    for (auto &t : threads)
        t.join();

    std::string warned =
        with_warnings ? " (" + std::to_string(with_warnings) + " with warnings)" : "";
    // Three files, of which one failed and one gave warnings, end as "kolvar-convert: 3 files, 2
    // converted (1 with warnings), 1 not converted", and the status is 1.
    std::fprintf(out, "kolvar-convert: %s, %zu converted%s, %zu not converted\n",
                 plural(files, "file").c_str(), converted, warned.c_str(), files - converted);
    std::fflush(out);
    return converted == files ? 0 : 1;
}

}  // namespace kolvar::convert
