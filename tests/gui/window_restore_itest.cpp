// The window on a real Korvi installation (runit services, a Firebird server
// of its own): a backup made with "Spusť", a file of the data changed, and
// "Obnovit ze seznamu" putting it back, with the list refilled afterwards;
// "Zrušit" pressed while the services stop, while the clients log out and
// while gbak runs.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <regex>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/go_command.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "framework/operation.h"
#include "framework/dialogs.h"
#include "db/service_control.h"
#include "framework/settings.h"
#include "framework/win_messages.h"
#include "gui/button_edit.h"
#include "gui/main_window.h"
#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "support/korvi_installation.h"
#include "support/recording_dialogs.h"
#include "support/recording_err_handlers.h"
#include "support/temp_tree.h"
#include "widget_lookup.h"

namespace tresorio::gui {
namespace {

using test::KorviInstallation;

using test::Child;
using test::Click;

// The installation started and the program's folders, registry, services and
// dialogs pointed at it, as tresorio finds them through its environment.
class WindowRestoreITest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inst.Made()) << inst.Failure();
        ASSERT_TRUE(inst.Start()) << inst.Failure();
        // Each test is a process of its own: the environment is this installation's.
        for (const std::string& v : inst.Environment()) {
            size_t eq = v.find('=');
            setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        std::filesystem::create_directories(inst.BackupDir());
        InitStandardFolders({inst.Root() + "tresorio/tresorio", "tresorio", inst.Root(), inst.Root() + "tmp"});
        ResetTempDir();
        InitTempDir({inst.Root() + "tmp", "", ""});
        fRegistry = std::make_unique<FileRegistry>(inst.RegistryDir());
        SetRegistry(fRegistry.get());
        fManager = CreateRunitServiceManager(inst.ServiceDir());
        SetServiceManager(fManager.get());
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs), kAllDialogKinds);
    }
    void TearDown() override {
        UnregisterWinMessages();
        SetServiceManager(nullptr);
        SetRegistry(nullptr);
        ResetTempDir();
        ResetStandardFolders();
        ProcessCancel().Reset();
    }

    // Presses "Spusť" and waits until the action has ended.
    static void Go(TMainWindow& w) {
        Click(Child<QPushButton>(w, "btnGO"));
        ASSERT_TRUE(w.ActionRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActionRunning(); }, 180000)) << "the action never ended";
    }

    KorviInstallation inst;
    test::RecordingDialogs::Shared dialogs;

private:
    std::unique_ptr<FileRegistry> fRegistry;
    std::unique_ptr<ServiceManager> fManager;
};

TEST_F(WindowRestoreITest, RestoreFromTheListPutsTheBackupBackAndKeepsTheSelection) {
    const std::string config = inst.ConfigXml();
    const std::string original = test::ReadText(config);
    ASSERT_FALSE(original.empty());
    TWindowHooks hooks;
    hooks.procedures = ActionProcedures();
    TMainWindow w(hooks);
    w.show();

    // The backup, made from the window.
    const std::string backup = inst.BackupDir() + "okno.7z";
    Click(Child<QRadioButton>(w, "GroupBox1Item2"));
    Child<TButtonEdit>(w, "e3BackupFileName")->setText(QString::fromStdString(backup));
    Go(w);
    ASSERT_TRUE(std::filesystem::is_regular_file(backup)) << w.LogText().toStdString();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    // A second backup in the list, so that keeping the selection means something.
    std::filesystem::copy_file(backup, inst.BackupDir() + "a-kopie.7z");
    std::filesystem::copy_file(backup, inst.BackupDir() + "z-kopie.7z");

    test::WriteText(config, "<config>changed after the backup</config>");
    Child<TButtonEdit>(w, "e1BackupDir")->setText(QString::fromStdString(inst.BackupDir()));
    Click(Child<QRadioButton>(w, "GroupBox1Item1"));
    auto* list = Child<QTreeWidget>(w, "BackupList");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The entry that is not selected by default.
    QString chosen = list->topLevelItem(0)->text(0) == "okno.7z" ? "z-kopie.7z" : "okno.7z";
    list->setCurrentItem(list->findItems(chosen, Qt::MatchExactly).value(0));

    dialogs.answers = {true};  // "Pokračovat?" answered Yes
    Go(w);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Touto akcí budou všechna aktuální data ztracena a nahrazena zálohou.\r\nPokračovat?");
    EXPECT_EQ(test::ReadText(config), original);
    // The restore closes with "Dokončeno."; the installation found again follows it.
    std::string log = w.LogText().toStdString();
    size_t done = log.rfind("Dokončeno.\n");
    ASSERT_NE(done, std::string::npos) << log;
    std::string after = log.substr(done + std::string("Dokončeno.\n").size());
    EXPECT_EQ(after.rfind("Adresář aplikace Korvi je: " + inst.ProgramDir() + "\n", 0), 0u) << log;
    EXPECT_EQ(after.find("Chyba"), std::string::npos) << log;
    // The file chosen in the list, named before the question, right before the start.
    static const std::regex named("\nZáloha k obnovení: (.*) \\(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\)\n"
                                  "Spuštěno: Obnovit ze seznamu\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, named)) << log;
    EXPECT_EQ(m[1].str(), inst.BackupDir() + chosen.toStdString());
    // The list shows the folder again, with the same backup selected.
    EXPECT_EQ(list->topLevelItemCount(), 3);
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(0), chosen);
    EXPECT_TRUE(list->currentItem()->isSelected());
    EXPECT_TRUE(Child<QPushButton>(w, "btnGO")->isEnabled());
}

// The database server's stand-in, frozen so that it does not carry out the
// logout: the clients stay logged in for the whole wait.
class FrozenServer {
public:
    explicit FrozenServer(const std::string& serviceDir) {
        fPid = std::atoi(test::ReadText(serviceDir + "KorviServerSvc/supervise/pid").c_str());
        if (fPid > 0) kill(fPid, SIGSTOP);
    }
    ~FrozenServer() {
        if (fPid > 0) kill(fPid, SIGCONT);
    }
    bool Frozen() const { return fPid > 0; }

private:
    pid_t fPid = 0;
};

// "Zrušit" is enabled as soon as the backup runs, not only while it packs:
// pressed while the services stop, while the clients log out and while gbak
// runs, it ends the backup as a cancel, with no backup file and with every
// service started again; a cut gbak is no failure of gbak. Closing the
// window while gbak runs, answered Yes, ends the same way and shows nothing.
TEST_F(WindowRestoreITest, ZrusitOrACloseWhileTheServicesStopTheClientsLogOutOrGbakRunsEndsCancelled) {
    struct Case {
        const char* name;
        bool gbak;
        bool freezeServer;  // the clients do not log out
        const char* line;   // "Zrušit" once this line is in the pane
        bool close;         // the window closed instead, answered Yes
    } cases[] = {
        // First: the clients are logged in only until a logout is carried out.
        {"the logout", false, true, "Odhlašuji klienty Korvi Order", false},
        {"the stop", false, false, "Zastavuji službu: Klient Korvi Order", false},
        {"gbak", true, false, "Provedení Firebird GBAK", false},
        {"closing during gbak", true, false, "Provedení Firebird GBAK", true},
    };
    TWindowHooks hooks;
    hooks.procedures = ActionProcedures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIniValue("General", "GBAKBefore", c.gbak);
        ASSERT_TRUE(inst.Start()) << inst.Failure();  // the clients a case before stopped too
        TMainWindow w(hooks);
        w.show();
        // What the Go command shows at the end: a cancel is no failure.
        test::RecordingErrHandlers::Reset();
        test::RecordingErrHandlers::Attach(w.Presenter().ErrLink());
        const std::string backup = inst.BackupDir() + "zruseno.7z";
        Click(Child<QRadioButton>(w, "GroupBox1Item2"));
        Child<TButtonEdit>(w, "e3BackupFileName")->setText(QString::fromStdString(backup));
        auto* cancel = Child<QPushButton>(w, "btnCancel");
        EXPECT_FALSE(cancel->isEnabled());
        std::unique_ptr<FrozenServer> frozen;
        if (c.freezeServer) {
            frozen = std::make_unique<FrozenServer>(inst.ServiceDir());
            ASSERT_TRUE(frozen->Frozen());
        }
        Click(Child<QPushButton>(w, "btnGO"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.LogText().contains(QString::fromUtf8(c.line)); }, 120000))
            << w.LogText().toStdString();
        ASSERT_TRUE(cancel->isEnabled()) << w.LogText().toStdString();
        // gbak itself runs once its Firebird is up again.
        if (c.gbak) ASSERT_TRUE(QTest::qWaitFor([] { return IsServiceRunning("FirebirdServerKorviInstance"); }, 60000));
        if (c.close) {
            dialogs.answers = {true};  // "Probíhá záloha / obnova. Přerušit?" answered Yes
            EXPECT_FALSE(w.close());
            EXPECT_FALSE(w.isVisible());
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            dialogs.boxes.clear();
        } else {
            Click(cancel);
        }
        frozen.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActionRunning(); }, 180000)) << "the backup never ended";
        const std::string log = w.LogText().toStdString();
        EXPECT_TRUE(w.LogText().trimmed().endsWith(QString::fromUtf8("\nPřerušeno uživatelem."))) << log;
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(log.find("Záloha dokončena..."), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(backup));
        for (const auto& box : dialogs.boxes) ADD_FAILURE() << "a box: " << box.text;
        EXPECT_EQ(log.find("vrátil chybný výsledek"), std::string::npos) << log;
        for (const auto& e : test::RecordingErrHandlers::errors) {
            // A cut gbak says it was stopped (104), the start of its Firebird
            // cut short may say so (112); nothing else is shown.
            const bool gbakCut = e.text.rfind("[104]:", 0) == 0 || e.text.rfind("[112]:", 0) == 0;
            EXPECT_TRUE(c.gbak && !c.close && gbakCut) << "shown: " << e.text;
            EXPECT_EQ(e.text.find("vrátil chybný výsledek"), std::string::npos) << e.text;
        }
        ProcessCancel().Reset();
        dialogs.boxes.clear();
        for (const char* service : {"FirebirdServerKorviInstance", "KorviServerSvc", "KorviPrnServerSvc",
                                    "KorviNetService"}) {
            EXPECT_TRUE(IsServiceRunning(service)) << service << "\n" << log;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(inst.DatabaseFile()));
    }
}

}  // namespace
}  // namespace tresorio::gui
