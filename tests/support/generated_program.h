// Deterministic generated programs of a given size, for benchmarks and for tests that compare
// whole conversions: modules, carriers on both systems, slot rows and one loop every 16 rows
// (or loops as long as the program, see long_loops).
#pragma once

#include <cstdint>

#include "support/source_builder.h"

namespace tarvo::testing {

struct GeneratedProgramShape {
    int total_rows = 1024;  // knitted rows in all: main rows plus the module rows calls insert
    int row_length = 66;
    int loop_every = 16;  // rows between loop ends, module rows included (0 = no loops)
    uint32_t seed = 1;
    bool module_loops = false;  // the second row of every module ends a loop too
    int merge_at = 0;    // main row (9 to 99) that takes out carrier 8 and so merges (0 = none)
    int skip_every = 0;  // every n-th main row is a skipped pair of rows, not counted (0 = none)
    // Loops reach back any distance up to a quarter past the main rows so far (so that some
    // name a start before the first row, whose number no row has), at most the 8191 main rows
    // a row can name; otherwise up to loop_every main rows.
    bool long_loops = false;
};

// The shape of the benchmarks' long-loop programs: every row ends a loop reaching far back.
inline GeneratedProgramShape long_loop_shape(int total_rows) {
    GeneratedProgramShape s;
    s.total_rows = total_rows;
    s.loop_every = 1;
    s.long_loops = true;
    return s;
}

SourceBuilder generated_program(const GeneratedProgramShape &shape);

}  // namespace tarvo::testing
