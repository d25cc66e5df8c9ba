#include "passes/pattern_trim_pass.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int pattern_trim_pass(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
