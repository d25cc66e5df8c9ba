// Loads the conversion library when the program starts and binds its one entry by name, so that
// a missing or broken library is reported in a message box instead of stopping the program
// before its window opens.
#pragma once

#include <QString>

namespace kolvar {

using ConvertEntry = int (*)(const char *path, int elastic_to_machine, int systems, int no_board,
                             int keep_press_line);

struct LoadedLibrary {
    ConvertEntry convert = nullptr;  // null when the library or its entry cannot be found
    QString error;                   // why, in the loader's words
};

// Opens `name` (a file name searched as the system loader does, or a path) and looks up
// VcExecConvert in it. The library stays loaded for the life of the program.
LoadedLibrary load_conversion_library(const char *name);

// The name the program loads the library by.
inline constexpr const char kConversionLibrary[] = "libtarvo.so.1";

}  // namespace kolvar
