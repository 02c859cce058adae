// tresorio-cli answers the help switches with the help text on standard output.
#include <gtest/gtest.h>

#include <string>

#include "platform/path.h"
#include "support/child_output.h"

namespace {

using tresorio::test::ChildRun;

ChildRun RunCli(const std::vector<std::string>& args) {
    return tresorio::test::RunChild(
        std::string(TRESORIO_BINARY_DIR) + "/bin/" + tresorio::ExecutableFileName("tresorio-cli"), args);
}

// Compared whole with the program's output, so each tab and the line holding just two tabs count.
// TRESORIO_VERSION has to be a string literal, because it is joined to its neighbours at compile
// time.
const char* const kHelp =
    "Nápověda k příkazovému řádku Tresorio " TRESORIO_VERSION "\n"
    "\n"
    "/?\t\tNápověda\n"
    "/backup\tRežim zálohování (má přednost před /restore)\n"
    "/restore\t\tRežim obnovy\n"
    "/file:<filename>\tCílový/zdrojový soubor\n"
    "\t\t\n"
    "\t\t<filename> je název souboru včetně plné cesty\n"
    "/verify\t\tKontrola zálohy bez obnovy\n"
    "/verify /database\tKontrola zálohy i databáze v ní (Firebird gfix, jen pro čtení)\n";

TEST(CliHelp, HelpSwitchesPrintTheHelpExactly) {
    // The last case puts a mode before the switch: help must still win, with exit code 0 and
    // nothing else on standard output.
    const std::vector<std::vector<std::string>> cases = {{"/?"}, {"/h"}, {"/help"}, {"-HELP"}, {"/backup", "/?"}};
    for (const auto& args : cases) {
        const ChildRun r = RunCli(args);
        // A failure in that mixed case is labelled "/backup", its first argument.
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.out, kHelp) << args[0];
    }
}

}  // namespace
