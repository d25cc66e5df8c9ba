// The tools' command-line reader: which words are options, values and file names, and the first
// word it cannot read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

using kolvar::cli::Argument;
using kolvar::cli::OptionRule;

enum Id { kQuiet, kVerbose, kJobs, kOutputDir };
constexpr OptionRule kOptions[] = {
    {kQuiet, "quiet", 'q'},
    {kVerbose, "verbose", 'v'},
    {kJobs, "jobs", 'j', "a number"},
    {kOutputDir, "output-dir", 0, "a folder"},
};

// What the reader made of the words, one item each: "-j=2" for an option as spelt with its
// value, "[a]" for a file name, "error: ..." for the word that stopped it.
std::string read(const std::vector<std::string> &words) {
    std::vector<const char *> argv{"tool"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    std::ostringstream s;
    for (const Argument &a :
         kolvar::cli::read_arguments(static_cast<int>(argv.size()), argv.data(), kOptions)) {
        if (!s.str().empty())
            s << " ";
        switch (a.kind) {
            case Argument::Kind::kOption:
                s << a.spelling;
                if (kOptions[a.id].needs)
                    s << "=" << a.value;
                break;
            case Argument::Kind::kOperand:
                s << "[" << a.value << "]";
                break;
            case Argument::Kind::kError:
                s << "error: " << a.message;
                break;
        }
    }
    return s.str();
}

TEST(CommandLine, ReadsTheGnuForms) {
    struct Case {
        std::vector<std::string> words;
        std::string read;
    } cases[] = {
        // Values after the option, joined to it, after "=": the same option each time.
        {{"--jobs", "2", "-j", "3", "-j4", "--jobs=5"}, "--jobs=2 -j=3 -j=4 --jobs=5"},
        {{"a", "--quiet", "b", "-v"}, "[a] --quiet [b] -v"},
        // Short options share one dash; the first that takes a value takes the rest.
        {{"-qv", "-qj2", "-vj", "8", "-jqv"}, "-q -v -q -j=2 -v -j=8 -j=qv"},
        // A value is the next word whatever it looks like, and may be empty.
        {{"--output-dir", "--quiet", "-j", "-1", "--output-dir=", "--jobs=a=b"},
         "--output-dir=--quiet -j=-1 --output-dir= --jobs=a=b"},
        // "--" ends the options once; "-" alone is a file name.
        {{"-q", "--", "--quiet", "-j", "--", "-"}, "-q [--quiet] [-j] [--] [-]"},
        {{"-", "--verbose"}, "[-] --verbose"},
        {{}, ""},
        // The first word it cannot read ends the list.
        {{"-q", "--frobnicate", "--quiet"}, "-q error: unknown option '--frobnicate'"},
        {{"--frob=1"}, "error: unknown option '--frob'"},
        {{"--qui"}, "error: unknown option '--qui'"},
        {{"-qx"}, "-q error: unknown option '-x'"},
        {{"---quiet"}, "error: unknown option '---quiet'"},
        {{"a", "--jobs"}, "[a] error: --jobs needs a number"},
        {{"-qj"}, "-q error: -j needs a number"},
        {{"--output-dir"}, "error: --output-dir needs a folder"},
        {{"--quiet=1", "a"}, "error: --quiet takes no value"},
    };
    for (const Case &k : cases) {
        std::string words;
        for (const std::string &w : k.words)
            words += " " + w;
        EXPECT_EQ(read(k.words), k.read) << "tool" << words;
    }
}

}  // namespace
