#include "caston/cast_on_no_board.h"

namespace tarvo {

// Not built yet: succeeds without doing anything, so that the stage chain runs.
int cast_on_no_board(Conversion &c) {
    (void)c;
    return 1;
}

}  // namespace tarvo
