// Deterministic generated programs of a given size, for benchmarks and for tests that compare
// whole conversions: modules, carriers on both systems, slot rows and one loop every 16 rows.
#pragma once

#include <cstdint>

#include "support/source_builder.h"

namespace tarvo::testing {

struct GeneratedProgramShape {
    int total_rows = 1024;  // main rows plus the module rows their calls insert
    int row_length = 66;
    int loop_every = 16;  // main rows between loop ends (0 = no loops)
    uint32_t seed = 1;
};

SourceBuilder generated_program(const GeneratedProgramShape &shape);

}  // namespace tarvo::testing
