// kolvar-convert's batch with a conversion of the test's own: exact lines in, exact report out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "core/diagnostics.h"
#include "support/source_builder.h"

namespace {

namespace fs = std::filesystem;
using kolvar::convert::BatchOptions;
using kolvar::convert::Outcome;
using kolvar::convert::read_outcome;

// Runs read_outcome on a result code and a log, with no files or batch involved. A nonzero result
// gives an empty reason; a zero one takes its reason from the log, or a fixed sentence when the
// log is empty. Warnings are collected either way, as the "SRC is empty" case shows with its "w".
TEST(ConvertOutcome, ReasonComesFromTheFirstErrorLineElseTheLastLine) {
    struct Case {
        int result;
        const char *log;
        bool converted;
        // Expected without the "error: " prefix when it comes from an error line, but whole when
        // it is just the last line: "  warning: no" keeps its two leading spaces.
        const char *reason;
        // In log order and without the "warning: " prefix.
        std::vector<std::string> warnings;
    } cases[] = {
        {1, "a.000\nmodule = 1\n", true, "", {}},
        {1,
         "a.000\nwarning: module row runs off the end of the source\nn = 2\nwarning: x\n",
         true,
         "",
         {"module row runs off the end of the source", "x"}},
        // The reason stands before the failure lines it explains; a second error line is
        // not the reason.
        {0,
         "a.000\nerror: cannot open a.000: Permission denied\nerror: later\nopen file a.000 "
         "failed\n",
         false,
         "cannot open a.000: Permission denied",
         {}},
        {0,
         "a.000\nwarning: w\nerror: SRC is empty\nconvert to cnt failed\n",
         false,
         "SRC is empty",
         {"w"}},
        // A conversion that prints no error line: its last line says most.
        {0, "a.000\nvisit cnt failed\nconvert to cnt failed\n", false, "convert to cnt failed", {}},
        {0, "a.000\nconvert to pat failed", false, "convert to pat failed", {}},
        {0, "", false, "the conversion failed and gave no reason", {}},
        // Only a line that starts with the word counts.
        {0, "my error: file\n  warning: no\n", false, "  warning: no", {}},
    };
    // The log is printed with each mismatch because the cases carry no name of their own.
    for (const auto &k : cases) {
        Outcome o = read_outcome(k.result, k.log);
        EXPECT_EQ(o.converted, k.converted) << k.log;
        EXPECT_EQ(o.reason, k.reason) << k.log;
        EXPECT_EQ(o.warnings, k.warnings) << k.log;
    }
}

// What the fake conversion does for one path; under --strict (warnings fail the conversion)
// what `strict_log` says instead, when it is given.
struct Fake {
    // Nonzero means converted, the same convention read_outcome reads.
    int result = 1;
    std::string log;
    // The call throws before it touches the log, so result and log play no part.
    bool out_of_memory = false;
    int strict_result = 0;
    // Left empty, a strict run gets the ordinary log and result, so strict_result counts only when
    // this is set.
    std::string strict_log = {};
};

struct Report {
    int status;
    std::string out, err;
};

// Takes over the stream: it is closed here and must not be used afterwards. The rewind is needed
// because the batch leaves the position at the end of what it wrote.
std::string contents(FILE *f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    // fread does not terminate the buffer, so just the n bytes read are appended; a count of 0
    // ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// Each test works in a scratch folder of its own, so the report names files as given.
class ConvertBatch : public ::testing::Test {
  protected:
    // The old folder is saved before the change, since TearDown needs it to get back.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the scratch folder
    // by the time dir_ removes it.
    void TearDown() override { fs::current_path(previous_); }

    // Runs the batch over `files` (made as small files) with the fake conversions; the
    // conversions seen are recorded in `called`.
    Report batch(BatchOptions o, const std::map<std::string, Fake> &fakes) {
        // A name with no fake is not created, which is how a test gets a missing file. A path that
        // already exists, such as a folder or a link the test made, is left as it is. The three
        // bytes don't matter, as the fake conversion never opens the file.
        for (const std::string &f : o.files) {
            if (!fs::exists(f) && fakes.count(f))
                tarvo::testing::write_bytes(f, {1, 2, 3});
        }
        // With one worker the conversions run one after another, so a test can compare the order
        // in `called`. Tests that want more workers set jobs themselves.
        if (!o.jobs)
            o.jobs = 1;
        // A test may run several batches; each starts with an empty record.
        called.clear();
        auto call = [&](const std::string &path, const tarvo::ConvertOptions &options,
                        std::string *log) -> int {
            {
                // Workers may call this at the same time, so the push is guarded. The lock ends
                // with the block: the fakes are only read, and need none.
                std::lock_guard<std::mutex> lock(calls_);
                called.push_back(path);
            }
            // at() throws for a path without a fake, so each file that reaches the conversion must
            // have an entry.
            const Fake &f = fakes.at(path);
            if (f.out_of_memory)
                throw std::bad_alloc();
            // The batch's strict option arrives here as warnings_fail.
            if (options.warnings_fail && !f.strict_log.empty()) {
                *log = f.strict_log;
                return f.strict_result;
            }
            *log = f.log;
            return f.result;
        };
        FILE *out = std::tmpfile(), *err = std::tmpfile();
        int status = kolvar::convert::run_batch(o, call, out, err);
        return Report{status, contents(out), contents(err)};
    }

    // In call order with one worker; with several the order can differ from run to run, so compare
    // the size or sort first.
    std::vector<std::string> called;

  private:
    tarvo::testing::TempDir dir_;
    fs::path previous_;
    std::mutex calls_;
};

BatchOptions files(std::vector<std::string> names) {
    BatchOptions o;
    o.files = std::move(names);
    return o;
}

// One clean file, one with two warnings and one that fails. Only warned.000 changes under strict:
// its result becomes 0 and its log gains an error line, from which the reason is read. The `false,
// 0` before that log just fill the fields ahead of it.
const std::map<std::string, Fake> kThree = {
    {"good.000", {1, "good.000\nmodule = 1\nn = 2\n"}},
    {"warned.000",
     {1,
      "warned.000\nwarning: module row runs off the end of the source\nn = 2\nwarning: the "
      "pattern block has no end marker\n",
      false, 0,
      "warned.000\nwarning: module row runs off the end of the source\nn = 2\nwarning: the "
      "pattern block has no end marker\nerror: 2 warnings and warnings fail the conversion: "
      "outputs not written\n"}},
    {"bad.000", {0, "bad.000\nerror: bad.000 is empty\nconvert to cnt failed\n"}},
};

TEST_F(ConvertBatch, EachFileGetsItsResultAndFailuresAndWarningsGoToStandardErrorAsWell) {
    Report r = batch(files({"good.000", "warned.000", "bad.000"}), kThree);
    EXPECT_EQ(r.status, 1);
    // Files with warnings are counted among the converted ones: good and warned make 2, bad makes
    // 1, 3 files in all.
    EXPECT_EQ(r.out,
              "good.000: converted\n"
              "warned.000: converted with 2 warnings\n"
              "  warning: module row runs off the end of the source\n"
              "  warning: the pattern block has no end marker\n"
              "bad.000: failed: bad.000 is empty\n"
              "kolvar-convert: 3 files, 2 converted (1 with warnings), 1 not converted\n");
    EXPECT_EQ(r.err,
              "warned.000: warning: module row runs off the end of the source\n"
              "warned.000: warning: the pattern block has no end marker\n"
              "bad.000: error: bad.000 is empty\n");
}

TEST_F(ConvertBatch, VerboseShowsEveryLineOfEachConversionBeforeItsResult) {
    BatchOptions o = files({"good.000", "bad.000"});
    o.verbose = true;
    Report r = batch(o, kThree);
    EXPECT_EQ(r.out,
              "good.000\nmodule = 1\nn = 2\n"
              "good.000: converted\n"
              "bad.000\nerror: bad.000 is empty\nconvert to cnt failed\n"
              "bad.000: failed: bad.000 is empty\n"
              "kolvar-convert: 2 files, 1 converted, 1 not converted\n");
    EXPECT_EQ(r.err, "bad.000: error: bad.000 is empty\n");
}

TEST_F(ConvertBatch, StrictFailsAFileWithWarningsAndQuietShowsOnlyFailures) {
    BatchOptions o = files({"good.000", "warned.000", "bad.000", "late.000"});
    o.strict = true;
    // A warning that only arises once the outputs are in place cannot keep them from being
    // written: the file is converted, with its warning.
    std::map<std::string, Fake> fakes = kThree;
    // No strict log is given, so this fake returns 1 and its warning even under strict.
    fakes["late.000"] = {1, "late.000\nwarning: cannot flush the folder .: Input/output error\n"};
    Report strict = batch(o, fakes);
    EXPECT_EQ(strict.status, 1);
    // The one file "with warnings" is late.000; warned.000 now counts as not converted, and its
    // warnings are still listed under its failure.
    EXPECT_EQ(strict.out,
              "good.000: converted\n"
              "warned.000: failed: 2 warnings and warnings fail the conversion: outputs not "
              "written\n"
              "  warning: module row runs off the end of the source\n"
              "  warning: the pattern block has no end marker\n"
              "bad.000: failed: bad.000 is empty\n"
              "late.000: converted with 1 warning\n"
              "  warning: cannot flush the folder .: Input/output error\n"
              "kolvar-convert: 4 files, 2 converted (1 with warnings), 2 not converted\n");
    EXPECT_EQ(strict.err,
              "warned.000: warning: module row runs off the end of the source\n"
              "warned.000: warning: the pattern block has no end marker\n"
              "warned.000: error: 2 warnings and warnings fail the conversion: outputs not "
              "written\n"
              "bad.000: error: bad.000 is empty\n"
              "late.000: warning: cannot flush the folder .: Input/output error\n");

    // late.000 has to go: kThree has no fake for it, and the first batch left the file on disk, so
    // it would reach the conversion and make at() throw.
    o.files.pop_back();
    o.strict = false;
    o.quiet = true;
    o.verbose = true;
    Report quiet = batch(o, kThree);
    // Quiet limits verbose too: the full log appears for the failed file alone, and the closing
    // summary stays.
    EXPECT_EQ(quiet.out,
              "bad.000\nerror: bad.000 is empty\nconvert to cnt failed\n"
              "bad.000: failed: bad.000 is empty\n"
              "kolvar-convert: 3 files, 2 converted (1 with warnings), 1 not converted\n");
    // The part of the strict output before warned.000's error is its two warning lines, so this
    // expects quiet to leave warnings on standard error.
    EXPECT_EQ(quiet.err, strict.err.substr(0, strict.err.find("warned.000: error")) +
                             "bad.000: error: bad.000 is empty\n");
}

TEST_F(ConvertBatch, RunningOutOfMemoryFailsThatFileAlone) {
    std::map<std::string, Fake> fakes = kThree;
    // operator[] adds a default fake, whose result of 1 is never returned because the throw comes
    // first.
    fakes["huge.000"].out_of_memory = true;
    // The failing file stands first, so good.000 shows that the single worker carries on after the
    // exception.
    BatchOptions o = files({"huge.000", "good.000"});
    Report r = batch(o, fakes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "huge.000: failed: out of memory\n"
              "good.000: converted\n"
              "kolvar-convert: 2 files, 1 converted, 1 not converted\n");
    EXPECT_EQ(r.err, "huge.000: error: out of memory\n");
}

TEST_F(ConvertBatch, FilesThatCannotBeConvertedAreNeverHandedToTheConversion) {
    fs::create_directory("folder.000");
    tarvo::testing::write_bytes("good.000", {1});
    // A hard link shares no spelling with good.000, so comparing names or cleaned-up paths would
    // not find this repeat.
    fs::create_hard_link("good.000", "link.000");
    BatchOptions o = files(
        {"good.000", "missing.000", "folder.000", "./good.000", "link.000", "good.000", "bad.000"});
    Report r = batch(o, kThree);
    EXPECT_EQ(called, (std::vector<std::string>{"good.000", "bad.000"}));
    EXPECT_EQ(r.status, 1);
    // Repeats get no result line and are not counted: 7 names less 3 repeats leave 4 files. Their
    // warnings don't add "with warnings" to the summary either.
    EXPECT_EQ(r.out,
              "good.000: converted\n"
              "missing.000: failed: cannot open missing.000: No such file or directory\n"
              "folder.000: failed: folder.000 is not a regular file\n"
              "bad.000: failed: bad.000 is empty\n"
              "kolvar-convert: 4 files, 1 converted, 3 not converted\n");
    // An identical spelling is reported as "named twice"; another path to the same file names the
    // one that was converted.
    EXPECT_EQ(r.err,
              "missing.000: error: cannot open missing.000: No such file or directory\n"
              "folder.000: error: folder.000 is not a regular file\n"
              "./good.000: warning: the same file as good.000, converted once\n"
              "link.000: warning: the same file as good.000, converted once\n"
              "good.000: warning: named twice, converted once\n"
              "bad.000: error: bad.000 is empty\n");
}

TEST_F(ConvertBatch, ManyWorkersConvertEveryFileOnceAndCountThemAll) {
    std::map<std::string, Fake> fakes;
    BatchOptions o;
    for (int i = 0; i < 40; ++i) {
        std::string name = "p" + std::to_string(i) + ".000";
        o.files.push_back(name);
        // Multiples of 5 get result 0: p0, p5 and so on to p35, 8 of the 40. The other 32 carry an
        // error line too, but their nonzero result makes them converted.
        fakes[name] = Fake{i % 5 != 0, "error: " + name + " is empty\n"};
    }
    o.jobs = 8;
    o.quiet = true;
    Report r = batch(o, fakes);
    EXPECT_EQ(called.size(), 40u);
    EXPECT_EQ(r.status, 1);
    // One failure line is searched for and the summary is cut out from its last "kolvar-convert:",
    // so the check does not depend on the order in which the workers' files are reported.
    EXPECT_NE(r.out.find("p35.000: failed: p35.000 is empty\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("kolvar-convert:")),
              "kolvar-convert: 40 files, 32 converted, 8 not converted\n");
}

#ifndef _WIN32
// Windows refuses control characters in file names.
TEST(ConvertOutcome, ANameWithANewlineKeepsTheReasonOnOneLineForTheDialogAndTheTool) {
    tarvo::testing::TempDir dir;
    const std::string src = dir.file("样品\n二\t.000");
    // The name as messages must show it: a backslash and a letter in place of each control
    // character, with the Chinese characters unchanged.
    const std::string shown = dir.file("样品\\n二\\t.000");
    tarvo::testing::write_bytes(src, {1, 1});  // no knitting rows

    std::string log;
    // This is the real conversion, not a fake. If it does not fail, the test stops here, as the
    // checks below need a failure log.
    ASSERT_EQ(kolvar::convert::convert_with_library(src, {}, &log), 0);
    // The newlines on both sides make this match a whole line; a raw newline from the name would
    // split it.
    EXPECT_NE(log.find("\nerror: no knitting rows found in " + shown + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(read_outcome(0, log).reason, "no knitting rows found in " + shown);
    // The dialog's Chinese reason is built from the same log, so it must carry the escaped name as
    // well.
    EXPECT_EQ(kolvar::core::failure_reason(kolvar::core::read_diagnostics(log)),
              shown + " 中没有编织行，不是Tarvo花样");

    // kolvar-convert's own lines name the file the same way.
    BatchOptions o;
    o.files = {src};
    // The fixture's batch() is not used here, so the worker count is set by hand.
    o.jobs = 1;
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    EXPECT_EQ(kolvar::convert::run_batch(o, kolvar::convert::convert_with_library, out, err), 1);
    // The name appears twice, once as the batch's own prefix and once inside the reason, and both
    // must be escaped.
    EXPECT_EQ(contents(out), shown + ": failed: no knitting rows found in " + shown +
                                 "\nkolvar-convert: 1 file, 0 converted, 1 not converted\n");
    EXPECT_EQ(contents(err), shown + ": error: no knitting rows found in " + shown + "\n");
}
#endif

}  // namespace
