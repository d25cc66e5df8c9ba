#include "control/convert_to_cnt.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int convert_to_cnt(Conversion &c, Bytes &source) {
    (void)c;
    (void)source;
    return 1;
}

}  // namespace tarvo
