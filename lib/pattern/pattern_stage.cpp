#include "pattern/pattern_stage.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int convert_to_pat(Conversion &c, const Bytes &source) {
    (void)c;
    (void)source;
    return 1;
}

}  // namespace tarvo
