// Reading what Firebird's tools say about a database, on their recorded output.
#include "db/firebird_check_text.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

// The parser answers in two ways: it returns the wording of the shutdown state, empty when there
// is none, and it reports through its second argument whether a header was found at all. A caller
// needs both, because an empty state alone does not tell a normal database from unreadable output.
TEST(FirebirdCheckTextTest, ShutdownStateInTheHeader) {
    const std::vector<std::string> header = {"Database \"/d/olvemark.new.fdb\"",
                                             "Database header page information:", "\tFlags\t\t\t0",
                                             "\tODS version\t\t12.0"};
    const struct {
        const char* attributes;
        bool headerRead;
        const char* state;
    } cases[] = {
        {"\tAttributes\t\tforce write", true, ""},
        {"\tAttributes\t\tforce write, full shutdown", true, "full shutdown"},
        {"\tAttributes\t\tsingle-user maintenance", true, "single-user maintenance"},
        {"\tAttributes\t\tforce write, multi-user maintenance, read only", true, "multi-user maintenance"},
        {"", true, ""},
    };
    // The state is picked out of a comma-separated list wherever it stands: "force write,
    // multi-user maintenance, read only" gives just "multi-user maintenance". The last case has no
    // attributes line and still counts as a header read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::vector<std::string> lines = header;
        lines.push_back(c.attributes);
        // Starts as the opposite of the expected result, so only the parser can have set it.
        bool read = false;
        EXPECT_EQ(ParseGStatShutdownState(lines, read), c.state);
        EXPECT_EQ(read, c.headerRead);
    }
    // Starts true here, so the parser has to clear it when the output holds no header.
    bool read = true;
    EXPECT_EQ(ParseGStatShutdownState({"Can't open database file /d/x.fdb", "-No such file or directory"}, read), "");
    EXPECT_FALSE(read);
    // One piece with LF line ends, as the POSIX tools write.
    EXPECT_EQ(ParseGStatShutdownState({"Database header page information:\n\tAttributes\t\tfull shutdown\n"}, read),
              "full shutdown");
    EXPECT_TRUE(read);
}

TEST(FirebirdCheckTextTest, CountsOfTheCheckScript) {
    // isql -q with SET HEADING OFF, as recorded.
    const TFbCheckCounts counts =
        ParseFbCheckCounts({"", "INACTIVE=0                    ", "", "", "TABLES=4                    ", ""});
    // Read() holds only when both counts were found as numbers. The blank lines and trailing
    // spaces that isql pads its output with do not matter.
    EXPECT_TRUE(counts.Read());
    EXPECT_EQ(counts.inactiveIndices, 0);
    EXPECT_EQ(counts.userTables, 4);
    // One count of the two is not enough.
    EXPECT_FALSE(ParseFbCheckCounts({"INACTIVE=2"}).Read());
    EXPECT_EQ(ParseFbCheckCounts({"INACTIVE=2\nTABLES=17\n"}).userTables, 17);
    EXPECT_FALSE(ParseFbCheckCounts({"Statement failed, SQLSTATE = HY000", "database /d/x.fdb shutdown"}).Read());
    // A value that is not a number makes the whole result unread, although TABLES is fine.
    EXPECT_FALSE(ParseFbCheckCounts({"INACTIVE=x", "TABLES=4"}).Read());
}

TEST(FirebirdCheckTextTest, GFixValidationSummary) {
    // gfix -v -full -n on a database with one spoilt data page: exit code 0.
    const TGFixValidation damaged =
        ParseGFixValidation({"Summary of validation errors\n\n\tNumber of data page errors\t: 1\n"});
    EXPECT_TRUE(damaged.errorsFound);
    // Tabs do not survive in the summary: the leading one is dropped and the one before the colon
    // becomes a space.
    EXPECT_EQ(damaged.summary, std::vector<std::string>{"Number of data page errors : 1"});
    const TGFixValidation several = ParseGFixValidation(
        {"Summary of validation errors", "", "\tNumber of record level errors\t: 3", "\tNumber of index page errors\t: 2"});
    EXPECT_EQ(several.summary.size(), 2u);
    // A sound database: no output at all.
    EXPECT_FALSE(ParseGFixValidation({}).errorsFound);
    // A "Number of" line outside a summary is no error.
    EXPECT_FALSE(ParseGFixValidation({"Number of data page errors : 1"}).errorsFound);
}

TEST(FirebirdCheckTextTest, MainMessageOfAFailedTool) {
    // The "Statement failed" line carries only a code, so the line after it is the message.
    EXPECT_EQ(FbToolErrorLine({"Statement failed, SQLSTATE = HY000", "database /d/x.fdb shutdown",
                               "After line 0 in file /tmp/q.sql"}),
              "database /d/x.fdb shutdown");
    // Empty pieces are skipped, and a piece of several lines is cut to its first one.
    EXPECT_EQ(FbToolErrorLine({"", "Unable to complete network request to host \"127.0.0.1\".\n"
                                   "-Failed to establish a connection.\n"}),
              "Unable to complete network request to host \"127.0.0.1\".");
    EXPECT_EQ(FbToolErrorLine({"", ""}), "");
}

}  // namespace
}  // namespace tresorio
