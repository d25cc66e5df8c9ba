// Recognition of the two layouts of both output files from their bytes.
//
// Control file (.con):
//   two-system    a 128-byte header of zeros, then 128-byte rows: the size is a multiple of 128.
//   single-system bytes 0-1 zero, the record count N in bytes 2-3, then N records of 182 bytes:
//                 4 + 182 N <= size (the file is rewritten in place and never shortened, so
//                 bytes of the former file may follow the records).
//   A single-system file with no records reads exactly like a two-system header, so N = 0 is
//   taken only when the companion pattern file is single-system or the caller forces it.
// Pattern file (.dat):
//   two-system    width and height at 0 and 2, bytes 4-15 zero, then height rows of width / 2
//                 bytes (two 4-bit pixels each): 16 + width / 2 * height <= size.
//   single-system width and height at 0 and 2, then height rows of width bytes, one pixel a
//                 byte (0 to 15, group numbers of appended slot rows up to 16):
//                 4 + width * height <= size.
//   Both need an even width. When both readings fit, the companion control file settles it;
//   without one the single-system reading is taken, since a two-system file fits it only when
//   every byte of its pixel area is 16 or less.
#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"

namespace kolvar::inspect {

enum class FileKind { kControl, kPattern };
enum class Layout { kTwoSystem, kSingleSystem };

const char *layout_name(Layout l);  // "two-system" / "single-system"

// Whether the bytes fit one layout, and why not when they do not.
struct Fit {
    bool fits = false;
    std::string why_not;
};

Fit fit_control_two(const tarvo::Bytes &b);
// `allow_empty` lets a file with a record count of 0 fit.
Fit fit_control_single(const tarvo::Bytes &b, bool allow_empty);
Fit fit_pattern_two(const tarvo::Bytes &b);
Fit fit_pattern_single(const tarvo::Bytes &b);

struct Recognition {
    bool ok = false;
    Layout layout = Layout::kTwoSystem;
    std::string error;  // one line, when !ok
    std::string note;   // how an ambiguity was settled, when it was
};

// Recognises the layout of a control or pattern file. `forced` takes the caller's choice (it
// must still fit); `companion` is the other output file of the same conversion, if present.
Recognition recognise(FileKind kind, const tarvo::Bytes &b, std::optional<Layout> forced,
                      const tarvo::Bytes *companion);

}  // namespace kolvar::inspect
