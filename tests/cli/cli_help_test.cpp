// tresorio-cli answers the help switches with the help text on standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct RunResult {
    std::string out;
    int exitCode = -1;
};

RunResult RunCli(const std::string& args) {
    std::string command = std::string("'") + TRESORIO_BINARY_DIR + "/bin/tresorio-cli' " + args + " 2>/dev/null";
    RunResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const char* const kHelp =
    "Nápověda k příkazovému řádku Tresorio\n"
    "\n"
    "/?\t\tNápověda\n"
    "/backup\tRežim zálohování (má přednost před /restore)\n"
    "/restore\t\tRežim obnovy\n"
    "/file:<filename>\tCílový/zdrojový soubor\n"
    "\t\t\n"
    "\t\t<filename> je název souboru včetně plné cesty\n"
    "/verify\t\tKontrola zálohy bez obnovy\n";

TEST(CliHelp, HelpSwitchesPrintTheHelpExactly) {
    for (const char* args : {"'/?'", "/h", "/help", "-HELP", "/backup '/?'"}) {
        RunResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_EQ(r.out, kHelp) << args;
    }
}

}  // namespace
