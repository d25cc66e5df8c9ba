// What one conversion request is made of, apart from any dialog toolkit: the four option
// controls' states, the five arguments the converter takes, and the output files it writes.
#pragma once

#include <string>
#include <string_view>

namespace kolvar::core {

// The three press-line radio buttons; exactly one is selected.
enum class PressLine { Replace, Keep, NoBoard };

// The option controls as the operator set them. The defaults are the start-up state.
struct Options {
    bool elastic_to_machine = true;  // "leave the elastic-yarn method to the machine"
    bool single_system = false;
    PressLine press_line = PressLine::Replace;
};

// The converter's arguments after the path.
struct ConvertArguments {
    int elastic_to_machine = 1;
    int systems = 2;
    int no_board = 0;
    int keep_press_line = 0;
    bool operator==(const ConvertArguments &) const = default;
};

// Maps the controls to the converter's arguments. A machine without a cast-on board keeps the
// press-line pattern, so keep_press_line is 1 for both "keep" and "no board".
ConvertArguments convert_arguments(const Options &options);

// The file names (without folder) of the control and pattern files a conversion of `source`
// writes beside it: the name's extension after its last "." replaced, or appended when the
// name has none. Both '/' and '\\' end a folder name.
struct OutputNames {
    std::string control;  // .con
    std::string pattern;  // .dat
};
OutputNames output_names(std::string_view source);

// The file name of `path` without its folder.
std::string file_name(std::string_view path);

// The folder of `path` without the trailing separator; empty when `path` names no folder.
std::string folder_of(std::string_view path);

}  // namespace kolvar::core
