/*
 * Tests joining arguments into one command line and reading the process's own.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

using namespace tresorio;

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    // Inner quotes are doubled; an empty argument becomes "" to keep its place.
    EXPECT_EQ(JoinCommandLine({"/opt/t/tresorio", "/backup", "/filename:/z/a b.7z", "say \"hi\"", ""}),
              "/opt/t/tresorio /backup \"/filename:/z/a b.7z\" \"say \"\"hi\"\"\" \"\"");
}

TEST(CommandLine, ReadsOwnArguments) {
    auto args = ProcessArguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], ExecutablePath());
}
