// Fuzz target: arbitrary bytes as a source program (.000) through kolvar-inspect's listing: every
// row, one row in full, as text and as JSON.
#include "fuzz_files.h"
#include "support/reader_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!tarvo::testing::run_reader_source_input(data, size))
        tarvo::fuzz::fail("the listing of the source broke its rules");
    return 0;
}
