// Writes the shipped sample program: make-sample OUT.000
#include <cstdio>

#include "support/sample_program.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make-sample OUT.000\n", stderr);
        return 2;
    }
    tarvo::testing::sample_program().write(argv[1]);
    return 0;
}
