// Fuzz target: arbitrary bytes as a control file of either layout, through every output of
// kolvar-inspect.
#include "fuzz_files.h"
#include "support/reader_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tarvo::testing::run_reader_control_input(data, size, tarvo::fuzz::scratch_dir()))
        tarvo::fuzz::fail("an output of the control file broke its rules");
    return 0;
}
