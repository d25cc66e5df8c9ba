#include "passes/single_system_pass.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int single_system_pass(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
