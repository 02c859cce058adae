/*
 * Checks how %NAME% macros in texts and file names turn into values, against a fixed world: a
 * pretend program folder, command line, clock and environment variable. The fixture installs that
 * world before each test and resets it afterwards, because the macros read it from process-wide
 * state. Plain text expansion is tested first, then the sources that can be replaced (program
 * version, extension, environment), and last the file-name functions, which also resolve the
 * result to an absolute path.
 */
#include "files/path_macros.h"

#include <gtest/gtest.h>

#include "framework/cmdline.h"
#include "framework/folders.h"
#include "framework/settings_locale.h"
#include "platform/path.h"
#include "support/pe_fixtures.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

using namespace tresorio;

namespace {

// An absolute path written "/opt/Prog/" the system's way: as it is on POSIX,
// "C:\opt\Prog\" on Windows.
std::string A(const std::string& posixForm) {
    // The parentheses matter: + binds tighter than ?:, so without them Windows would get just
    // "C:".
    return (kPathDelimiter == '\\' ? "C:" : "") + SlashesToNative(posixForm);
}

class PathMacrosTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPathMacros();
        InitStandardFolders({A("/opt/Prog/") + ExecutableFileName("tresorio"), "Tresorio", A("/home/op/"), A("/tmp")});
        ResetCmdLineQV(A("/opt/Prog/") + ExecutableFileName("tresorio") + " first \"second arg\"");
        // Monday 15 December 2025, 09:05:07.042
        SetPathMacroNow([] { return TDateTimeParts{2025, 12, 15, 9, 5, 7, 42}; });
    }
    // The clock set above, and an extension or version set inside a test, are undone by no other
    // call here than ResetPathMacros.
    void TearDown() override {
        ResetPathMacros();
        ResetStandardFolders();
        ResetCmdLineQV();
        ResetFormatSettingsQV();
    }
    // A member, so the variable exists before SetUp runs and outlives TearDown.
    test::ScopedEnvironment environment{{"TRESORIO_MACRO_TEST", "from-env"}};
};

}  // namespace

TEST_F(PathMacrosTest, Macros) {
    struct Case {
        const char* text;
        std::string want;
    };
    const std::string prog = A("/opt/Prog/");
    // An unknown name stays as written, while a known one without a value becomes empty:
    // %PARAMSTR5% vanishes, but %PARAMSTR10% is no macro, as one digit is accepted. In "%%APPDIR%"
    // the first percent sign is kept and the macro after it still expands. Backslashes in the text
    // are left alone here, on POSIX too.
    const Case cases[] = {
        {"%APPDIR%log\\x.txt", prog + "log\\x.txt"},
        {"%appdir%", prog},
        {"%NOSUCH%\\a.txt", "%NOSUCH%\\a.txt"},
        {"%PARAMSTR5%", ""},
        {"%PARAMSTR1%-%paramstr2%", "first-second arg"},
        {"%PARAMSTR10%", "%PARAMSTR10%"},
        {"%APPNAME%|%APPNAMENOEXT%", ExecutableFileName("tresorio") + "|tresorio"},
        {"%DATEDB%_%DATEDB2%_%TIMEDB%_%TIMEDB2%", "251215_20251215_090507_090507042"},
        {"%DATETIMEDB%|%DATETIMEDB2%", "251215_090507|20251215_090507_042"},
        {"%DATEDOW% %DATEDOWN% %DATEDOWNL%", "1 po pondělí"},
        {"%DATEDOM% %DATEDOY% %DATEWOM% %DATEWOY%", "15 349 3 51"},
        {"%DATESH%|%DATELO%|%TIMESH%|%TIMELO%", "15.12.2025|15. prosinec 2025|9:05|9:05:07"},
        {"%TMPDIR%", A("/tmp/")},
        {"%APPININAME%|%APPININAMENOPATH%|%APPINIPATH%", prog + "Tresorio.ini|Tresorio.ini|" + prog},
        {"%CALLDIR%|%LIBDIR%|%USRDATDIR%|%BAKDATDIR%",
         A("/home/op/") + "|" + prog + SlashesToNative("lib/") + "|" + prog + "|" + prog + SlashesToNative("Backup/")},
        {"%LOCALDATADIR%%INIDATDIR%%SETDATDIR%", prog + SlashesToNative("LocalData/") + prog + prog},
        {"%tresorio_macro_test%", "from-env"},
        {"100%", "100%"},
        {"%%APPDIR%", "%" + prog},
        {"no macro", "no macro"},
    };
    for (const Case& c : cases) EXPECT_EQ(PathMacrosExpanded(c.text), c.want) << c.text;
}

// APPVERSION is the running program's file version; a program without a
// version resource has the build's version.
TEST_F(PathMacrosTest, AppVersionIsTheProgramsFileVersion) {
    test::TempTree tree;
    const std::string versioned = tree.Path(ExecutableFileName("versioned")), bare = tree.Path("bare");
    // Fatal on failure, since the first expectation below needs this file's version.
    ASSERT_TRUE(test::MakePeFile(versioned, "--version 2.1.0.5"));
    tree.File("bare", "no program at all");
    InitStandardFolders({versioned, "Tresorio", A("/home/op/"), A("/tmp")});
    EXPECT_EQ(PathMacrosExpanded("v%APPVERSION%"), "v2.1.0.5");
    InitStandardFolders({bare, "Tresorio", A("/home/op/"), A("/tmp")});
    EXPECT_EQ(PathMacrosExpanded("%APPVERSION%"), TRESORIO_VERSION);
    // The bare program is still the current one, so this shows that a version set explicitly wins
    // over the build's.
    SetPathMacroAppVersion("9.9");
    EXPECT_EQ(PathMacrosExpanded("%APPVERSION%"), "9.9");
}

// The system's folders as the platform names them (on POSIX both are /etc/):
// absolute folders, the system's inside the Windows folder.
TEST_F(PathMacrosTest, SystemFoldersAreFoldersOfThisSystem) {
    const std::string windows = PathMacrosExpanded("%WINDIR%"), system = PathMacrosExpanded("%SYSDIR%");
    EXPECT_TRUE(IsAbsolutePath(windows)) << windows;
    EXPECT_EQ(windows.back(), kPathDelimiter) << windows;
    // rfind from position 0 can match only at the start, so this is a prefix test; equal folders
    // pass as well.
    EXPECT_EQ(system.rfind(windows, 0), 0u) << system << " lies in " << windows;
}

TEST_F(PathMacrosTest, LaterGroupsExpandValuesOfEarlierOnes) {
    // The extension runs between the program macros and the folder macros.
    SetPathMacroExtension([](std::string& text) {
        // 9 is the length of "%PRODUCT%". The extension edits the text in place and leaves it
        // alone when the name is absent, as replace at npos would throw.
        size_t p = text.find("%PRODUCT%");
        if (p != std::string::npos) text.replace(p, 9, "%APPDIR%%PARAMSTR1%");
    });
    EXPECT_EQ(PathMacrosExpanded("%PRODUCT%"), A("/opt/Prog/") + "first");
}

TEST_F(PathMacrosTest, TheEnvironmentIsTheOneCapturedAtStart) {
    CapturePathMacroEnvironment();
    // Must come after the capture: the expansion has to give the old value although the live
    // environment has changed.
    environment.Set("TRESORIO_MACRO_TEST", "changed");
    EXPECT_EQ(PathMacrosExpanded("%TRESORIO_MACRO_TEST%"), "from-env");
}

TEST_F(PathMacrosTest, FileNames) {
    const std::string prog = A("/opt/Prog/"), data = A("/data/");
    EXPECT_EQ(ExpandFileNameMacros("%APPDIR%log\\x.txt"), prog + SlashesToNative("log/x.txt"));
    EXPECT_EQ(ExpandFileNameMacros("%NOSUCH%\\a.txt", A("/data")), data + SlashesToNative("%NOSUCH%/a.txt"));
    EXPECT_EQ(ExpandFileNameMacros("db.fdb", data), data + "db.fdb");
    // The base counts as a folder even without a closing delimiter: /data/sub plus ../up/db.fdb
    // gives /data/up/db.fdb.
    EXPECT_EQ(ExpandFileNameMacros("..\\up\\db.fdb", A("/data/sub")), data + SlashesToNative("up/db.fdb"));
    EXPECT_EQ(ExpandFileNameMacros(A("/abs/./x")), A("/abs/x"));
    // With no base given, a relative name lands in the program folder, not in the calling folder
    // /home/op/.
    EXPECT_EQ(ExpandFileNameMacros("plain.txt"), prog + "plain.txt");
    EXPECT_EQ(ExpandFileNameInFolder("%USRDATDIR%Backup", "%DATEDB%.7z"), prog + SlashesToNative("Backup/251215.7z"));
    EXPECT_EQ(ExpandFileNameInFolder("rel", "x.txt", A("/base")), A("/base/rel/x.txt"));
}
