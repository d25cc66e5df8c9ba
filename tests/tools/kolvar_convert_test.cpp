#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Runs kolvar-convert with the given arguments, standard error joined to standard output.
ToolRun run(const std::string &args) {
    std::string cmd = std::string(KOLVAR_CONVERT) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ToolRun r{-1, {}};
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

TEST(KolvarConvert, UsageErrorsNameWhatIsWrongAndExitTwo) {
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"--frobnicate x.000", "unknown option '--frobnicate'"},
        {"-x x.000", "unknown option '-x'"},
        {"", "no input file"},
        {"does-not-exist.000", "no such file: does-not-exist.000"},
    };
    for (const auto &k : cases) {
        ToolRun r = run(k.args);
        EXPECT_EQ(r.status, 2) << k.args;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }
}

TEST(KolvarConvert, HelpAndVersion) {
    ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--single-system"), std::string::npos);
    ToolRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kolvar-convert 1.70\n");
}

}  // namespace
