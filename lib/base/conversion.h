// The one record that every stage of a conversion shares. Each conversion creates a fresh one
// and hands it to every stage, so that a conversion depends only on its source and options.
// It holds only what the whole conversion shares: what the caller asked for, the paths, the
// diagnostics and the images the stages pass along the chain. A stage's own working state lives
// in the stage, and the tables one stage hands to a later one are its result and the later
// stage's argument (lib/chain/driver.cpp shows them).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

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

    // The source while stage one runs, and the two outputs while the conversion runs: each
    // stage takes the images from here and leaves its result here. They reach the disk only
    // when every stage succeeded, through one publish step.
    Bytes source_image;
    Bytes control_image;
    Bytes pattern_image;
};

// The diagnostics take printf formats. MinGW's "printf" format is the system library's older
// form; the C99 one the Windows build selects is "gnu_printf".
#if defined(__MINGW32__)
#define TARVO_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define TARVO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// Prints one diagnostic (printf format, ending in "\n") for the conversion.
void say(Conversion &c, const char *fmt, ...) TARVO_PRINTF_FORMAT(2, 3);

// Prints `label`, `value` in decimal and "\n": the same line as say() with "%d" gives, without
// the cost of formatting, for the trace lines printed once per row run.
void say_number(Conversion &c, std::string_view label, long value);

// Prints "error: " and the reason why the conversion fails, before the failure lines it
// explains. Only the first reason of a conversion is printed: a failure has one cause.
void say_error(Conversion &c, const char *fmt, ...) TARVO_PRINTF_FORMAT(2, 3);

// Prints "warning: " and a condition that lets the conversion go on but suggests a damaged or
// unusual source.
void say_warning(Conversion &c, const char *fmt, ...) TARVO_PRINTF_FORMAT(2, 3);

}  // namespace tarvo
