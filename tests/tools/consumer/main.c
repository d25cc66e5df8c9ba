/* Calls the library once on a file that does not exist: it reports that and returns 0. */
#include <tarvo.h>

int main(void) {
    return VcExecConvert("no-such-program.000", 1, 2, 0, 0) == 0 ? 0 : 1;
}
