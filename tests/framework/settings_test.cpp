// The settings ini and the standard folders where both systems behave
// alike. The ini's permissions and its replacement by another file:
// posix/settings_file_posix_test.cpp.
#include "framework/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/ini_file.h"
#include "platform/path.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;
using namespace tresorio;

namespace {

using test::ReadText;
using test::WriteText;

// `rel` ("a/b/", "/" between the parts) written the system's way.
std::string N(const std::string& rel) { return SlashesToNative(rel); }

// The lines of `text` ("\n" after each) as a new ini file has them, with
// the platform's line ends (ANewFileTakesThePlatformsEncodingAndLineEnds).
std::string NewFileLines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += PlainTextLineEnd();
        else out += c;
    }
    return out;
}

// A program folder of its own in a fresh temporary folder.
class SettingsTest : public ::testing::Test {
protected:
    // Makes just the folder. Googletest builds a new fixture for each test, so no ini or redirect
    // file carries over from another one.
    void SetUp() override { tree.Dir("root/Prog"); }
    // The folders and the defaults are shared by the whole process; an override left set here
    // would move the user data folder of the tests that follow.
    void TearDown() override {
        ResetStandardFolders();
        ApplicationQVDefaults().Clear();
    }
    // Called by the tests themselves and not from SetUp, because a redirect file or an override
    // must be in place before the folders are worked out.
    void Init() { InitStandardFolders({prog + "tresorio", "Tresorio", root, root}); }

    // The order of these three matters: members are initialised as declared, root is taken from
    // tree and prog from root.
    test::TempTree tree;
    const std::string root = tree.Path("root");
    const std::string prog = root + N("/Prog/");
};

}  // namespace

TEST_F(SettingsTest, NoRedirectFileKeepsEverythingInTheProgramFolder) {
    Init();
    const TStandardFolders& f = StandardFolders();
    EXPECT_EQ(f.ProgramDir, prog);
    EXPECT_EQ(f.UserDataDir, prog);
    EXPECT_EQ(f.SettingsIniFile, prog + "Tresorio.ini");
    EXPECT_EQ(f.LocalDataDir + "Forms.ini", prog + N("LocalData/Forms.ini"));
    EXPECT_EQ(f.DefaultBackupDir, prog + N("Backup/"));
    EXPECT_EQ(f.SettingsDir, prog);
    // The path is filled in even though no such file exists here.
    EXPECT_EQ(f.RedirectFile, prog + "Tresorio.set.ini");
}

TEST_F(SettingsTest, RedirectFileMovesUserDataAndIni) {
    struct Case {
        std::string userData, iniName, wantUserData, wantIni;
    };
    // Both names are relative to the program folder. In the third case "..\Shared" climbs out of
    // Prog to a sibling folder, while the ini stays under Prog and does not follow the user data.
    // In the last one the closing delimiter marks a folder, so the default file name is added to
    // it.
    const Case cases[] = {
        {"Data", "", "Prog/Data/", "Prog/Tresorio.ini"},
        {".\\Data\\", "", "Prog/Data/", "Prog/Tresorio.ini"},
        {"..\\Shared", "Cfg\\my.ini", "Shared/", "Prog/Cfg/my.ini"},
        {"", "other.ini", "Prog/", "Prog/other.ini"},
        {"", "Cfg\\", "Prog/", "Prog/Cfg/Tresorio.ini"},
    };
    for (const Case& c : cases) {
        std::string text = "[Program]\r\n";
        // An empty field leaves its line out, so the case tests a missing key and not an empty
        // value.
        if (!c.userData.empty()) text += "UserDataDirectory=" + c.userData + "\r\n";
        if (!c.iniName.empty()) text += "IniFileName=" + c.iniName + "\r\n";
        WriteText(prog + "Tresorio.set.ini", text);
        // Works the folders out again from the redirect file just written; without it the previous
        // case's result would be compared.
        Init();
        EXPECT_EQ(UserDataDir(), root + N("/" + c.wantUserData)) << c.userData;
        EXPECT_EQ(SettingsIniFile(), root + N("/" + c.wantIni)) << c.iniName;
        // The backup folder follows the user data, wherever that was moved.
        EXPECT_EQ(DefaultBackupDir(), UserDataDir() + N("Backup/"));
    }
    // An absolute folder stays as written.
    WriteText(prog + "Tresorio.set.ini", "[program]\nuserdatadirectory=" + root + "/abs\n");
    Init();
    // The closing delimiter is added, and the lower-case section and key names are still
    // recognised.
    EXPECT_EQ(UserDataDir(), root + N("/abs/"));
}

TEST_F(SettingsTest, OverrideInDefaultsWinsOverRedirectFile) {
    // Both sources name a folder, so the result tells which one won.
    WriteText(prog + "Tresorio.set.ini", "[Program]\nUserDataDirectory=Data\n");
    ApplicationQVDefaults().UsrDatDirDefaultOverride = "Other";
    Init();
    // The override is relative too and is resolved from the program folder.
    EXPECT_EQ(UserDataDir(), prog + N("Other/"));
}

TEST(FoldersTest, RelativeDirResolution) {
    struct Case {
        const char* name;
        const char* want;
    };
    // Either slash is accepted as a delimiter and the result ends in one. "./a/../b" is folded to
    // "b/" under the base, and "../../../.." asks for four levels up where the base has two, so it
    // stops at the root.
    const Case cases[] = {
        {"", "/base/dir/"},          {".\\", "/base/dir/"},       {"..\\", "/base/"},
        {"sub", "/base/dir/sub/"},   {"sub\\x\\", "/base/dir/sub/x/"}, {"/abs/x", "/abs/x/"},
        {"\\abs", "/abs/"},          {"./a/../b", "/base/dir/b/"}, {"../../../..", "/"},
    };
    // A name that starts with a delimiter is absolute on both systems (on
    // Windows: from the root of the current drive).
    for (const Case& c : cases) EXPECT_EQ(ResolveRelativeDir(c.name, "/base/dir/"), N(c.want)) << c.name;
    // The base folder may come without its closing delimiter.
    EXPECT_EQ(ResolveRelativeFile("log\\x.txt", "/p"), N("/p/log/x.txt"));
}

TEST_F(SettingsTest, UnchangedWriteLeavesTheFileAlone) {
    Init();
    ASSERT_TRUE(WriteIniValue("Main", "Key", "value"));
    const fs::path ini = test::Utf8Path(SettingsIniFile());
    auto stamp = fs::last_write_time(ini);
    // Moves the stamp an hour back, so that a rewrite would show even where file times are coarse
    // or the test runs within one tick.
    fs::last_write_time(ini, stamp - std::chrono::hours(1));
    // Read back because the file system may round the time it was given.
    stamp = fs::last_write_time(ini);
    // Differs from the stored line just in the case of its names, which does not count as a
    // change.
    EXPECT_TRUE(WriteIniValue("MAIN", "key", "value"));
    EXPECT_EQ(fs::last_write_time(ini), stamp);
    EXPECT_TRUE(WriteIniValue("Main", "Key", "other"));
    // The counterpart: a changed value does touch the file, so the equal stamp above was not an
    // accident of the clock.
    EXPECT_NE(fs::last_write_time(ini), stamp);
    EXPECT_EQ(ReadIniString("main", "KEY", ""), "other");
}

TEST_F(SettingsTest, AWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    Init();
    ASSERT_TRUE(WriteIniValue("Main", "Key", "value"));
    EXPECT_TRUE(WriteIniValue("Main", "Key", "other"));
    const std::string ini = SettingsIniFile();
    EXPECT_EQ(ReadText(ini), NewFileLines("[Main]\nKey=other\n"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(test::Utf8Path(FolderOfPath(ini))))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{NameOfPath(ini)});
}

TEST_F(SettingsTest, EmptyValueForMissingKeyCreatesTheKey) {
    Init();
    ASSERT_TRUE(WriteIniValue("Main", "Empty", ""));
    EXPECT_EQ(ReadText(SettingsIniFile()), NewFileLines("[Main]\nEmpty=\n"));
    EXPECT_EQ(ReadIniString("Main", "Empty", "def"), "");
}

TEST_F(SettingsTest, BlanksAroundAValueRoundTripInQuotes) {
    Init();
    ASSERT_TRUE(WriteIniValue("Main", "Lead", " x"));
    ASSERT_TRUE(WriteIniValue("Main", "Trail", "y "));
    EXPECT_EQ(ReadText(SettingsIniFile()), NewFileLines("[Main]\nLead=\" x\"\nTrail=\"y \"\n"));
    EXPECT_EQ(ReadIniString("Main", "Lead", ""), " x");
    EXPECT_EQ(ReadIniString("Main", "Trail", ""), "y ");
}

TEST_F(SettingsTest, BooleanWords) {
    Init();
    struct Case {
        const char* text;
        bool def, want;
    };
    // The default is set against the expected result for the recognised words, so falling back to
    // it would fail the case. "maybe" is not a known word and runs with both defaults to show that
    // each is returned. " YES " shows that blanks around the word are ignored.
    const Case cases[] = {
        {"ano", false, true},   {" YES ", false, true}, {"True", false, true}, {"1", false, true},
        {"ne", true, false},    {"no", true, false},    {"Not", true, false},  {"false", true, false},
        {"0", true, false},     {"maybe", true, true},  {"maybe", false, false}, {"", true, true},
    };
    for (const Case& c : cases) {
        WriteIniValue("Main", "GBAKBefore", std::string(c.text));
        EXPECT_EQ(ReadIniBool("Main", "GBAKBefore", c.def), c.want) << c.text;
    }
    EXPECT_TRUE(ReadIniBool("Main", "Missing", true));
}

TEST_F(SettingsTest, Integers) {
    Init();
    WriteIniValue("Main", "N", 42);
    EXPECT_EQ(ReadIniInteger("Main", "N", 7), 42);
    WriteIniValue("Main", "N", std::string("4x"));
    // The text has to be a number as a whole: "4x" gives the default 7, not the leading 4.
    EXPECT_EQ(ReadIniInteger("Main", "N", 7), 7);
    WriteIniValue("Main", "N", std::string("-12"));
    EXPECT_EQ(ReadIniInteger("Main", "N", 7), -12);
    WriteIniValue("Main", "B", true);
    // A boolean is stored as "1", one of the words ReadIniBool takes as true.
    EXPECT_EQ(ReadIniString("Main", "B", ""), "1");
}

TEST_F(SettingsTest, MissingMalformedAndUnreadableFilesReadAsEmpty) {
    Init();
    EXPECT_EQ(ReadIniString("A", "b", "def", "nosuch.ini"), "def");
    WriteText(prog + "bad.ini", std::string("\0\xff[[[=\n==\nkey\n[A\nb", 20));
    EXPECT_EQ(ReadIniInteger("Main", "x", 5, "bad.ini"), 5);
    // A folder where the file should be cannot be read or written.
    tree.Dir("root/Prog/dir.ini");
    // A read reports no failure and simply returns the default; the write below does report one.
    EXPECT_EQ(ReadIniString("A", "b", "def", "dir.ini"), "def");
    std::string error;
    EXPECT_FALSE(WriteIniValue("A", "b", "v", "dir.ini", 0, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SettingsTest, TextThatWouldBreakTheLineIsRefused) {
    Init();
    std::string error;
    // Written as it stands, this value would end its line early and add a section of its own with
    // a key in it.
    EXPECT_FALSE(WriteIniValue("Main", "Dir", "/data\n[Other]\nInjected=1", "", 0, &error));
    EXPECT_FALSE(error.empty());
    // The line would become "a=b=x", in which the name ends at the first equals sign, so it would
    // come back as key "a".
    EXPECT_FALSE(WriteIniValue("Main", "a=b", "x"));
    // The bracket would close the section header too early.
    EXPECT_FALSE(WriteIniValue("Ma]in", "a", "x"));
    // The refusals come before anything is created, so not even an empty ini is left behind.
    EXPECT_FALSE(fs::exists(SettingsIniFile()));
}

TEST_F(SettingsTest, OtherLinesOfTheFileAreKept) {
    Init();
    // Mixes a comment, an indented key, a line that is no key, blank lines and a second section,
    // to show what a write must carry over.
    const std::string text =
        "; comment\r\n[Main]\r\n  Key = old \r\nnot a key line\r\n\r\n[Other]\r\nz=1\r\n; tail\r\n";
    WriteText(SettingsIniFile(), text);
    // Finds the line in spite of the letter case. The line is rewritten without its blanks but
    // keeps the file's spelling: "  Key = old " becomes "Key=new", not "KEY=new".
    ASSERT_TRUE(WriteIniValue("main", "KEY", "new"));
    // A new key goes after the last filled line of its section, ahead of the blank line that
    // separates it from [Other].
    ASSERT_TRUE(WriteIniValue("Main", "Added", "a"));
    // A new section goes to the end after a blank line, with the CR LF line ends the file already
    // uses.
    ASSERT_TRUE(WriteIniValue("New", "k", "v"));
    EXPECT_EQ(ReadText(SettingsIniFile()),
              "; comment\r\n[Main]\r\nKey=new\r\nnot a key line\r\nAdded=a\r\n\r\n[Other]\r\nz=1\r\n; tail\r\n"
              "\r\n[New]\r\nk=v\r\n");
}

TEST_F(SettingsTest, WriteDefaultFlags) {
    Init();
    EXPECT_EQ(ReadIniString("S", "k", "d", "", 8), "d");
    EXPECT_FALSE(fs::exists(SettingsIniFile()));  // flag 8: only into an existing file
    EXPECT_EQ(ReadIniString("S", "k", "d", "sub/x.ini", iniWriteDefault), "d");
    EXPECT_EQ(ReadText(prog + "sub/x.ini"), NewFileLines("[S]\nk=d\n"));
    EXPECT_EQ(ReadIniString("S", "j", "e", "sub/x.ini", 8), "e");
    EXPECT_EQ(ReadIniString("S", "j", "other", "sub/x.ini"), "e");
}

TEST_F(SettingsTest, WholeSectionKeys) {
    Init();
    // The text replaces the section's lines. On reading, the lines are joined by a plain LF and
    // the blank after "b=" is gone.
    ASSERT_TRUE(WriteIniValue("Sec", "*", "a=1\r\nb= 2\nc=3"));
    EXPECT_EQ(ReadIniString("Sec", "*", ""), "a=1\nb=2\nc=3");
    // Each line is stored under its number, counted from 0, so the empty line in the middle keeps
    // its place.
    ASSERT_TRUE(WriteIniValue("List", "**", "x\n\ny"));
    EXPECT_EQ(ReadIniString("List", "**", ""), "x\n\ny");
    // Gaps in the numbering read as empty lines.
    WriteText(prog + "l.ini", "[L]\n2=c\n0=a\n");
    // The order comes from the numbers and not from the file: 0 gives "a", the absent 1 an empty
    // line, 2 gives "c".
    EXPECT_EQ(ReadIniString("L", "**", "", "l.ini"), "a\n\nc");
    // An empty text removes the section.
    ASSERT_TRUE(WriteIniValue("Sec", "*", ""));
    EXPECT_EQ(ReadIniString("Sec", "*", "none"), "none");
    // A missing section is written from the default lines when asked.
    EXPECT_EQ(ReadIniString("D", "**", "p\nq", "", iniWriteDefault), "p\nq");
    // The stored default is an ordinary numbered section: "p" is under 0 and "q" under 1.
    EXPECT_EQ(ReadIniString("D", "1", ""), "q");
}

namespace {

// Builds the bytes of a UTF-16 file, byte order mark first. Code units are copied without a check,
// so a lone surrogate passes through, which the refusal test further down relies on.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // For U+010D the high byte is 01 and the low byte 0D, so little-endian output is 0D 01 and
        // big-endian 01 0D.
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

}  // namespace

// The product's ini file in each encoding it comes in: saved unchanged it
// keeps every byte; a written value changes only its own line and the file
// stays in its encoding.
TEST(IniFileEncodingTest, EachEncodingIsKeptByteForByte) {
    // In windows-1250 the bytes DA and E8 are the first two letters of the new folder name. The
    // literal is split after \xE8 because a hex escape takes in every hex digit that follows, and
    // the "e" is one.
    struct Case {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"UTF-16LE with its mark",
         Utf16Bytes(u"; nastavení\r\n[Korvi]\r\nUserDataDirectory=C:\\Data\r\nJazyk=čeština\r\n", false),
         Utf16Bytes(u"; nastavení\r\n[Korvi]\r\nUserDataDirectory=D:\\Účty\r\nJazyk=čeština\r\n", false)},
        {"UTF-16BE with its mark",
         Utf16Bytes(u"[Korvi]\r\nUserDataDirectory=C:\\Data\r\n", true),
         Utf16Bytes(u"[Korvi]\r\nUserDataDirectory=D:\\Účty\r\n", true)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Korvi]\nUserDataDirectory=C:\\Data\nJazyk=čeština\n",
         "\xEF\xBB\xBF[Korvi]\nUserDataDirectory=D:\\Účty\nJazyk=čeština\n"},
        {"UTF-8", "[Korvi]\r\nUserDataDirectory=C:\\Data\r\nJazyk=čeština\r\n",
         "[Korvi]\r\nUserDataDirectory=D:\\Účty\r\nJazyk=čeština\r\n"},
        {"windows-1250", "; nastaven\xED\r\n[Korvi]\r\nUserDataDirectory=C:\\Data\r\nJazyk=\xE8" "e\x9Atina\r\n",
         "; nastaven\xED\r\n[Korvi]\r\nUserDataDirectory=D:\\\xDA\xE8ty\r\nJazyk=\xE8" "e\x9Atina\r\n"},
    };
    test::TempTree t;
    const std::string file = t.Path("korvi.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, c.before);
        TIniFileQV unchanged(file);
        // The value is the same text in each case, whatever encoding the file holds.
        EXPECT_EQ(unchanged.Ini().ReadString("Korvi", "UserDataDirectory", ""), "C:\\Data");
        ASSERT_TRUE(unchanged.Save());
        EXPECT_EQ(ReadText(file), c.before);
        std::string error;
        // The full path is given because this test sets up no standard folders.
        ASSERT_TRUE(WriteIniValue("Korvi", "UserDataDirectory", "D:\\Účty", file, 0, &error)) << error;
        EXPECT_EQ(ReadText(file), c.after);
        // A new object reads the file from disk, so this checks the bytes written and not text
        // kept in memory.
        EXPECT_EQ(TIniFileQV(file).Ini().ReadString("Korvi", "UserDataDirectory", ""), "D:\\Účty");
    }
}

// A file of plain ASCII reads alike in every encoding; the first other
// character is written the way the platform's programs read such a file:
// in the ANSI code page on Windows, in UTF-8 elsewhere. What cannot be held
// in the code page is refused, and a file already written so stays so.
TEST(IniFileEncodingTest, PlainAsciiFileTakesThePlatformsEncodingForOtherCharacters) {
    // With ASCII bytes alone the content does not tell the encoding, so the platform's rule has to
    // decide.
    const std::string before = "; nastaveni\r\n[Korvi]\r\nUserDataDirectory=C:\\Data\r\n";
    struct Case {
        const char* name;
        bool ansiPlatform;
        const char* value;
        bool written;
        std::string after;
    } cases[] = {
        {"ANSI platform", true, "D:\\\xC3\x9A\xC4\x8Dty", true,
         "; nastaveni\r\n[Korvi]\r\nUserDataDirectory=D:\\\xDA\xE8ty\r\n"},
        {"ANSI platform, ASCII value", true, "D:\\Data", true, "; nastaveni\r\n[Korvi]\r\nUserDataDirectory=D:\\Data\r\n"},
        {"ANSI platform, outside the code page", true, "D:\\\xE4\xB8\xAD", false, before},
        {"UTF-8 platform", false, "D:\\\xC3\x9A\xC4\x8Dty", true,
         "; nastaveni\r\n[Korvi]\r\nUserDataDirectory=D:\\\xC3\x9A\xC4\x8Dty\r\n"},
    };
    test::TempTree t;
    const std::string file = t.Path("korvi.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, before);
        TIniFileQV ini(file);
        // Set by hand so that both rules are tested on either system; the platform's own choice is
        // checked at the end.
        ini.AsciiBecomesAnsi = c.ansiPlatform;
        ini.Ini().WriteString("Korvi", "UserDataDirectory", c.value);
        EXPECT_EQ(ini.Save(), c.written);
        EXPECT_EQ(ReadText(file), c.after);
        // After a refusal the object still holds the value that cannot be written, so the further
        // save below would not apply.
        if (!c.written) continue;
        EXPECT_EQ(TIniFileQV(file).Ini().ReadString("Korvi", "UserDataDirectory", ""), c.value);
        // Written again, it keeps the encoding it now has.
        ini.Ini().WriteString("Korvi", "Jazyk", "\xC4\x8D" "e\xC5\xA1tina");
        ASSERT_TRUE(ini.Save());
        // Read afresh from the bytes. In the ANSI cases E8 is followed by a plain "e", which is
        // not valid UTF-8, so the two encodings can be told apart.
        EXPECT_EQ(TIniFileQV(file).Encoding(), c.ansiPlatform ? TTextEncoding::teAnsi1250 : TTextEncoding::teUtf8);
    }
    // The rule of this platform.
#ifdef _WIN32
    EXPECT_TRUE(TIniFileQV(file).AsciiBecomesAnsi);
#else
    EXPECT_FALSE(TIniFileQV(file).AsciiBecomesAnsi);
#endif
}

// A new ini file is written the way the platform's programs read such a
// file: on Windows in the ANSI code page (1250 on a Czech Windows, as the
// Windows half runs) with CR LF, elsewhere in UTF-8 with LF. A value the code
// page cannot hold is refused, and no file is made.
TEST(IniFileEncodingTest, ANewFileTakesThePlatformsEncodingAndLineEnds) {
    struct Case {
        const char* name;
        const char* value;
        const char* bytes;  // nullptr: refused
    } cases[] = {
#ifdef _WIN32
        {"Czech letters", "D:\\Zálohy\\Prodejna Třebíč",
         "[Z\xE1loha]\r\nSlo\x9Eka=D:\\Z\xE1lohy\\Prodejna T\xF8" "eb\xED\xE8\r\nJazyk=\xE8" "e\x9Atina\r\n"},
        {"outside the code page", "D:\\Sklad \xE4\xB8\xAD", nullptr},
#else
        {"Czech letters", "D:\\Zálohy\\Prodejna Třebíč",
         "[Záloha]\nSložka=D:\\Zálohy\\Prodejna Třebíč\nJazyk=čeština\n"},
        {"outside windows-1250", "D:\\Sklad \xE4\xB8\xAD",
         "[Záloha]\nSložka=D:\\Sklad \xE4\xB8\xAD\nJazyk=čeština\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree t;
        const std::string file = t.Path("Tresorio.ini");
        std::string error;
        EXPECT_EQ(WriteIniValue("Záloha", "Složka", c.value, file, 0, &error), c.bytes != nullptr) << error;
        if (!c.bytes) {
            EXPECT_NE(error, "");
            EXPECT_FALSE(FsExists(file));
            continue;
        }
        // A key added later takes the file's line ends.
        ASSERT_TRUE(WriteIniValue("Záloha", "Jazyk", "čeština", file, 0, &error)) << error;
        EXPECT_EQ(ReadText(file), c.bytes);
        EXPECT_EQ(ReadIniString("Záloha", "Složka", "", file), c.value);
    }
}

// What cannot be written back faithfully is not written at all: a value
// the file's code page has no letters for, and a UTF-16 file with a broken
// character that would not come back as it was.
TEST(IniFileEncodingTest, AWriteThatWouldChangeTheEncodingIsRefused) {
    // In the first case the lone byte E1 makes the file windows-1250, which has no place for the
    // Chinese character in the value. In the second the value is plain ASCII and harmless; the
    // broken character sits in a comment line that the write does not even touch.
    struct Case {
        const char* name;
        std::string bytes;
        const char* value;
    } cases[] = {
        {"a value outside windows-1250", "[Korvi]\r\nUserDataDirectory=C:\\Dat\xE1\r\n", "D:\\Data \xE4\xB8\xAD"},
        {"a lone surrogate in UTF-16", Utf16Bytes(u"[Korvi]\r\n; \xD800\r\nUserDataDirectory=C:\\Data\r\n", false),
         "D:\\Data"},
    };
    test::TempTree t;
    const std::string file = t.Path("korvi.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, c.bytes);
        std::string error;
        EXPECT_FALSE(WriteIniValue("Korvi", "UserDataDirectory", c.value, file, 0, &error));
        EXPECT_NE(error, "");
        // A refused write leaves the old bytes whole, with no part of the new value in them.
        EXPECT_EQ(ReadText(file), c.bytes);
    }
}
