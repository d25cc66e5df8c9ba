// Fuzz target: arbitrary control and pattern images fed to the passes after stage one.
#include "fuzz_files.h"
#include "support/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tarvo::testing::run_passes_input(data, size, tarvo::fuzz::scratch_dir());
    return 0;
}
