// The command lines of the tools, read the GNU way: a long option is "--name", with its value as
// "--name=VALUE" or "--name VALUE"; a short option is "-x", with its value as "-xVALUE" or
// "-x VALUE", and short options without values may share one dash ("-qv"). Options and file
// names come in any order; "--" ends the options, so that every word after it is a file name,
// and "-" alone is a file name too. A long option is known by its whole name only, never by a
// shortened one.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kolvar::cli {

// One option a tool takes.
struct OptionRule {
    int id;                       // the tool's own name for it
    const char *name;             // the long form, without "--"
    char letter = 0;              // the short form, or 0 for none
    const char *needs = nullptr;  // for an option that takes a value, what it needs, as the
                                  // usage error says it: "--jobs needs a number"; null for one
                                  // that takes none
};

// One word of the command line as read, or the word that made it unreadable.
struct Argument {
    enum class Kind { kOption, kOperand, kError };
    Kind kind = Kind::kOperand;
    int id = -1;           // kOption: the option's id
    std::string spelling;  // kOption: the option as it was written, "--jobs" or "-j"
    std::string value;     // kOption: its value, when it takes one; kOperand: the word
    std::string message;   // kError: what is wrong, without the tool's name
};

// Reads argv[1] to argv[argc - 1] in order. The usage errors it finds are "unknown option
// '--frob'", "--jobs needs a number" (a value missing at the end of the line) and "--quiet takes
// no value" (for "--quiet=1"); the first one ends the list, so that what a tool does with the
// words before it (a --help, say) still comes first. A value that is empty or starts with a dash
// is the value all the same: checking it is the tool's part.
std::vector<Argument> read_arguments(int argc, const char *const *argv,
                                     std::span<const OptionRule> options);

}  // namespace kolvar::cli
