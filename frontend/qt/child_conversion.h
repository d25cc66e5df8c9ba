// The batch's conversions, each in a process of its own: the dialog program started again with
// kConvertOneArgument converts one file through the library and prints only that file's lines,
// so that several files convert at once and each keeps its own lines. A conversion that brings
// its process down fails alone; the dialog goes on.
#pragma once

#include <QString>

#include "core/batch_runner.h"
#include "core/conversion_request.h"
#include "library_loader.h"

namespace kolvar {

// The first argument that makes the dialog program convert one file and end:
//   kolvar --convert-one PATH ELASTIC_TO_MACHINE SYSTEMS NO_BOARD KEEP_PRESS_LINE
// Its exit code is 0 when the file converted, 1 when it did not.
inline constexpr char kConvertOneArgument[] = "--convert-one";

// The child's side: `arguments` are the five after kConvertOneArgument. Converts through
// `convert`, whose lines go to standard output, and returns the exit code.
int convert_one(ConvertEntry convert, char **arguments);

// The dialog's side: runs `program` with kConvertOneArgument on `path` and returns what the
// conversion returned (an ended or failed process is a failed conversion) and what it printed.
core::Converted convert_in_child(const QString &program, const QString &path,
                                 const core::ConvertArguments &arguments);

}  // namespace kolvar
