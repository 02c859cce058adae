// The rules of the main window that need no window: its settings, the backup
// list, the folder fields, closing during an action and the command-line mode.
#include <gtest/gtest.h>

#include "platform/path.h"

#include "app/backup_list.h"
#include "app/close_query.h"
#include "app/command_line_mode.h"
#include "app/window_folders.h"
#include "app/window_run_state.h"
#include "app/window_settings.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/settings.h"
#include "support/log_lines.h"
#include "support/program_folder.h"
#include "support/recording_dialogs.h"

namespace tresorio {
namespace {

using test::ReadText;
using test::WriteText;

struct DialogScope {
    explicit DialogScope(std::deque<bool> answers = {}) {
        shared.answers = std::move(answers);
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
    }
    ~DialogScope() { UnregisterWinMessages(); }
    test::RecordingDialogs::Shared shared;
};

TEST(WindowSettingsTest, DefaultsComeFromTheDesignAndReadingWritesNothing) {
    test::ProgramFolder folder;
    TWindowSettings s = LoadWindowSettings();
    EXPECT_EQ(s.DefaultDir, DefaultBackupDir());
    EXPECT_TRUE(s.IncLOG && s.IncSQL && s.IncERR);
    EXPECT_FALSE(s.IncFBK || s.GBAKBefore);
    EXPECT_EQ(folder.IniText(), "");
}

TEST(WindowSettingsTest, RoundTripAndDefaultDirKeptWhenSetBackToTheDefault) {
    test::ProgramFolder folder;
    TWindowSettings s;
    s.DefaultDir = "/srv/zalohy";
    s.GBAKBefore = true;
    s.IncLOG = false;
    s.IncFBK = true;
    SaveWindowSettings(s);
    EXPECT_EQ(LoadWindowSettings(), s);
    // Back to the default folder: the earlier stored value stays and is loaded again.
    s.DefaultDir = DefaultBackupDir();
    SaveWindowSettings(s);
    EXPECT_EQ(LoadWindowSettings().DefaultDir, "/srv/zalohy");
    EXPECT_NE(folder.IniText().find("GBAKBefore=1"), std::string::npos);
    EXPECT_NE(folder.IniText().find("LOG=0"), std::string::npos);
}

TEST(WindowSettingsTest, RestoreModeWrittenWhenMissingAndShiftCtrlForcesIt) {
    test::ProgramFolder folder;
    EXPECT_FALSE(ReadUserRestoreMode(false));
    EXPECT_NE(folder.IniText().find("UserRestoreMode=0"), std::string::npos);
    EXPECT_TRUE(ReadUserRestoreMode(true));
    WriteIniValue("General", "UserRestoreMode", true);
    EXPECT_TRUE(ReadUserRestoreMode(false));
}

// The LZMA2 blocks are the operator's choice: off while the key is missing,
// and reading it writes nothing.
TEST(WindowSettingsTest, Lzma2BlocksOffUnlessSet) {
    test::ProgramFolder folder;
    EXPECT_FALSE(ReadLzma2BlocksSetting());
    EXPECT_EQ(folder.IniText().find("LZMA2Blocks"), std::string::npos);
    WriteIniValue("General", "LZMA2Blocks", true);
    EXPECT_TRUE(ReadLzma2BlocksSetting());
}

TEST(WindowSettingsTest, Theme) {
    test::ProgramFolder folder;
    EXPECT_EQ(ReadThemeSetting(), "Golden Graphite");
    EXPECT_TRUE(WriteThemeSetting("Fusion"));
    EXPECT_EQ(ReadThemeSetting(), "Fusion");
    EXPECT_EQ(StyleMenuCaption("Fusion"), "Přepnout na [Fusion]");
}

TEST(BackupListTest, ListsHiddenBackupsNoFoldersAndKeepsTheSelectionWithoutCase) {
    test::TempTree tree;
    tree.File("b/Korvi_1.7z");
    tree.File("b/.skryta.7Z");
    tree.File("b/jine.zip");
    tree.Dir("b/slozka.7z");
    tree.File("b/sub/vnorena.7z");
    // Stored without a trailing delimiter: still lists the folder's backups.
    std::vector<TBackupEntry> entries = ListBackups(tree.Path("b"));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".skryta.7Z", "Korvi_1.7z"}));
    EXPECT_EQ(entries[BackupToSelect(entries, "korvi_1.7Z")].name, "Korvi_1.7z");
    EXPECT_EQ(BackupToSelect(entries, "gone.7z"), 0);
    EXPECT_EQ(BackupToSelect({}, "x"), -1);
    EXPECT_TRUE(ListBackups(tree.Path("missing")).empty());
}

// Both windows build the list's context menu from this rule.
TEST(BackupListTest, ContextMenuItemsActOnlyOnASelectedEntry) {
    for (const bool selected : {false, true}) {
        const std::vector<TBackupListMenuItem> items = BackupListMenuItems(selected);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(std::string(items[1].text), "Ověřit zálohu");
        EXPECT_EQ(items[2].command, TBackupListCommand::blcVerifyDatabase);
        EXPECT_EQ(std::string(items[2].text), "Ověřit i databázi");
        for (const TBackupListMenuItem& item : items) EXPECT_EQ(item.enabled, selected) << item.text;
    }
}

TEST(BackupListTest, DeletingAsksAndDeletesTheRightFile) {
    test::TempTree tree;
    tree.File("b/a.7z");
    tree.File("a.7z");
    {
        DialogScope no;  // the default answer is No
        EXPECT_FALSE(DeleteBackupAsked(tree.Path("b"), "a.7z"));
        ASSERT_EQ(no.shared.boxes.size(), 1u);
        EXPECT_EQ(no.shared.boxes[0].text, "Vymazat zálohu a.7z nenávratně z disku?");
        EXPECT_FALSE(no.shared.boxes[0].defaultIsOk);
    }
    EXPECT_TRUE(std::filesystem::exists(tree.Path("b/a.7z")));
    DialogScope yes({true});
    EXPECT_TRUE(DeleteBackupAsked(tree.Path("b"), "a.7z"));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("b/a.7z")));
    EXPECT_TRUE(std::filesystem::exists(tree.Path("a.7z")));
    // A file that cannot be deleted leaves the list all the same.
    EXPECT_TRUE((DialogScope({true}), DeleteBackupAsked(tree.Path("b"), "gone.7z")));
}

TEST(WindowFoldersTest, FieldExitsAndChooserStart) {
    test::ProgramFolder folder;
    // From the root: on Windows on the drive of the folder relative names are taken against.
    const std::string base = DefaultBackupDir();
    EXPECT_EQ(FolderFieldOnExit("/srv/z"), base.substr(0, PathRootLength(base)) + SlashesToNative("srv/z/"));
    EXPECT_EQ(FolderFieldOnExit("sub/../jine"), DefaultBackupDir() + "jine" + kPathDelimiter);
    EXPECT_EQ(FolderFieldOnExit(""), DefaultBackupDir());
    EXPECT_EQ(FolderChooserStart("/a/", "/b/"), "/a/");
    EXPECT_EQ(FolderChooserStart("", "/b/"), "/b/");
    EXPECT_EQ(FolderChooserStart(""), UserDataDir());
}

TEST(WindowFoldersTest, RememberedFoldersSkipWhileShiftIsHeld) {
    RememberedFolders::Clear();
    RememberedFolders::Remember("KORVIBACKUP", "/z/", false);
    EXPECT_EQ(RememberedFolders::Lookup("korvibackup", false), "/z/");
    EXPECT_EQ(RememberedFolders::Lookup("KORVIBACKUP", true), "");
    RememberedFolders::Remember("KORVIBACKUP", "/jinam/", true);
    EXPECT_EQ(RememberedFolders::Lookup("KORVIBACKUP", false), "/z/");
    RememberedFolders::Clear();
}

TEST(CloseQueryTest, AsksOnlyWhileAnActionRuns) {
    SetApplicationClosing(false);
    {
        DialogScope scope;
        EXPECT_TRUE(FormCloseQuery(false));
        EXPECT_TRUE(scope.shared.boxes.empty());
        // Answered No (the default): the window stays and the action goes on.
        EXPECT_FALSE(FormCloseQuery(true));
        ASSERT_EQ(scope.shared.boxes.size(), 1u);
        EXPECT_EQ(scope.shared.boxes[0].text, "Probíhá záloha / obnova. Přerušit?");
        EXPECT_FALSE(scope.shared.boxes[0].defaultIsOk);
        EXPECT_FALSE(ApplicationClosing());
    }
    DialogScope yes({true});
    EXPECT_TRUE(FormCloseQuery(true));
    EXPECT_TRUE(ApplicationClosing());
    SetApplicationClosing(false);
}

// The desktop session ends: the window may close in every state without a
// question, the line is logged, and a running action is told to give up.
TEST(CloseQueryTest, EndOfTheSessionClosesWithoutAskingAndIsLogged) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "action running" : "idle");
        SetApplicationClosing(false);
        DialogScope scope({false});
        GlobalLogClearLastLines();
        EXPECT_TRUE(FormCloseQuery(running, true));
        EXPECT_TRUE(scope.shared.boxes.empty());
        EXPECT_TRUE(test::LogHas(kSystemShuttingDownLine));
        EXPECT_EQ(ApplicationClosing(), running);
    }
    SetApplicationClosing(false);
}

TEST(CommandLineModeTest, BackupWinsAndTheFileValue) {
    struct Case {
        const char* line;
        TCmdLineAction action;
        int index;
        const char* file;
    } cases[] = {
        {"tresorio /backup /restore /filename:x.7z", TCmdLineAction::claBackup, 2, "x.7z"},
        {"tresorio -RESTORE /filename=/z/y.7z", TCmdLineAction::claRestore, 3, "/z/y.7z"},
        {"tresorio /backup /file:x.7z", TCmdLineAction::claBackup, 2, "x.7z"},  // the help text's form
        {"tresorio /verify /file:x.7z", TCmdLineAction::claVerify, 3, "x.7z"},  // shown as a source
        {"tresorio /debug", TCmdLineAction::claNone, -1, ""},
    };
    for (const Case& c : cases) {
        ResetCmdLineQV(c.line);
        TCmdLineMode mode = ReadCmdLineMode();
        EXPECT_EQ(mode.action, c.action) << c.line;
        EXPECT_EQ(mode.actionIndex, c.index) << c.line;
        EXPECT_EQ(mode.fileName, c.file) << c.line;
    }
    ResetCmdLineQV("tresorio /restore");
    EXPECT_EQ(ReadCmdLineMode().missingFileText, "Nebyl zadán zdrojový soubor!");
    // A check goes with no action; the backup still wins over the restore.
    for (const char* line : {"tresorio /restore /verify /file:x.7z", "tresorio /verify /backup /file:x.7z",
                             "tresorio -verify -backup -restore"}) {
        ResetCmdLineQV(line);
        EXPECT_EQ(ReadCmdLineMode().usageError, kVerifyWithActionText) << line;
    }
    for (const char* line : {"tresorio /verify /file:x.7z", "tresorio /backup /restore /file:x.7z"}) {
        ResetCmdLineQV(line);
        EXPECT_EQ(ReadCmdLineMode().usageError, "") << line;
    }
    ResetCmdLineQV();
}


// Every view of the window closes, keeps or cancels as the run state says: a
// running action is asked about once, No keeps it running, Yes cancels it
// and the window closes when it ends; the end of the session asks nothing.
TEST(WindowRunStateTest, ClosingWhileAnActionRuns) {
    struct Case {
        const char* what;
        bool running;
        bool sessionEnds;
        std::deque<bool> answers;
        std::vector<TCloseStep> steps;  // what two closes in a row give
        size_t boxes;
        bool closesWhenDone;
    } cases[] = {
        {"idle", false, false, {}, {TCloseStep::csClose, TCloseStep::csClose}, 0, false},
        {"running, No twice", true, false, {false, false}, {TCloseStep::csKeep, TCloseStep::csKeep}, 2, false},
        {"running, Yes once", true, false, {true}, {TCloseStep::csCancelAndHide, TCloseStep::csCancelAndHide}, 1, true},
        {"session ends, running", true, true, {false}, {TCloseStep::csCancelAndHide, TCloseStep::csCancelAndHide}, 0,
         true},
        {"session ends, idle", false, true, {}, {TCloseStep::csClose, TCloseStep::csClose}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetApplicationClosing(false);
        ProcessCancel().Reset();
        DialogScope scope(c.answers);
        TWindowRunState state;
        if (c.sessionEnds) state.SessionEnding();
        for (TCloseStep expected : c.steps) EXPECT_EQ(state.CloseRequested(c.running), expected);
        EXPECT_EQ(scope.shared.boxes.size(), c.boxes);
        EXPECT_EQ(state.ActionEnded(), c.closesWhenDone);
        // A cancelled action gives up on the process's cancel source.
        EXPECT_EQ(ProcessCancel().CancelRaised(), c.closesWhenDone);
    }
    SetApplicationClosing(false);
    ProcessCancel().Reset();
}

// The first activation starts the command-line mode once, never while an
// action runs or the selector is disabled; a missing file is said and no
// action runs; the window closes after a started action unless it could not start.
TEST(WindowRunStateTest, CommandLineModeOfTheFirstActivation) {
    struct Case {
        const char* line;
        bool selectorEnabled;
        bool running;
        bool start;
        const char* error;
        TCmdLineAction action;
    } cases[] = {
        {"tresorio /backup /filename:x.7z", true, false, true, "", TCmdLineAction::claBackup},
        {"tresorio /backup /filename:x.7z", false, false, false, "", TCmdLineAction::claNone},
        {"tresorio /backup /filename:x.7z", true, true, false, "", TCmdLineAction::claNone},
        {"tresorio /restore", true, false, true, kNoSourceFileText, TCmdLineAction::claRestore},
        {"tresorio /verify /backup /filename:x.7z", true, false, true, kVerifyWithActionText,
         TCmdLineAction::claBackup},
        {"tresorio /debug", true, false, false, "", TCmdLineAction::claNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetCmdLineQV(c.line);
        TWindowRunState state;
        TCmdLineStart s = state.FirstActivation(c.selectorEnabled, c.running, "Tresorio pro Korvi");
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(s.errorText, c.error);
        if (!s.start) continue;
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.caption.rfind("Tresorio pro Korvi - ", 0), 0u) << s.caption;
        EXPECT_EQ(state.ActionEnded(), s.errorText.empty());
        // Once only, however often the window becomes active again.
        EXPECT_FALSE(state.FirstActivation(true, false, "x").start);
        state.CommandLineStartFailed();
        EXPECT_FALSE(state.ActionEnded());
    }
    ResetCmdLineQV();
}

}  // namespace
}  // namespace tresorio
