// The window on a real Korvi installation (runit services, a Firebird server
// of its own): a backup made with "Spusť", a file of the data changed, and
// "Obnovit ze seznamu" putting it back, with the list refilled afterwards.
#include <stdlib.h>

#include <gtest/gtest.h>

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
#include "framework/win_messages.h"
#include "gui/button_edit.h"
#include "gui/main_window.h"
#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "support/korvi_installation.h"
#include "support/recording_dialogs.h"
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
    EXPECT_NE(log.find("Spuštěno: Obnovit ze seznamu"), std::string::npos) << log;
    // The list shows the folder again, with the same backup selected.
    EXPECT_EQ(list->topLevelItemCount(), 3);
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(0), chosen);
    EXPECT_TRUE(list->currentItem()->isSelected());
    EXPECT_TRUE(Child<QPushButton>(w, "btnGO")->isEnabled());
}

}  // namespace
}  // namespace tresorio::gui
