#include "passes/loop_link_pass.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int loop_link_pass(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
