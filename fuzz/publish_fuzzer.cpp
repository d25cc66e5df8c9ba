// Fuzz target, the slow one: arbitrary bytes as a .000 source file, converted through the read
// of the file and the publish of both outputs into a scratch folder, checked against the same
// conversion in memory.
#include "fuzz_files.h"
#include "support/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tarvo::testing::run_publish_input(data, size, tarvo::fuzz::scratch_dir()))
        tarvo::fuzz::fail(
            "the conversion of the file differs from the one in memory, changed the "
            "source or lost the previous pair");
    return 0;
}
