// The one record that every stage of a conversion shares. Each conversion creates a fresh one
// and hands it to every stage, so that a conversion depends only on its source and options.
// It holds only what the whole conversion shares: what the caller asked for, the paths, the
// diagnostics and the images the stages pass along the chain. A stage's own working state lives
// in the stage, and the tables one stage hands to a later one are its result and the later
// stage's argument (lib/chain/driver.cpp shows them).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "catalogue/catalogue.h"

namespace tarvo {

// The 32-bit option word: bit 0 elastic method left to the machine, bits 1-3 systems minus one,
// bits 12-15 press-line mode, bit 16 no cast-on board. Bits 17-24, the loop counter's field of
// the word, are cleared by every call and read by nothing: the no-board loop counter is a
// field of the control file stage's running state.
namespace option {
inline constexpr uint32_t kElasticToMachine = 1u << 0;
inline constexpr int kSystemsShift = 1;
inline constexpr uint32_t kSystemsMask = 7u << kSystemsShift;
inline constexpr int kPressLineShift = 12;
inline constexpr uint32_t kPressLineMask = 15u << kPressLineShift;
inline constexpr uint32_t kNoBoard = 1u << 16;
inline constexpr uint32_t kLoopCounterMask = 0xFFu << 17;
}  // namespace option

// Builds the option word from the four option arguments, clearing bits 17-24 and leaving the
// bits that no field names as they were in `previous`.
inline uint32_t build_option_word(uint32_t previous, int elastic_to_machine, int systems,
                                  int no_board, int keep_press_line) {
    // A host's "true" may be 1, -1 or any other nonzero value: each is true. The press-line
    // mode keeps its low four bits, and a nonzero value whose low four bits are clear keeps
    // the press line as well.
    const uint32_t press_asked = static_cast<uint32_t>(keep_press_line) & 15u;
    uint32_t w = previous;
    w = (w & ~option::kElasticToMachine) |
        (elastic_to_machine != 0 ? option::kElasticToMachine : 0u);
    w = (w & ~option::kSystemsMask) |
        (((static_cast<uint32_t>(systems) - 1u) & 7u) << option::kSystemsShift);
    w = (w & ~option::kNoBoard) | (no_board != 0 ? option::kNoBoard : 0u);
    uint32_t press = (w & option::kNoBoard) ? 1u
                     : press_asked != 0     ? press_asked
                     : keep_press_line != 0 ? 1u
                                            : 0u;
    w = (w & ~option::kPressLineMask) | (press << option::kPressLineShift);
    w &= ~option::kLoopCounterMask;
    return w;
}

// What the caller asked for: set once at the start of a call from the four option arguments
// (and, for the tools and benchmarks, how the outputs are published); no stage changes it.
struct ConversionOptions {
    uint32_t option_word = 0;
    int systems = 2;  // the single-system pass runs only when this is exactly 1
    // The outputs are flushed to the disk before they replace the old ones (the benchmarks
    // measure the conversion without it, too).
    bool flush_to_disk = true;
    // A warning fails the conversion before it publishes (see ConvertOptions::warnings_fail).
    bool warnings_fail = false;

    bool no_board() const { return (option_word & option::kNoBoard) != 0; }
    bool elastic_to_machine() const { return (option_word & option::kElasticToMachine) != 0; }
    uint32_t press_line_mode() const {
        return (option_word & option::kPressLineMask) >> option::kPressLineShift;
    }
};

struct Conversion {
    ConversionOptions options;
    std::string source_path;   // the caller's path: the source is read through it only
    std::string working_path;  // every output is named from it

    // Diagnostics: every line is appended to `log`; when echo is set it also goes to stdout.
    bool echo = true;
    std::string log;
    // Both are conversion-wide: only the first reason of a failure is printed, and a warning
    // of any stage can keep the publish from replacing the old pair.
    bool error_said = false;  // the conversion printed its one "error: " line
    int warnings = 0;         // "warning: " lines printed
    // What in the source a failure of the later stages follows from (the source cut short, no
    // pattern block), set once stage one has read it: a failure whose reason would name only a
    // consequence in an output prints this line instead, when the cause explains it: an empty
    // pattern (`explains_pattern`) or a control file too short for the passes
    // (`explains_rows`).
    struct SourceCause {
        DiagLine line;
        bool explains_pattern = false;
        bool explains_rows = false;
    };
    std::optional<SourceCause> source_cause;

    // The source while stage one runs, and the two outputs while the conversion runs: each
    // stage takes the images from here and leaves its result here. They reach the disk only
    // when every stage succeeded, through one publish step.
    Bytes source_image;
    Bytes control_image;
    Bytes pattern_image;
};

// Prints the line of `id` with `args` in its blanks for the conversion: an error line only when
// it is the conversion's first (a failure has one cause), and every warning line is counted.
void say_line(Conversion &c, Diag id, std::initializer_list<DiagArg> args = {});

// Prints a line that a layer beneath the conversion handed up.
void say_line(Conversion &c, const DiagLine &line);

// Prints a trace line that ends in its one number, `lead` being the text before the number.
void say_trailing_number(Conversion &c, std::string_view lead, int64_t value);

// The same as the first, with the number of arguments checked against the line's blanks when it
// compiles. A trace line that ends in its one number is written without walking its format.
template <Diag id, class... Args>
void say(Conversion &c, const Args &...args) {
    constexpr const DiagEntry &e = entry(id);
    static_assert(blank_count(e.format) == sizeof...(Args),
                  "one argument for each blank of the line");
    if constexpr (ends_in_its_one_number(e) && (std::signed_integral<Args> && ...))
        say_trailing_number(c, e.format.substr(0, e.format.size() - 3), args...);
    else
        say_line(c, id, {DiagArg(args)...});
}

}  // namespace tarvo
