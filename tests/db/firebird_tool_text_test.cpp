// Command lines, tool output and report texts of the Firebird tool driver.
#include "db/firebird_tool_text.h"

#include <gtest/gtest.h>

#include "framework/version_number.h"

namespace tresorio {
namespace {

// Checks the text functions behind the tool driver with plain values: no process, file or shared
// state is involved, so the tests can run in any order. One group reads tool output, where the
// gstat text gives the ODS version and the gbak banner a version that decides between two sets of
// switches. Another builds arguments and pairs a command line to run with one to log. The rest
// covers masking, error texts, size formatting and the final report. Matching is mostly exact,
// down to spaces and line ends, because these strings reach tools, logs and users.
TEST(FirebirdToolTextTest, GStatOdsVersion) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool ok;
        double version;
    } cases[] = {
        {"Firebird 3", {"Database \"/d/t.fdb\"", "Database header page information:", "\tFlags\t\t\t0",
                        "\tODS version\t\t12.0", "\tOldest transaction\t1"}, true, 12.0},
        {"Firebird 2.5", {"  ODS version  11.2  "}, true, 11.2},
        {"LF lines in one piece", {"Database header page information:\n\tODS version\t\t12.0\n\tFlags 0\n"}, true, 12.0},
        {"decimal comma", {"ODS version 11,1"}, true, 11.1},
        {"newer server's file", {"Wrong ODS version, expected 12, encountered 13"}, true, 13.0},
        {"later line wins", {"ODS version 11.2", "Wrong ODS version, expected 11, encountered 12"}, true, 12.0},
        {"case matters", {"ods version 12.0"}, false, 0},
        {"unreadable number", {"ODS version twelve"}, false, 0},
        {"none", {"please retry, giving a database name"}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        // Compared below only when parsing succeeds; for a failed parse the table makes no promise
        // about the number.
        double version = 0;
        EXPECT_EQ(ParseGStatODSVersion(c.lines, version), c.ok) << c.name;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(version, c.version) << c.name;
        }
    }
}

TEST(FirebirdToolTextTest, GBakVersionAndSwitches) {
    // Recorded from Debian's gbak -z (Firebird 3) and a 2.5 tool.
    const std::vector<std::string> fb3 = {"gbak:gbak version LI-V3.0.11.33637 Firebird 3.0",
                                          "gbak: ERROR:requires both input and output filenames",
                                          "gbak:Exiting before completion due to errors"};
    // The platform prefix and the V are dropped and the text ends at the next space:
    // "LI-V3.0.11.33637 Firebird 3.0" gives 3.0.11.33637. The error lines after it are normal, as
    // a probe passes no file names.
    EXPECT_EQ(ParseGBakVersionOutput(fb3), "3.0.11.33637");
    EXPECT_EQ(ParseGBakVersionOutput({"gbak:gbak version WI-V2.5.9.27139 Firebird 2.5"}), "2.5.9.27139");
    EXPECT_EQ(ParseGBakVersionOutput({"gbak: ERROR:unavailable database"}), "");

    // Parts are compared as numbers from the left, so 2.99 is below 3.0, and 3.0 itself passes.
    // Text that is no version counts as below, so a gbak that cannot be identified is treated like
    // an old one.
    const struct {
        const char* version;
        bool atLeast30;
    } versions[] = {{"3.0.11.33637", true}, {"3.0", true}, {"4.0.2", true},   {"2.5.9.27139", false},
                    {"2.99", false},       {"", false},    {"abc", false},    {"1.2.3.4.5", false}};
    for (const auto& v : versions) EXPECT_EQ(VersionAtLeast(v.version, "3.0"), v.atLeast30) << v.version;

    // The first flag says that the tool is at least 3.0, and false adds -k; the second adds
    // -ignore to the backup.
    EXPECT_EQ(GBakBackupSwitches(true, false), "-v -t -l -g");
    EXPECT_EQ(GBakBackupSwitches(false, false), "-v -t -l -k -g");
    EXPECT_EQ(GBakBackupSwitches(true, true), "-v -t -l -g -ignore");
    EXPECT_EQ(GBakRestoreSwitches(true), "-c -v");
    EXPECT_EQ(GBakRestoreSwitches(false), "-c -v -k");
}

TEST(FirebirdToolTextTest, CommandLinesForServerAndServerless) {
    // The result ends with a space so that further switches can follow directly; without a server
    // it is empty and the command line simply starts with them.
    EXPECT_EQ(FbServiceManagerSwitch("127.0.0.1/22705"), "-se 127.0.0.1/22705:service_mgr ");
    EXPECT_EQ(FbServiceManagerSwitch("[::1]/3050"), "-se [::1]/3050:service_mgr ");
    EXPECT_EQ(FbServiceManagerSwitch(""), "");
    EXPECT_EQ(FbDatabaseArgument("127.0.0.1/22705", "/d/olvemark.fdb"), "\"127.0.0.1/22705:/d/olvemark.fdb\"");
    // A quote inside the path is doubled so that it does not end the argument.
    EXPECT_EQ(FbDatabaseArgument("", "/d/my \"db\".fdb"), "\"/d/my \"\"db\"\".fdb\"");
    EXPECT_EQ(FbQuotedIfNeeded("/tmp/a.sql"), "/tmp/a.sql");
    EXPECT_EQ(FbQuotedIfNeeded("/tmp/a b.sql"), "\"/tmp/a b.sql\"");
    // Empty text still becomes a pair of quotes, otherwise the argument would vanish and the ones
    // after it would move up.
    EXPECT_EQ(FbQuotedIfNeeded(""), "\"\"");

    // Run carries no user or password, since the tool takes them from its environment. Log shows
    // the user and a fixed mask, which looks like a full command line without revealing even the
    // length of the password.
    const TFbParams p = FbParamsWithCredentials("-v -t -l -g", "SYSDBA", "\"/d/x.fdb\" \"/d/x.fbk\"");
    EXPECT_EQ(p.Run, "-v -t -l -g \"/d/x.fdb\" \"/d/x.fbk\"");
    EXPECT_EQ(p.Log, "-v -t -l -g -user SYSDBA -password \"***\" \"/d/x.fdb\" \"/d/x.fbk\"");
    EXPECT_EQ(FbToolStartLine(TFbTool::ftGBak, p.Log),
              "Start gbak -v -t -l -g -user SYSDBA -password \"***\" \"/d/x.fdb\" \"/d/x.fbk\"");
}

TEST(FirebirdToolTextTest, PasswordIsMaskedInAnyCase) {
    EXPECT_EQ(MaskPassword("a Tajne b TAJNE c", "tajne"), "a *** b *** c");
    // Case has to be folded beyond ASCII: Š matches š and é matches É. Plain ASCII folding would
    // leave this password in the log.
    EXPECT_EQ(MaskPassword("heslo Šéf", "šÉF"), "heslo ***");
    EXPECT_EQ(MaskPassword("nothing here", "x1"), "nothing here");
    EXPECT_EQ(MaskPassword("keep", ""), "keep");
}

TEST(FirebirdToolTextTest, ErrorTexts) {
    EXPECT_EQ(FbToolExitCodeText(TFbTool::ftGBak, 1), "Firebird GBak vrátil chybu č. 1\r\nZkontrolujte log Firebird");
    EXPECT_EQ(FbToolExitCodeText(TFbTool::ftGFix, 2), "Firebird GFix vrátil chybu č. 2\r\nZkontrolujte log Firebird");
    EXPECT_EQ(FbToolExitCodeText(TFbTool::ftISql, 3), "Firebird isql vrátil chybu č. 3\r\nZkontrolujte log Firebird");
    // The spelling differs between the tools and between the two functions: GBak stands without
    // .exe here, and isql is lower case in both.
    EXPECT_EQ(FbToolFailedText(TFbTool::ftGBak), "GBak vrátil chybný výsledek nebo neexistuje.");
    EXPECT_EQ(FbToolFailedText(TFbTool::ftGFix), "GFix.exe vrátil chybný výsledek nebo neexistuje.");
    EXPECT_EQ(FbToolFailedText(TFbTool::ftISql), "isql.exe vrátil chybný výsledek nebo neexistuje.");
    EXPECT_EQ(FbFolderNotFoundText("FirebirdServerKorviInstance"),
              "Nenalezena složka Firebird (je služba FirebirdServerKorviInstance nainstalovaná?)");
}

TEST(FirebirdToolTextTest, SizesAndReport) {
    // Units change at 1024, and sizes from 1 kB up show two decimals plus the exact bytes. For GB
    // the value is first cut to whole megabytes: one byte less than 1030 MB leaves 1029, and 1029
    // / 1024 = 1.0049 prints as 1,00, whereas dividing the bytes would print 1,01.
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1,00 kB (1024 B)"}, {1536, "1,50 kB (1536 B)"},
        {10485760, "10,00 MB (10485760 B)"}, {3221225472LL, "3,00 GB (3221225472 B)"},
        {1030LL * 1048576 - 1, "1,00 GB (1080033279 B)"}};  // GB from the 1029 whole megabytes
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(FbSizeText(bytes), text) << bytes;

    // 30 MB before and 20 MB after give 10 MB freed, which appears in both the text and the log
    // lines.
    const TGBakReport shrunk = GBakReport(30 * 1048576LL, 20 * 1048576LL, "Data/olvemark.FDBBAK");
    EXPECT_EQ(shrunk.Text,
              "Dokončeno OK\r\n\r\nVelikost databáze předtím:  30,00 MB (31457280 B)\r\n"
              "Uvolněno                          :  10,00 MB (10485760 B)\r\n"
              "Velikost databáze nyní     : 20,00 MB (20971520 B)\r\n\r\n"
              "Původní databáze uložena : Data/olvemark.FDBBAK");
    EXPECT_EQ(shrunk.LogLines, (std::vector<std::string>{"Fdb Size Before : 30,00 MB (31457280 B)",
                                                         "Fdb Size After  : 20,00 MB (20971520 B)",
                                                         "Fdb Freed Bytes : 10,00 MB (10485760 B)"}));

    // A restored file may be larger, here 1000 bytes growing to 2048. The freed line is then left
    // out instead of showing a negative size, so two log lines remain.
    const TGBakReport grown = GBakReport(1000, 2048, "x.FDBBAK");
    EXPECT_EQ(grown.Text.find("Uvolněno"), std::string::npos);
    EXPECT_EQ(grown.LogLines.size(), 2u);

    // A size of -1 means unknown. The text then drops the whole size block, even though the new
    // size is known, while the log still keeps the size after.
    const TGBakReport unknown = GBakReport(-1, 2048, "x.FDBBAK");
    EXPECT_EQ(unknown.Text, "Dokončeno OK\r\n\r\nPůvodní databáze uložena : x.FDBBAK");
    EXPECT_EQ(unknown.LogLines, (std::vector<std::string>{"Fdb Size After  : 2,00 kB (2048 B)"}));
}

}  // namespace
}  // namespace tresorio
