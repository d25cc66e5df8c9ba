// Fuzz target: arbitrary bytes as a .000 source, converted whole in memory.
#include "support/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvo::testing::run_convert_input(data, size);
    return 0;
}
