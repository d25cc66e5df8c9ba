// Row by row, field by field comparison of two control files or two pattern files, printed in
// the notation of the tables.
#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"
#include "decode/layout.h"
#include "decode/node.h"

namespace kolvar::inspect {

struct DiffResult {
    bool ok = false;    // both files could be read
    std::string error;  // one line, when not ok
    std::string text;
    Node node;
    size_t differences = 0;  // differing rows or lines, rows or lines only in one, header changes
};

DiffResult diff_files(FileKind kind, const tarvo::Bytes &a, const tarvo::Bytes *a_companion,
                      const tarvo::Bytes &b, const tarvo::Bytes *b_companion,
                      std::optional<Layout> forced, const std::string &a_name,
                      const std::string &b_name);

}  // namespace kolvar::inspect
