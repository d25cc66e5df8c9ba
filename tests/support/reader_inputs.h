// The inputs of the fuzz targets for kolvar-inspect's readers, shared by the targets, their
// seeds and the test that replays kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bytes.h"

namespace tarvo::testing {

// The fixed files the fuzzed file is read with: the shipped jacquard example converted into a
// two-system pair and into a single-system pair (made once, in memory).
struct InspectFixtures {
    Bytes two_con, two_dat, single_con, single_dat;
    // The first four rows (records) of each control file as a file: what a control file is
    // compared with, as quick to read as a file of its own size.
    Bytes two_con_start, single_con_start;
};
const InspectFixtures &inspect_fixtures();

// An input: three bytes of options, then the file image.
//   byte 0  bits 0-1 the layout (0 recognised, 1 two-system, 2 single-system, 3 recognised);
//           bits 2-3 the companion file beside it (0 none, 1 the two-system fixture, 2 the
//           single-system fixture, 3 none); bit 4 the chart first row at the top; bit 5 the
//           pictures without a legend; bit 6 the difference from the single-system fixture
//           (else from the two-system one); bit 7 the difference of the fixture from the file
//           (else of the file from the fixture)
//   byte 1  bit 0 grid, bit 1 line numbers, bit 2 pattern line 1 at the bottom, bits 3-5 the
//           picture scale (1, 2, 3, 4, 5, 8, 12 or 64)
//   byte 2  the row, record or pattern line shown in full (0 for none)
inline constexpr size_t kInspectHeader = 3;
std::string make_reader_input(uint8_t options, uint8_t picture, uint8_t row, const Bytes &file);

// Reads the image as a control file (or a pattern file) through every output of kolvar-inspect:
// the table, one row in full, JSON, the pair check and the chart with a pattern (or control)
// file (the companion, or the fixture of the file's layout), the pattern picture as a PNG in
// `dir`, and the difference from a fixture of the same kind (for a control file, the start of
// one). Returns false when an output
// breaks its own rules: a failure without a one-line reason, an empty report, a picture whose
// pixels do not match its size, a PNG that cannot be written.
bool run_reader_control_input(const uint8_t *data, size_t size, const std::string &dir);
bool run_reader_pattern_input(const uint8_t *data, size_t size, const std::string &dir);

// An input of the source listing: one byte, the source row shown in full (0 for none), then the
// bytes of a .000 file.
inline constexpr size_t kSourceHeader = 1;
std::string make_source_input(uint8_t row, const Bytes &source);

// Lists the image as a source program as kolvar-inspect FILE.000 does: every row, and the chosen
// row in full, each as text and as JSON. Returns false when the listing breaks its own rules: the
// whole listing fails (a source is shown as far as it reads), a failure without a one-line
// reason, text and JSON that disagree on success, an empty or unterminated listing.
bool run_reader_source_input(const uint8_t *data, size_t size);

}  // namespace tarvo::testing
