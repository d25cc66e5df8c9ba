// kolvar-inspect's work, without the process around it: recognise a control or pattern file,
// decode it and print it as a table, one row in full, or JSON.
#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"
#include "decode/layout.h"
#include "decode/pattern_decode.h"

namespace kolvar::inspect {

struct InspectOptions {
    std::optional<Layout> layout;  // forced layout
    bool json = false;
    std::optional<long> row;  // one row, record or pattern line (from 1) in full
};

struct InspectResult {
    bool ok = false;
    Layout layout = Layout::kTwoSystem;
    std::string text;   // the report, when ok
    std::string error;  // one line, when not ok
    std::string note;   // how a layout ambiguity was settled
};

// The kind of file its name says: ".con" or ".dat" (any case), else nothing.
std::optional<FileKind> kind_from_name(const std::string &path);

// Inspects one file image. `name` is shown in the report; `companion` is the other output of
// the same conversion when it exists.
InspectResult inspect(FileKind kind, const tarvo::Bytes &image, const tarvo::Bytes *companion,
                      const InspectOptions &options, const std::string &name);

// The pattern of a pattern file image, for pictures: nothing (and a one-line error) when the
// image fits no layout.
std::optional<Pattern> read_pattern_image(const tarvo::Bytes &image, const tarvo::Bytes *companion,
                                          std::optional<Layout> forced, std::string *error,
                                          std::string *note);

}  // namespace kolvar::inspect
