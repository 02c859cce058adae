#include "files/path_macros.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/cmdline.h"
#include "framework/folders.h"
#include "framework/settings_locale.h"

using namespace tresorio;

namespace {

class PathMacrosTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TRESORIO_MACRO_TEST", "from-env", 1);
        ResetPathMacros();
        InitStandardFolders({"/opt/Prog/tresorio", "Tresorio", "/home/op/", "/tmp"});
        ResetCmdLineQV("/opt/Prog/tresorio first \"second arg\"");
        // Monday 15 December 2025, 09:05:07.042
        SetPathMacroNow([] { return TDateTimeParts{2025, 12, 15, 9, 5, 7, 42}; });
    }
    void TearDown() override {
        ResetPathMacros();
        ResetStandardFolders();
        ResetCmdLineQV();
        ResetFormatSettingsQV();
        ::unsetenv("TRESORIO_MACRO_TEST");
    }
};

}  // namespace

TEST_F(PathMacrosTest, Macros) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"%APPDIR%log\\x.txt", "/opt/Prog/log\\x.txt"},
        {"%appdir%", "/opt/Prog/"},
        {"%NOSUCH%\\a.txt", "%NOSUCH%\\a.txt"},
        {"%PARAMSTR5%", ""},
        {"%PARAMSTR1%-%paramstr2%", "first-second arg"},
        {"%PARAMSTR10%", "%PARAMSTR10%"},
        {"%APPNAME%|%APPNAMENOEXT%", "tresorio|tresorio"},
        {"%DATEDB%_%DATEDB2%_%TIMEDB%_%TIMEDB2%", "251215_20251215_090507_090507042"},
        {"%DATETIMEDB%|%DATETIMEDB2%", "251215_090507|20251215_090507_042"},
        {"%DATEDOW% %DATEDOWN% %DATEDOWNL%", "1 po pondělí"},
        {"%DATEDOM% %DATEDOY% %DATEWOM% %DATEWOY%", "15 349 3 51"},
        {"%DATESH%|%DATELO%|%TIMESH%|%TIMELO%", "15.12.2025|15. prosinec 2025|9:05|9:05:07"},
        {"%WINDIR%|%SYSDIR%|%TMPDIR%", "/etc/|/etc/|/tmp/"},
        {"%APPININAME%|%APPININAMENOPATH%|%APPINIPATH%", "/opt/Prog/Tresorio.ini|Tresorio.ini|/opt/Prog/"},
        {"%CALLDIR%|%LIBDIR%|%USRDATDIR%|%BAKDATDIR%", "/home/op/|/opt/Prog/lib/|/opt/Prog/|/opt/Prog/Backup/"},
        {"%LOCALDATADIR%%INIDATDIR%%SETDATDIR%", "/opt/Prog/LocalData//opt/Prog//opt/Prog/"},
        {"%tresorio_macro_test%", "from-env"},
        {"100%", "100%"},
        {"%%APPDIR%", "%/opt/Prog/"},
        {"no macro", "no macro"},
    };
    for (const Case& c : cases) EXPECT_EQ(PathMacrosExpanded(c.text), c.want) << c.text;
}

TEST_F(PathMacrosTest, LaterGroupsExpandValuesOfEarlierOnes) {
    // The extension runs between the program macros and the folder macros.
    SetPathMacroExtension([](std::string& text) {
        size_t p = text.find("%PRODUCT%");
        if (p != std::string::npos) text.replace(p, 9, "%APPDIR%%PARAMSTR1%");
    });
    EXPECT_EQ(PathMacrosExpanded("%PRODUCT%"), "/opt/Prog/first");
}

TEST_F(PathMacrosTest, TheEnvironmentIsTheOneCapturedAtStart) {
    CapturePathMacroEnvironment();
    ::setenv("TRESORIO_MACRO_TEST", "changed", 1);
    EXPECT_EQ(PathMacrosExpanded("%TRESORIO_MACRO_TEST%"), "from-env");
}

TEST_F(PathMacrosTest, FileNames) {
    EXPECT_EQ(ExpandFileNameMacros("%APPDIR%log\\x.txt"), "/opt/Prog/log/x.txt");
    EXPECT_EQ(ExpandFileNameMacros("%NOSUCH%\\a.txt", "/data"), "/data/%NOSUCH%/a.txt");
    EXPECT_EQ(ExpandFileNameMacros("db.fdb", "/data/"), "/data/db.fdb");
    EXPECT_EQ(ExpandFileNameMacros("..\\up\\db.fdb", "/data/sub"), "/data/up/db.fdb");
    EXPECT_EQ(ExpandFileNameMacros("/abs/./x"), "/abs/x");
    EXPECT_EQ(ExpandFileNameMacros("plain.txt"), "/opt/Prog/plain.txt");
    EXPECT_EQ(ExpandFileNameInFolder("%USRDATDIR%Backup", "%DATEDB%.7z"), "/opt/Prog/Backup/251215.7z");
    EXPECT_EQ(ExpandFileNameInFolder("rel", "x.txt", "/base"), "/base/rel/x.txt");
}
