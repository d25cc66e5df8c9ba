#include "caston/cast_on_default.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int cast_on_default(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
