/*
 * Turns a tool's command line into a flat list of arguments, matching each word against the table
 * of options the caller passes in. One pass over argv decides for each word whether it is an
 * operand, a long option or a group of short ones. An option that takes a value may use up the
 * following word as well. The list is in command-line order, and the first error is its last
 * element, so a caller walking it acts on everything before the error first.
 */
#include "cli/command_line.h"

#include <string_view>

namespace kolvar::cli {

namespace {

const OptionRule *by_name(std::span<const OptionRule> options, std::string_view name) {
    for (const OptionRule &o : options) {
        if (name == o.name)
            return &o;
    }
    return nullptr;
}

const OptionRule *by_letter(std::span<const OptionRule> options, char letter) {
    for (const OptionRule &o : options) {
        // A letter of 0 marks a rule without a short form, so such a rule is passed over before
        // its letter is compared.
        if (o.letter != 0 && o.letter == letter)
            return &o;
    }
    return nullptr;
}

Argument option(const OptionRule &rule, std::string spelling, std::string value = {}) {
    Argument a;
    a.kind = Argument::Kind::kOption;
    a.id = rule.id;
    a.spelling = std::move(spelling);
    a.value = std::move(value);
    return a;
}

Argument error(std::string message) {
    Argument a;
    a.kind = Argument::Kind::kError;
    a.message = std::move(message);
    return a;
}

}  // namespace

std::vector<Argument> read_arguments(int argc, const char *const *argv,
                                     std::span<const OptionRule> options) {
    std::vector<Argument> read;
    bool options_done = false;
    // The next word as the value of `rule`, or the error of a line that ends without it.
    auto value_after = [&](int &i, const OptionRule &rule, const std::string &spelling) {
        if (i + 1 >= argc)
            return error(spelling + " needs " + rule.needs);
        // Moving the caller's index past the value keeps the main loop from reading that word
        // again as a file or an option. With "--jobs 4", i ends on "4" and the loop goes on after
        // it. A "--" taken here is a plain value and does not end the options.
        return option(rule, spelling, argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // The size test makes both "-" and an empty word operands, and it lets the code below read
        // word[1].
        if (options_done || word.size() < 2 || word[0] != '-') {
            Argument a;
            a.value = word;
            read.push_back(std::move(a));
            continue;
        }
        if (word == "--") {
            options_done = true;
            continue;
        }
        if (word[1] == '-') {
            const size_t equals = word.find('=');
            // Only the first '=' splits the word: "--output-dir=a=b" gives the spelling
            // "--output-dir" and the value "a=b". Without one, equals is npos and substr keeps the
            // whole word.
            const std::string spelling = word.substr(0, equals);
            const OptionRule *rule = by_name(options, std::string_view(spelling).substr(2));
            if (!rule) {
                read.push_back(error("unknown option '" + spelling + "'"));
                return read;
            }
            if (equals != std::string::npos && !rule->needs) {
                read.push_back(error(spelling + " takes no value"));
                return read;
            }
            if (equals != std::string::npos)
                read.push_back(option(*rule, spelling, word.substr(equals + 1)));
            else if (rule->needs)
                read.push_back(value_after(i, *rule, spelling));
            else
                read.push_back(option(*rule, spelling));
            if (read.back().kind == Argument::Kind::kError)
                return read;
            continue;
        }
        // Short options: letters without values, the last of them perhaps one with a value,
        // given in the rest of the word or in the next one.
        for (size_t at = 1; at < word.size(); ++at) {
            // In "-qj4", 'q' is added and the loop goes on, then 'j' takes "4". In "-jq" the 'q'
            // is the value of 'j', not an option.
            const std::string spelling = std::string("-") + word[at];
            const OptionRule *rule = by_letter(options, word[at]);
            if (!rule) {
                read.push_back(error("unknown option '" + spelling + "'"));
                return read;
            }
            if (!rule->needs) {
                read.push_back(option(*rule, spelling));
                continue;
            }
            if (at + 1 < word.size())
                read.push_back(option(*rule, spelling, word.substr(at + 1)));
            else
                read.push_back(value_after(i, *rule, spelling));
            if (read.back().kind == Argument::Kind::kError)
                return read;
            // The value has used up the rest of the word, so its characters must not be read as
            // more letters.
            break;
        }
    }
    return read;
}

}  // namespace kolvar::cli
