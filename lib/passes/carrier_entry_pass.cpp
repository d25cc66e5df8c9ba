#include "passes/carrier_entry_pass.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int carrier_entry_pass(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
