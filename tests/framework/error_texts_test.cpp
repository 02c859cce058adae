// Loading the error texts: the built-in tables and their override files.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/builtin_resources.h"
#include "framework/err.h"
#include "framework/error_texts.h"
#include "framework/log.h"
#include "platform/fatal_exit.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// The loaded table is shared by the whole process, so TearDown empties it to keep one test's texts
// out of the next. The program name passed in Load picks the override file tresorio.errors.ini.
class ErrorTextsTest : public ::testing::Test {
protected:
    void TearDown() override { ClearErrorTexts(); }
    void Write(const std::string& name, const std::string& bytes) { tree.File(name, bytes); }
    void Load() { LoadErrorTextsFrom(tree.Root(), "tresorio"); }
    test::TempTree tree;
    // Declared after tree because members are initialised in declaration order and this one reads
    // tree.
    std::string prefix = tree.Root();
};

TEST_F(ErrorTextsTest, BuiltInTablesHoldTheProgramsCodes) {
    Load();
    TErrorTextMap table = ErrorTextTableSnapshot();
    EXPECT_EQ(table.count(1), 0u);  // "1=" and "4=" leave no template
    EXPECT_EQ(table.count(4), 0u);
    EXPECT_EQ(table.at(2), "Chyba:%s");
    EXPECT_EQ(table.at(5), "Neznámá chyba %s");
    for (int code = 101; code <= 165; ++code) EXPECT_EQ(table.count(code), 1u) << code;
    for (int code = 601; code <= 616; ++code) EXPECT_EQ(table.count(code), 1u) << code;
    for (int code = 651; code <= 663; ++code) EXPECT_EQ(table.count(code), 1u) << code;
    for (int code = 701; code <= 708; ++code) EXPECT_EQ(table.count(code), 1u) << code;
    EXPECT_EQ(table.count(801) + table.count(802), 2u);
    // Codes 2 and 5, then 101 to 165 (65), 601 to 616 (16), 651 to 663 (13), 701 to 708 (8), 801
    // and 802, and 11045. A code added to the built-in tables must be counted here too.
    EXPECT_EQ(table.size(), 2u + 65 + 16 + 13 + 8 + 2 + 1);
    // The table stores line ends as the characters backslash r backslash n. GetErrorTemplate turns
    // them into real ones, as the next check shows for 11045.
    EXPECT_EQ(table.at(146),
              "Nelze nastavit globální klávesovou zkratku %s\\r\\nPravděpodobně je stejná zkratka registrovaná "
              "jinou aplikací.");
    EXPECT_EQ(GetErrorTemplate(11045, "x"), "Nelze zastavit server.\r\n%s");
    EXPECT_EQ(FormatErrorText(11045, "Korvi Server"), "Nelze zastavit server.\r\nKorvi Server  ");
    EXPECT_EQ(FormatErrorText(130, ""), "Aplikace je již spuštěna!");
    EXPECT_EQ(BuiltInResourceText("NOSUCH"), "");
}

TEST_F(ErrorTextsTest, BeforeLoadingEveryCodeHasNoTemplate) {
    ClearErrorTexts();
    EXPECT_EQ(FormatErrorText(103, "x"), "x  ");
    EXPECT_EQ(FormatErrorText(103, ""), "Neznámá chyba ");
}

// An empty value removes the template, so 103 falls back to its bare parameter. The key abc is no
// number and lands on code 2. E013.4 becomes 10000000 + 13 * 100 + 4 = 10001304, and E013 without
// a sub-number gets 99 in that place, 10001399. Blanks before the equals sign do not count.
TEST_F(ErrorTextsTest, OverrideFilesReplaceExtendAndRemove) {
    Write("QVerrors.ini",
          "[ERRORSTRINGS]\n; comment\n// another = comment\n\n103=\n112=Služba %s nejede\n"
          "abc=Neznámý klíč %s\nno equals sign here\nE013.4  =Vedlejší %s\nE013 =Hlavní %s\n");
    Write("tresorio.errors.ini", "11045=Server %s stojí\r\n167=Obnova: %s\r\n");
    Load();
    EXPECT_EQ(FormatErrorText(103, "x"), "x  ");
    EXPECT_EQ(FormatErrorText(112, "A"), "Služba A nejede  ");
    EXPECT_EQ(FormatErrorText(2, "B"), "Neznámý klíč B  ");
    EXPECT_EQ(ErrorTextTableSnapshot().at(10001304), "Vedlejší %s");
    EXPECT_EQ(GetErrorTemplate(10001399, "x"), "Hlavní %s");
    EXPECT_EQ(ErrorCodeToStr(10001304), "E013.04");
    EXPECT_EQ(FormatErrorText(11045, "K"), "Server K stojí  ");
    EXPECT_EQ(FormatErrorText(167, "x"), "Obnova: x  ");
    EXPECT_EQ(FormatErrorText(113, "B"), "Nelze zastavit službu B  ");  // untouched rows stay
}

TEST_F(ErrorTextsTest, ValuesAreTakenUntrimmed) {
    Write("QVerrors.ini", "103= Soubor %s chybí \n");
    Load();
    EXPECT_EQ(ErrorTextTableSnapshot().at(103), " Soubor %s chybí ");
}

TEST_F(ErrorTextsTest, OverrideEncodings) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf8", "103=Soubor %s nenalezen – žluť\n"},
        {"utf8-bom", "\xEF\xBB\xBF" "103=Soubor %s nenalezen – žluť\n"},
        {"utf16le-bom", std::string("\xFF\xFE", 2)},
        {"utf16be-bom", std::string("\xFE\xFF", 2)},
    };
    std::u16string text = u"103=Soubor %s nenalezen – žluť\n";
    // The UTF-16 rows hold just their byte order mark so far. Each unit is appended in both
    // orders: ž, 017E, goes in as 7E 01 for little endian and 01 7E for big endian.
    for (char16_t c : text) {
        cases[2].bytes += static_cast<char>(c & 0xFF);
        cases[2].bytes += static_cast<char>(c >> 8);
        cases[3].bytes += static_cast<char>(c >> 8);
        cases[3].bytes += static_cast<char>(c & 0xFF);
    }
    for (const auto& c : cases) {
        Write("QVerrors.ini", c.bytes);
        Load();
        EXPECT_EQ(ErrorTextTableSnapshot().at(103), "Soubor %s nenalezen – žluť") << c.name;
    }
}

// E8 would open a three-byte sequence in UTF-8, but the t after it is no continuation byte. The
// file therefore cannot be UTF-8, which brings in the fallback.
TEST_F(ErrorTextsTest, OverrideThatIsNotUtf8IsReadAsWindows1250) {
    // "Chyba čtení" in windows-1250: č = E8, í = ED.
    Write("QVerrors.ini", "139=Chyba \xE8te\x6E\xED\r\n");
    Load();
    EXPECT_EQ(ErrorTextTableSnapshot().at(139), "Chyba čtení");
}

TEST_F(ErrorTextsTest, OverrideWithoutAnyEntryChangesNothing) {
    Write("QVerrors.ini", "just some text\r\nwithout entries\r\n");
    Write("tresorio.errors.ini", "");
    Load();
    EXPECT_EQ(ErrorTextTableSnapshot().at(103), "Soubor %s nebyl nalezen");
    EXPECT_EQ(ErrorTextTableSnapshot().at(11045), "Nelze zastavit server.\\r\\n%s");
}

// The other name starts with this program's name too, so a search by prefix alone would pick it up
// by mistake.
TEST_F(ErrorTextsTest, OtherProgramsOverrideIsNotRead) {
    Write("tresorio-cli.errors.ini", "11045=Jiný\n");
    Load();
    EXPECT_EQ(ErrorTextTableSnapshot().at(11045), "Nelze zastavit server.\\r\\n%s");
}

TEST_F(ErrorTextsTest, ResourceThatCannotBeReadIsLoggedAndLoadingGoesOn) {
    GlobalLogClearLastLines();
    LoadErrorTextsFrom(prefix, "tresorio", [](const std::string& name) -> std::string {
        if (name == "QVERRORS") throw std::runtime_error("broken");
        return "[ERRORSTRINGS]\n11045=Server\n";
    });
    auto lines = GlobalLogLastLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("ERRRES:runtime_error broken"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("4"), std::string::npos);
    EXPECT_EQ(ErrorTextTableSnapshot().at(11045), "Server");

    // With an override file present the failure is not logged.
    Write("QVerrors.ini", "103=x %s\n");
    // The ring still holds the failure line from above, which would spoil the check for an empty
    // log.
    GlobalLogClearLastLines();
    LoadErrorTextsFrom(prefix, "tresorio", [](const std::string& name) -> std::string {
        if (name == "QVERRORS") throw std::runtime_error("broken");
        return "";
    });
    EXPECT_TRUE(GlobalLogLastLines().empty());
    EXPECT_EQ(ErrorTextTableSnapshot().at(103), "x %s");
}

TEST_F(ErrorTextsTest, ResourceEndsAtItsFirstNul) {
    LoadErrorTextsFrom(prefix, "tresorio", [](const std::string& name) -> std::string {
        // The length 14 is six bytes, the NUL, six bytes and the closing NUL. The literal is split
        // because in one piece \0 and the digits 10 would be read as one octal escape.
        if (name == "QVERRORS") return std::string("103=a\n\0" "104=b\n", 14);
        return "";
    });
    EXPECT_EQ(ErrorTextTableSnapshot().count(103), 1u);
    EXPECT_EQ(ErrorTextTableSnapshot().count(104), 0u);
}

// Parsing merges into the table it is given, so the old row 5 is there to be removed by the empty
// value. A lone CR, CR LF and LF each end a line, and the key ends at the first equals sign, which
// leaves c=d for 3.
TEST(ErrorTextsParse, LineEndsAndComments) {
    TErrorTextMap table{{5, "old"}};
    ParseErrorTexts("[ERRORSTRINGS]\r1=a\r\n2=b\n  ; x=y\n  // z=w\n3=c=d\n5=", table);
    EXPECT_EQ(table, (TErrorTextMap{{1, "a"}, {2, "b"}, {3, "c=d"}}));
}

TEST(AppErrorHandlers, LoadFlagLoadsTheTexts) {
    ClearErrorTexts();
    SetAppErrorHandlers(false, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ErrorTextTableSnapshot().empty());
    SetAppErrorHandlers(true, nullptr, nullptr, ErrLogHandler);
    EXPECT_EQ(AppLogHandler(), &ErrLogHandler);
    EXPECT_EQ(ErrorTextTableSnapshot().at(103), "Soubor %s nebyl nalezen");
    ClearErrorTexts();
}

// Shows what the log holds when the process ends.
void PrintLogLines(const std::string&) {
    for (const auto& line : GlobalLogLastLines()) std::fprintf(stderr, "LOG %s\n", line.c_str());
}

TEST(FatalAppExit, LogsAndEndsTheProcess) {
    // The statement runs in a child process, so the test program survives the exit. The pattern is
    // matched against the child's stderr, which is why the hook prints the log lines there.
    EXPECT_EXIT(
        {
            SetFatalExitHook(PrintLogLines);
            FatalAppExitQV("Nedostatek mista");
        },
        ::testing::ExitedWithCode(1), "LOG .*FatalAppExitQV Fat.*ukon.*Nedostatek mista");
}

}  // namespace
}  // namespace tresorio
