// Writes the shipped example programs into a folder: make-examples DIR
#include <cstdio>
#include <string>

#include "example_programs.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make-examples DIR\n", stderr);
        return 2;
    }
    for (const auto &d : kolvar::examples::example_descriptions()) {
        std::string path = std::string(argv[1]) + "/" + d.name + ".000";
        kolvar::examples::example_program(d).write(path);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
