// Example programs a knitter recognises, each made from a short readable description: a motif
// drawn as text, the carriers that knit it, a rib start and a repeat loop.
#pragma once

#include <string>
#include <vector>

#include "support/source_builder.h"

namespace kolvar::examples {

struct ExampleDescription {
    std::string name;  // file name without ".000"
    // The motif as it looks on the fabric, top row first: 'X' is the contrast colour (2), '.'
    // the ground colour (1). The bottom row is knitted first.
    std::vector<std::string> motif;
    int repeat_across = 2;  // copies of the motif side by side
    int rib_rows = 6;       // rows of 1x1 rib before the motif (colours 3 and 4 alternate)
    int repeats = 3;        // how often the loop over the motif is knitted
    // Carriers: the ground yarn on system 1; the contrast yarn on system 2, or 0 when the
    // ground carrier knits the motif alone (a single-system program).
    int ground_carrier = 1;
    int contrast_carrier = 2;
    int plain_rows = 2;  // ground rows after the motif, before the carriers go out
};

// The pattern line of the motif's bottom row; the motif's rows follow it upwards (lines 1 and 2
// are the rib and the plain ground).
inline constexpr int kFirstMotifLine = 3;

// The descriptions of the shipped examples, in file order.
const std::vector<ExampleDescription> &example_descriptions();

tarvo::testing::SourceBuilder example_program(const ExampleDescription &d);

}  // namespace kolvar::examples
