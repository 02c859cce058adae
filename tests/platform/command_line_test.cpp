/*
 * Checks how argument lists become one command line text, and how the arguments are recovered from
 * the running process or from such a text.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

using namespace tresorio;

// An empty argument becomes a quoted pair so it keeps its place; inner quotes are doubled.
TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(JoinCommandLine({"/opt/t/tresorio", "/backup", "/filename:/z/a b.7z", "say \"hi\"", ""}),
              "/opt/t/tresorio /backup \"/filename:/z/a b.7z\" \"say \"\"hi\"\"\" \"\"");
}

TEST(CommandLine, ReadsOwnArguments) {
    auto args = ProcessArguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], ExecutablePath());
}

// Windows hands a program its command line as one text; the arguments are
// what follows the program's name, exactly as written.
TEST(CommandLine, ArgumentsTextFollowsTheProgramsName) {
    // A quoted name ends at its closing quote, or takes the whole line without one; only the
    // blanks before the first argument are dropped.
    const struct {
        const char* line;
        const char* args;
    } cases[] = {
        {"\"C:\\Program Files\\Tresorio\\tresorio.exe\" /filename:\"X:\\dir\\\" /verify",
         "/filename:\"X:\\dir\\\" /verify"},
        {"tresorio.exe   /backup  /filename:a.7z", "/backup  /filename:a.7z"},
        {"C:\\T\\tresorio.exe\t/x", "/x"},
        {"\"C:\\T\\tresorio.exe\"", ""},
        {"tresorio.exe", ""},
        {"\"unterminated", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineArgumentsText(c.line), c.args) << c.line;
}
