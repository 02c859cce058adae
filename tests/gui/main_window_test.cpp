// The window on the offscreen platform: pages, settings, the Go command on
// its worker thread with Cancel, closing during an action, and a picture of
// the window in every style (kept under the build folder for people to see).
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <regex>
#include <thread>

#include "app/backup_list.h"
#include "app/command_line_mode.h"
#include "app/job.h"
#include "app/window_action.h"
#include "app/window_folders.h"
#include "framework/cmdline.h"
#include "framework/operation.h"
#include "support/discoverable_installation.h"
#include "support/log_lines.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/form_loader.h"
#include "framework/progress.h"
#include "framework/settings.h"
#include "framework/settings_registry.h"
#include "gui/button_edit.h"
#include "gui/visual_styles.h"
#include "support/program_folder.h"
#include "support/prompt_dialogs.h"
#include "support/recording_dialogs.h"
#include "widget_lookup.h"

namespace tresorio::gui {
namespace {

using test::Child;
using test::Click;

bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

// No installation in these tests: discovery finds nothing to log.
TWindowHooks NoDiscovery() {
    TWindowHooks hooks;
    hooks.discover = [](TKorviTresorio&, bool, bool) {};
    return hooks;
}

// An action that runs until it is cancelled; `started` and `cancelSeen` tell how far it came.
TWindowHooks RunsUntilCancelled(std::atomic<bool>& started, std::atomic<bool>& cancelSeen) {
    TWindowHooks hooks = NoDiscovery();
    hooks.runAction = [&](TKorviTresorio&, const TActionRequest&) {
        started = true;
        while (!ProcessCancel().StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancelSeen = true;
    };
    return hooks;
}

// A job whose work is the test's.
class TestJob : public TJob {
public:
    TestJob(TKorviTresorio& installation, std::function<TOpResult()> work)
        : TJob(installation, ProcessOperation()), fWork(std::move(work)) {}

private:
    TOpResult Work() override { return fWork(); }
    std::string OutcomeSubject() const override { return ""; }
    std::function<TOpResult()> fWork;
};

class MainWindowTest : public ::testing::Test {
protected:
    test::ProgramFolder folder;
};

TEST_F(MainWindowTest, TheFourActionsSwitchPagesAndTheSharedControlsFollow) {
    TMainWindow w(NoDiscovery());
    w.show();
    auto* pages = Child<QStackedWidget>(w, "pcSettings");
    auto* info = Child<QLabel>(w, "lblInfo");
    EXPECT_EQ(w.windowTitle(), "Tresorio pro Korvi");
    EXPECT_EQ(w.minimumSize(), QSize(720, 360));
    EXPECT_FALSE(Child<QPushButton>(w, "btnCancel")->isEnabled());
    for (int i : {1, 2, 3, 0}) {
        Click(Child<QRadioButton>(w, QString("GroupBox1Item%1").arg(i).toUtf8().constData()));
        EXPECT_EQ(pages->currentIndex(), i);
        EXPECT_EQ(info->text(), QString::fromUtf8(WindowActionText(i)));
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(info));
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(Child<QPushButton>(w, "btnSetting")));
    }
    Click(Child<QPushButton>(w, "btnSetting"));
    EXPECT_EQ(pages->currentIndex(), TMainWindow::kSettingsPage);
    Click(Child<QPushButton>(w, "btnSettingsBack"));
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(MainWindowTest, TheSettingsPageRoundTripsThroughTheSettingsFile) {
    {
        TMainWindow w(NoDiscovery());
        w.show();
        Click(Child<QPushButton>(w, "btnSetting"));
        Click(Child<QCheckBox>(w, "cbInsLOG"));
        Click(Child<QCheckBox>(w, "cbInsFBK"));
        Click(Child<QCheckBox>(w, "chDoGBAK"));
        Click(Child<QPushButton>(w, "btnSettingsBack"));
    }
    EXPECT_EQ(ReadIniString("IncludeExt", "LOG", "?"), "0");
    EXPECT_EQ(ReadIniString("IncludeExt", "FBK", "?"), "1");
    EXPECT_EQ(ReadIniString("General", "GBAKBefore", "?"), "1");
    TMainWindow again(NoDiscovery());
    EXPECT_FALSE(Child<QCheckBox>(again, "cbInsLOG")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(again, "cbInsSQL")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(again, "cbInsFBK")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(again, "chDoGBAK")->isChecked());
}

TEST_F(MainWindowTest, ThePlacementIsStoredThroughTheFormLoaderAndRestored) {
    {
        TMainWindow w(NoDiscovery());
        w.show();
        w.move(60, 40);
        w.resize(760, 420);
        EXPECT_TRUE(w.close());
    }
    std::string forms = test::ReadText(TFormLoader::FormsIniFile());
    for (const char* line : {"[Forms\\KorviTresorio]", "Left=60", "Top=40", "Width=760", "Height=420", "WindowState=0"})
        EXPECT_NE(forms.find(line), std::string::npos) << line << "\n" << forms;
    {
        TMainWindow w(NoDiscovery());
        EXPECT_EQ(w.pos(), QPoint(60, 40));
        EXPECT_EQ(w.size(), QSize(760, 420));
        w.showMaximized();
        ASSERT_TRUE(WaitFor([&] { return w.isMaximized(); }));
        EXPECT_TRUE(w.close());
    }
    // Maximised: the state, and the normal rectangle rather than the screen's.
    forms = test::ReadText(TFormLoader::FormsIniFile());
    for (const char* line : {"WindowState=2", "Left=60", "Width=760"})
        EXPECT_NE(forms.find(line), std::string::npos) << line << "\n" << forms;
    TMainWindow maximised(NoDiscovery());
    maximised.show();
    EXPECT_TRUE(maximised.isMaximized());
    // The normal rectangle stays the one the operator gave it.
    EXPECT_EQ(maximised.normalGeometry().size(), QSize(760, 420));
}

TEST_F(MainWindowTest, TheStyleMenuListsEveryStyleAndSwitchingAsksForARestart) {
    test::RecordingDialogs::Shared shared;
    RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
    ASSERT_TRUE(ApplyVisualStyle("Golden Graphite"));
    const QStringList styles = AvailableStyleNames();
    ASSERT_GE(styles.size(), 2);
    const QString other = styles.at(1);
    TMainWindow w(NoDiscovery());
    w.show();
    QStringList captions, checked;
    // The menu is modal: it is read and answered once it is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return ADD_FAILURE() << "no style menu";
        for (QAction* item : menu->actions()) {
            captions << item->text();
            if (item->isChecked()) checked << item->text();
            if (item->data().toString() == other) menu->setActiveAction(item);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Click(Child<QToolButton>(w, "ThemeBut"));
    QStringList expected;
    for (const QString& name : styles) expected << "Přepnout na [" + name + "]";
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(checked, QStringList{"Přepnout na [Golden Graphite]"});
    EXPECT_EQ(CurrentVisualStyle(), other);
    EXPECT_EQ(ReadIniString("General", "Theme", "?"), other.toStdString());
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].kind, dkInfo);
    EXPECT_EQ(shared.boxes[0].text, "Pro dokončení změny restartujte aplikaci");
    UnregisterWinMessages();
    ApplyVisualStyle("Golden Graphite");
}

TEST_F(MainWindowTest, TheBackupListShowsTheFolderAndKeepsTheSelection) {
    folder.Tree().File("zalohy/a.7z");
    folder.Tree().File("zalohy/b.7z");
    TMainWindow w(NoDiscovery());
    w.show();
    auto* dir = Child<TButtonEdit>(w, "e1BackupDir");
    dir->setText(QString::fromStdString(folder.Tree().Path("zalohy")));  // no trailing delimiter
    Click(Child<QRadioButton>(w, "GroupBox1Item1"));
    auto* list = Child<QTreeWidget>(w, "BackupList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->findItems("b.7z", Qt::MatchExactly).value(0));
    folder.Tree().File("zalohy/c.7z");
    w.GroupBox1Click();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->currentItem()->text(0), "b.7z");
}

// "Spusť" on the list restores the entry shown selected, of the folder the
// list shows, even when the backup folder field says another folder by now
// (the settings page copies its folder there) and the list was not filled
// again since.
TEST_F(MainWindowTest, TheListRestoresTheSelectedEntryOfTheFolderItShows) {
    folder.Tree().File("zalohy/a.7z");
    folder.Tree().File("zalohy/b.7z");
    folder.Tree().File("jinde/b.7z");
    std::vector<TActionRequest> runs;
    TWindowHooks hooks = NoDiscovery();
    hooks.runAction = [&](TKorviTresorio&, const TActionRequest& r) { runs.push_back(r); };
    TMainWindow w(hooks);
    w.show();
    auto* dir = Child<TButtonEdit>(w, "e1BackupDir");
    dir->setText(QString::fromStdString(folder.Tree().Path("zalohy")));
    Click(Child<QRadioButton>(w, "GroupBox1Item1"));
    auto* list = Child<QTreeWidget>(w, "BackupList");
    list->setCurrentItem(list->findItems("b.7z", Qt::MatchExactly).value(0));
    dir->setText(QString::fromStdString(folder.Tree().Path("jinde")));
    Click(Child<QPushButton>(w, "btnGO"));
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].action, waRestoreFromList);
    EXPECT_EQ(BackupFilePath(runs[0].backupDir, runs[0].selectedBackup), folder.Tree().Path("zalohy/b.7z"));
}

// F1 in the window opens the installed guide, from whichever control has
// the focus; a missing one is named in the pane.
TEST_F(MainWindowTest, F1OpensTheGuideOrNamesTheMissingFile) {
    std::vector<std::string> opened;
    TWindowHooks hooks = NoDiscovery();
    hooks.openDocument = [&](const std::string& path, int&) {
        opened.push_back(path);
        return true;
    };
    TMainWindow w(hooks);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::string guide = folder.Tree().Path("Prog/navod/navod.html");
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(WaitFor([&] { return w.LogText().contains(QString::fromStdString("Návod nebyl nalezen: " + guide)); }))
        << w.LogText().toStdString();

    folder.Tree().File("Prog/navod/navod.html", "<html></html>");
    auto* list = Child<QTreeWidget>(w, "BackupList");
    Click(Child<QRadioButton>(w, "GroupBox1Item1"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F1);
    EXPECT_EQ(opened, std::vector<std::string>{guide});
}

// An installation for the window to discover, and its own temporary folder.
class InstalledWindowTest : public MainWindowTest {
protected:
    test::DiscoverableInstallation install{folder};
};

TEST_F(InstalledWindowTest, GoRunsOnAWorkerAndCancelStopsIt) {
    std::atomic<bool> started{false};
    TWindowHooks hooks;
    hooks.procedures.run[waBackupToFile] = [&](TKorviTresorio& p, const TActionRequest& r) {
        EXPECT_EQ(r.targetFile, "/z/x.7z");
        TestJob(p, [&] {
            GlobalProgress(0, 100, "Záloha", paEnabled);
            started = true;
            for (int i = 0; GlobalProgress(i % 100, 100, "Záloha programů"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            p.AddLogLine("Přerušeno uživatelem.");
            return TOpResult::orCancelled;
        }).Run();
    };
    TMainWindow w(hooks);
    w.show();
    EXPECT_TRUE(w.LogText().contains(QString::fromStdString(install.Dir())));
    Click(Child<QRadioButton>(w, "GroupBox1Item2"));
    Child<TButtonEdit>(w, "e3BackupFileName")->setText("/z/x.7z");
    ProcessCancel().RequestCancel();  // left over from an earlier action
    Click(Child<QPushButton>(w, "btnGO"));
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    EXPECT_FALSE(ProcessCancel().CancelRaised());
    // The window stays responsive and its action controls are disabled.
    EXPECT_TRUE(w.ActionRunning());
    EXPECT_FALSE(Child<QWidget>(w, "GroupBox1")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "btnGO")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(w, "btnRefresh")->isEnabled());
    auto* cancel = Child<QPushButton>(w, "btnCancel");
    ASSERT_TRUE(WaitFor([&] { return cancel->isEnabled(); }));
    Click(cancel);
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    EXPECT_TRUE(ProcessCancel().CancelRaised());
    EXPECT_TRUE(w.LogText().contains(QString::fromUtf8("Přerušeno uživatelem.")));
    EXPECT_TRUE(Child<QWidget>(w, "GroupBox1")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "btnGO")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(w, "btnRefresh")->isEnabled());
    EXPECT_EQ(Child<QStackedWidget>(w, "pcSettings")->currentIndex(), waBackupToFile);
    ProcessCancel().Reset();
}

// "Zrušit" follows the job: enabled while what it does can be cut, not in a
// step that must finish (the services started again, the swap, gbak's
// renames), not once pressed, and not after the job.
TEST_F(InstalledWindowTest, CancelIsEnabledWhileTheJobCanBeCut) {
    std::atomic<int> step{0};
    std::atomic<bool> next{false};
    auto waitForNext = [&] {
        while (!next.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    TWindowHooks hooks;
    hooks.procedures.run[waBackupToFile] = [&](TKorviTresorio& p, const TActionRequest&) {
        TestJob(p, [&] {
            step = 1;  // e.g. the services stop
            waitForNext();
            {
                TIgnoreCancelScope mustFinish;
                step = 2;
                waitForNext();
            }
            step = 3;  // e.g. gbak
            while (!ProcessCancel().StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return TOpResult::orCancelled;
        }).Run();
    };
    TMainWindow w(hooks);
    w.show();
    Click(Child<QRadioButton>(w, "GroupBox1Item2"));
    Child<TButtonEdit>(w, "e3BackupFileName")->setText("/z/x.7z");
    auto* cancel = Child<QPushButton>(w, "btnCancel");
    EXPECT_FALSE(cancel->isEnabled());
    Click(Child<QPushButton>(w, "btnGO"));
    ASSERT_TRUE(WaitFor([&] { return step == 1 && cancel->isEnabled(); }));
    next = true;
    ASSERT_TRUE(WaitFor([&] { return step == 2 && !cancel->isEnabled(); }));
    next = true;
    ASSERT_TRUE(WaitFor([&] { return step == 3 && cancel->isEnabled(); }));
    Click(cancel);
    EXPECT_FALSE(cancel->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancel->isEnabled());
    ProcessCancel().Reset();
}

// A step without a known length shows the bar busy; once the action has
// ended the bar is empty again, not busy.
TEST_F(MainWindowTest, AfterAnActionTheBarIsEmptyNotBusy) {
    TWindowHooks hooks = NoDiscovery();
    hooks.runAction = [](TKorviTresorio&, const TActionRequest&) {
        GlobalProgress(0, 100, "Záloha", paEnabled);
        GlobalProgress(0, 0, "Startuji služby");
    };
    TMainWindow w(hooks);
    w.show();
    ASSERT_TRUE(w.RunSelectedAction());
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    QCoreApplication::processEvents();
    auto* bar = Child<QProgressBar>(w, "ProgressBar2");
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), bar->minimum());
}

TEST_F(InstalledWindowTest, VerifyFromTheListRunsOnTheWorkerAndShowsTheVerdict) {
    test::RecordingDialogs::Shared shared;
    RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
    // Starts as a 7z archive does, then nothing of one: damaged.
    folder.Tree().File("zalohy/poskozena.7z", std::string("7z\xBC\xAF\x27\x1C", 6) + "not an archive at all");
    TMainWindow w;
    w.show();
    Child<TButtonEdit>(w, "e1BackupDir")->setText(QString::fromStdString(folder.Tree().Path("zalohy")));
    Click(Child<QRadioButton>(w, "GroupBox1Item1"));
    auto* list = Child<QTreeWidget>(w, "BackupList");
    auto* verify = Child<QAction>(w, "mniVerifyBackup");
    auto* menu = Child<QMenu>(w, "pmBacklist");
    EXPECT_EQ(verify->text(), "Ověřit zálohu");
    EXPECT_EQ(menu->actions().indexOf(verify), 1);  // beside "&Odstranit zálohu (i z disku)"
    list->clearSelection();
    emit list->customContextMenuRequested(QPoint(4, 4));
    EXPECT_FALSE(verify->isEnabled());
    menu->close();
    list->setCurrentItem(list->topLevelItem(0));
    emit list->customContextMenuRequested(QPoint(4, 4));
    EXPECT_TRUE(verify->isEnabled());
    auto* verifyDatabase = Child<QAction>(w, "mniVerifyDatabase");
    EXPECT_EQ(verifyDatabase->text(), "Ověřit i databázi");
    EXPECT_EQ(menu->actions().indexOf(verifyDatabase), 2);
    EXPECT_TRUE(verifyDatabase->isEnabled());
    menu->close();

    verify->trigger();
    EXPECT_TRUE(w.ActionRunning());
    EXPECT_FALSE(Child<QWidget>(w, "GroupBox1")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "btnGO")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].kind, dkError) << shared.boxes[0].text;
    EXPECT_EQ(shared.boxes[0].text.rfind("Záloha je poškozená.", 0), 0u) << shared.boxes[0].text;
    EXPECT_TRUE(w.LogText().contains(QString::fromUtf8("Kontrola zálohy: ")));
    EXPECT_TRUE(w.LogText().endsWith(QString::fromUtf8("Záloha je poškozená."))) << w.LogText().toStdString();
    EXPECT_TRUE(Child<QWidget>(w, "GroupBox1")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "btnGO")->isEnabled());
    EXPECT_EQ(list->currentItem()->text(0), "poskozena.7z");

    // "Ověřit i databázi" checks the archive first: a damaged one goes no further.
    verifyDatabase->trigger();
    EXPECT_TRUE(w.ActionRunning());
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    ASSERT_EQ(shared.boxes.size(), 2u);
    EXPECT_EQ(shared.boxes[1].text.rfind("Záloha je poškozená.", 0), 0u) << shared.boxes[1].text;
    EXPECT_TRUE(w.LogText().contains(QString::fromUtf8("1/3 Rozbalení zálohy...chyba")));
    EXPECT_FALSE(w.LogText().contains(QString::fromUtf8("Kontrola databáze")));
    UnregisterWinMessages();
}

// The target file chooser of "Zálohovat do souboru", from the field's button
// and from "Spusť" with the field empty: the prefix prompt first, then the
// save dialog proposing the generated name.
TEST_F(InstalledWindowTest, TheTargetChooserAsksThePrefixAndProposesTheGeneratedName) {
    test::RecordingDialogs::Shared shared;
    std::vector<std::string> prompts;
    std::vector<TFileDialogRequest> files;
    std::string chosen;
    RegisterWinMessages(std::make_unique<test::PromptDialogs>(shared, prompts, &files, &chosen));
    RememberedFolders::Clear();
    WriteRegIniValue("KorviBackup", "BackupPrefix", "HOTEL");
    TWindowHooks hooks;
    hooks.procedures = ActionProcedures();
    TMainWindow w(hooks);
    w.show();
    Click(Child<QRadioButton>(w, "GroupBox1Item2"));
    auto* target = Child<TButtonEdit>(w, "e3BackupFileName");

    shared.answers = {false};  // the prompt cancelled: nothing more
    target->RightButton()->trigger();
    EXPECT_EQ(prompts, std::vector<std::string>{"HOTEL"});
    EXPECT_TRUE(files.empty());

    chosen = folder.Tree().Path("jinde/zvoleny.7z");
    target->RightButton()->trigger();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].save);
    EXPECT_EQ(files[0].title, "Zálohovat do souboru...");
    EXPECT_TRUE(files[0].overwritePrompt);
    EXPECT_TRUE(files[0].pathMustExist);
    EXPECT_EQ(files[0].initialDir, DefaultBackupDir());
    // prefix + "_" + version (none installed here) + "_" + yyyymmdd_hhnnss
    EXPECT_TRUE(std::regex_match(files[0].initialName, std::regex("HOTEL__[0-9]{8}_[0-9]{6}\\.7z"))) << files[0].initialName;
    EXPECT_EQ(target->text().toStdString(), chosen);

    // "Spusť" with the field empty asks the same from the worker; cancelled, it says so.
    target->clear();
    chosen.clear();
    Click(Child<QPushButton>(w, "btnGO"));
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    EXPECT_EQ(prompts.size(), 5u);  // three prompts, the last two each followed by its file chooser
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].initialDir, folder.Tree().Path("jinde/"));  // the folder chosen before
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].text, "Nejdříve vyberte cílový soubor");
    EXPECT_EQ(target->text(), "");

    // A file chosen there goes into the field (the backup then refuses its missing folder).
    chosen = folder.Tree().Path("chybi/zvoleny.7z");
    Click(Child<QPushButton>(w, "btnGO"));
    ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
    EXPECT_EQ(target->text().toStdString(), chosen);
    EXPECT_TRUE(w.LogText().contains(QString::fromStdString("Chyba: cílová složka " + folder.Tree().Path("chybi/"))))
        << w.LogText().toStdString();
    UnregisterWinMessages();
    RememberedFolders::Clear();
}

TEST_F(InstalledWindowTest, CommandLineBackupRunsOnceAndClosesTheWindow) {
    ResetCmdLineQV("tresorio /backup /restore /filename:/z/x.7z");
    int runs = 0;
    TWindowHooks hooks;
    hooks.procedures.run[waBackupToFile] = [&](TKorviTresorio&, const TActionRequest& r) {
        ++runs;
        EXPECT_EQ(r.targetFile, "/z/x.7z");
    };
    TMainWindow w(hooks);
    w.show();
    EXPECT_TRUE(w.RunCommandLineMode());
    EXPECT_FALSE(w.RunCommandLineMode());  // never again, never while the action runs
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w.windowTitle().startsWith("Tresorio pro Korvi - "));
    ResetCmdLineQV();
}

// The window started with each switch that tresorio-cli reads: none brings
// it down. An action or a check runs once and the window closes after it; a
// missing file or switches that cannot go together are said and close it;
// every other switch (read by the start, the log, the placement or the
// Firebird tools) leaves the window open and idle.
TEST_F(MainWindowTest, EverySwitchOfTheCommandLineLeavesTheWindowWhole) {
    enum Outcome { kStaysOpen, kActionRuns, kVerifyRuns, kBoxAndClose };
    struct Case {
        const char* args;
        Outcome outcome;
        const char* text;  // the box's text, or the file the action was given
    };
    const Case cases[] = {
        {"", kStaysOpen, ""},
        {"/backup /filename:/z/x.7z", kActionRuns, "/z/x.7z"},
        {"/restore /filename=/z/x.7z", kActionRuns, "/z/x.7z"},
        {"-Backup /restore /file:/z/y.7z", kActionRuns, "/z/y.7z"},
        {"/verify /file:/z/chybi.7z", kVerifyRuns, "/z/chybi.7z"},
        {"/VERIFY /filename:/z/chybi.7z /debug", kVerifyRuns, "/z/chybi.7z"},
        {"/backup", kBoxAndClose, "Nebyl zadán cílový soubor!"},
        {"/restore /filename:", kBoxAndClose, "Nebyl zadán zdrojový soubor!"},
        {"/verify", kBoxAndClose, "Nebyl zadán zdrojový soubor!"},
        {"/verify /backup /filename:/z/x.7z", kBoxAndClose, kVerifyWithActionText},
        {"/verify /restore /filename:/z/x.7z", kBoxAndClose, kVerifyWithActionText},
        {"/? /h /help", kStaysOpen, ""},
        {"/startwait:0;1 /closewait:0", kStaysOpen, ""},
        {"/debug /debugstd /nodebug /logfilename:x.log /logsuffix:_a /logcachesize:0", kStaysOpen, ""},
        {"/LOGFROMZERO /CLEARLOGBEFORE /BAKLOGBEFORE", kStaysOpen, ""},
        {"/formpos:10,10,760,400 /monitor:1", kStaysOpen, ""},
        {"/formpos:x /monitor:99 /noloadform /nosaveform", kStaysOpen, ""},
        {"/silent /nostopfb /canstopfbdef /gi /backup:x /filename:/z/x.7z", kStaysOpen, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ResetCmdLineQV(std::string("tresorio ") + c.args);
        test::RecordingDialogs::Shared shared;
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
        std::vector<std::string> runs;
        TWindowHooks hooks = NoDiscovery();
        hooks.runAction = [&](TKorviTresorio&, const TActionRequest& r) {
            runs.push_back(r.action == waBackupToFile ? r.targetFile : r.sourceFile);
        };
        {
            TMainWindow w(hooks);
            w.show();
            w.RunCommandLineMode();  // unless the window's activation ran it already
            QCoreApplication::processEvents();
            ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
            const QString log = w.LogText();
            switch (c.outcome) {
            case kStaysOpen:
                EXPECT_TRUE(w.isVisible());
                EXPECT_TRUE(runs.empty());
                EXPECT_TRUE(shared.boxes.empty());
                EXPECT_FALSE(w.RunCommandLineMode());
                break;
            case kActionRuns:
                EXPECT_EQ(runs, std::vector<std::string>{c.text});
                break;
            case kVerifyRuns:
                EXPECT_TRUE(runs.empty());
                EXPECT_EQ(Child<TButtonEdit>(w, "e4BackupFileName")->text(), c.text);
                EXPECT_TRUE(log.contains(QString::fromUtf8("Kontrola zálohy: ") + c.text)) << log.toStdString();
                EXPECT_TRUE(log.endsWith(QString::fromUtf8(kBackupNotCheckedText))) << log.toStdString();
                break;
            case kBoxAndClose:
                EXPECT_TRUE(runs.empty());
                ASSERT_EQ(shared.boxes.size(), 1u);
                EXPECT_EQ(shared.boxes[0].text, c.text);
                break;
            }
            if (c.outcome != kStaysOpen) {
                EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
                EXPECT_TRUE(w.windowTitle().startsWith("Tresorio pro Korvi - "));
            }
            w.close();
        }
        UnregisterWinMessages();
    }
    ResetCmdLineQV();
}

// In both of the window's modes closing during an action asks; No lets it
// finish, Yes cancels it, waits for its end and closes.
TEST_F(InstalledWindowTest, ClosingDuringAnActionAsksInBothModes) {
    for (bool commandLine : {false, true}) {
        SCOPED_TRACE(commandLine ? "command-line mode" : "interactive");
        ProcessCancel().Reset();
        ResetCmdLineQV(commandLine ? "tresorio /backup /filename:/z/x.7z" : "tresorio");
        test::RecordingDialogs::Shared shared;  // answers with the default: No
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
        std::atomic<bool> started{false}, cancelSeen{false};
        TWindowHooks hooks = RunsUntilCancelled(started, cancelSeen);
        TMainWindow w(hooks);
        w.show();
        if (commandLine) {
            w.RunCommandLineMode();  // unless the window's activation ran it already
        } else {
            ASSERT_TRUE(w.RunSelectedAction());
            EXPECT_FALSE(w.RunSelectedAction());  // one action at a time
        }
        ASSERT_TRUE(WaitFor([&] { return started.load(); }));
        EXPECT_FALSE(w.close());
        ASSERT_EQ(shared.boxes.size(), 1u);
        EXPECT_EQ(shared.boxes[0].text, "Probíhá záloha / obnova. Přerušit?");
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(ProcessCancel().StopRequested());
        // Answered Yes: the action is cancelled, ends, and the window closes.
        shared.answers = {true};
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(w.isVisible());
        ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
        EXPECT_TRUE(cancelSeen.load());
        UnregisterWinMessages();
        ProcessCancel().Reset();
        ResetCmdLineQV();
    }
}

// The room a button gives its text: the style's contents rectangle less the
// icon or indicator, as the style draws it.
int TextRoom(QAbstractButton* b) {
    if (auto* push = qobject_cast<QPushButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        return push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push).width();
    }
    if (qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool radio = qobject_cast<QRadioButton*>(b);
        return b->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b)
            .width();
    }
    return b->contentsRect().width();
}

// At the window's minimum size, in every style, on every page: no caption of
// a button, an action or a check box is cut (its text is as wide as the room
// the control gives it, or narrower).
TEST_F(InstalledWindowTest, EveryButtonCaptionFitsAtTheMinimumSize) {
    for (const QString& style : AvailableStyleNames()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(ApplyVisualStyle(style));
        TMainWindow w;
        w.resize(w.minimumSize());
        w.show();
        ASSERT_EQ(w.size(), QSize(720, 360));
        auto* pages = Child<QStackedWidget>(w, "pcSettings");
        for (int page = 0; page < pages->count(); ++page) {
            if (page == TMainWindow::kSettingsPage) Click(Child<QPushButton>(w, "btnSetting"));
            else Click(Child<QRadioButton>(w, QString("GroupBox1Item%1").arg(page).toUtf8().constData()));
            QCoreApplication::processEvents();
            for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(&w) || b->text().isEmpty()) continue;
                // Checked actions are drawn in the accent colour, bold where the style says so.
                const int needed = QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&'));
                EXPECT_LE(needed, TextRoom(b)) << b->objectName().toStdString() << " \"" << b->text().toStdString()
                                               << "\" on page " << page;
            }
        }
    }
    ApplyVisualStyle("Golden Graphite");
}

// The desktop session ends: the window closes without asking, idle or
// during an action (which is cancelled first), and the log says why.
TEST_F(MainWindowTest, TheEndOfTheSessionClosesWithoutAsking) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "action running" : "idle");
        ProcessCancel().Reset();
        test::RecordingDialogs::Shared shared;
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(shared));
        GlobalLogClearLastLines();
        std::atomic<bool> started{false}, cancelSeen{false};
        TWindowHooks hooks = RunsUntilCancelled(started, cancelSeen);
        TMainWindow w(hooks);
        w.show();
        if (running) {
            ASSERT_TRUE(w.RunSelectedAction());
            ASSERT_TRUE(WaitFor([&] { return started.load(); }));
        }
        w.SessionEnding();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(shared.boxes.empty());
        EXPECT_TRUE(test::LogHas("Systém Windows se vypíná"));
        ASSERT_TRUE(WaitFor([&] { return !w.ActionRunning(); }));
        EXPECT_EQ(cancelSeen.load(), running);
        UnregisterWinMessages();
        ProcessCancel().Reset();
        SetApplicationClosing(false);
    }
}

TEST_F(InstalledWindowTest, RendersInEveryStyle) {
    QDir out(QString(TRESORIO_BINARY_DIR) + "/screenshots");
    out.mkpath(".");
    for (const QString& style : AvailableStyleNames()) {
        ASSERT_TRUE(ApplyVisualStyle(style));
        TMainWindow w;  // the lines of a real discovery in the pane
        w.show();
        QImage image = w.grab().toImage();
        EXPECT_EQ(image.size(), w.size());
        QString file = out.filePath(QString("tresorio-%1.png").arg(style).replace(' ', '-'));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
    ApplyVisualStyle("Golden Graphite");
}

}  // namespace
}  // namespace tresorio::gui
