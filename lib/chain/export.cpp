// The library's one export.
#include "tarvo.h"

#include <cstdio>

#include "chain/driver.h"

extern "C" TARVO_EXPORT int VcExecConvert(const char *path, int elastic_to_machine, int systems,
                                          int no_board, int keep_press_line) {
    try {
        tarvo::ConvertOptions o{elastic_to_machine, systems, no_board, keep_press_line};
        return tarvo::convert(path, o);
    } catch (...) {
        // Allocation failure or any other escape: a failed conversion, never a crash.
        std::fputs("error: out of memory\n", stdout);
        return 0;
    }
}
