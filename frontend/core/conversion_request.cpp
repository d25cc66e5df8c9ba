/*
 * Turns the dialog's options into converter arguments and splits paths purely as text, without
 * touching the disk. file_name and folder_of both cut at name_start, so they agree on the
 * separator.
 */
#include "conversion_request.h"

namespace kolvar::core {

ConvertArguments convert_arguments(const Options &options) {
    ConvertArguments a;
    a.elastic_to_machine = options.elastic_to_machine ? 1 : 0;
    a.systems = options.single_system ? 1 : 2;
    a.no_board = options.press_line == PressLine::NoBoard ? 1 : 0;
    a.keep_press_line = options.press_line == PressLine::Replace ? 0 : 1;
    return a;
}

namespace {

size_t name_start(std::string_view path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string file_name(std::string_view path) {
    return std::string(path.substr(name_start(path)));
}

std::string folder_of(std::string_view path) {
    const size_t start = name_start(path);
    if (start == 0) {
        return {};
    }
    // The root folder keeps its separator.
    return std::string(path.substr(0, start == 1 ? 1 : start - 1));
}

// Only the last dot of the file name counts, so "a.b/c.d.000" gives "c.d.con" and "c.d.dat"; dots
// in folder names are gone before the search.
OutputNames output_names(std::string_view source) {
    const std::string name = file_name(source);
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    return {base + ".con", base + ".dat"};
}

}  // namespace kolvar::core
