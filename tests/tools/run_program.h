// Runs a command line through the shell and collects its exit status and standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarvo::testing {

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out;
};

inline ProgramRun run_program(const std::string &command) {
    ProgramRun r;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace tarvo::testing
