// Fuzz target: arbitrary bytes as a .000 source, converted whole; the source must not change.
#include "fuzz_files.h"
#include "support/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tarvo::testing::run_convert_input(data, size, tarvo::fuzz::scratch_dir()))
        tarvo::fuzz::fail("the source file changed");
    return 0;
}
