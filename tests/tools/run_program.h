// Runs a command line through the shell and collects its exit status and standard output.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

namespace tarvo::testing {

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out;
};

inline ProgramRun run_program(const std::string &command) {
    ProgramRun r;
#ifdef _WIN32
    // cmd.exe takes the whole line in its own quotes; its output arrives with "\r\n" turned
    // back into "\n".
    FILE *p = _popen(("\"" + command + "\"").c_str(), "rt");
#else
    FILE *p = popen(command.c_str(), "r");
#endif
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
#ifdef _WIN32
    r.status = _pclose(p);
#else
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#endif
    return r;
}

}  // namespace tarvo::testing
