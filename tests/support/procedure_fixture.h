// The backup and restore jobs over fakes: a small installation in a
// temporary folder, the presenter with a scripted service sequence, and
// dialogs answered from a script.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_job.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/recover_job.h"
#include "app/restore_job.h"
#include "app/verify_job.h"
#include "files/temp_dir.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/win_messages.h"
#include "support/archive_names.h"
#include "support/memory_registry.h"
#include "support/prompt_dialogs.h"
#include "support/recording_dialogs.h"
#include "support/recording_view.h"
#include "support/temp_tree.h"

namespace tresorio::test {

// The presenter whose services are a script.
class ScriptedServices : public TKorviTresorio, public TKorviServices {
public:
    using TKorviTresorio::TKorviTresorio;
    TKorviServices& Services() override { return *this; }
    bool StopKorviServices(const TCancelSource&, bool, bool, bool) override {
        ++stops;
        bool ok = stopResults.empty() || stopResults.front();
        if (!stopResults.empty()) stopResults.pop_front();
        AddLogLine("(stop)");
        if (afterStop) afterStop();
        return ok;
    }
    void StartKorviServices(const std::string& version) override {
        ++starts;
        AddLogLine("(start " + version + ")");
    }
    std::deque<bool> stopResults;
    int stops = 0, starts = 0;
    std::function<void()> afterStop;  // runs while the services count as stopped
};

// A program folder "prog/" and a data folder "data/" with a few files, the
// working folder in the test's own temporary folder, the dialogs answered
// from a script and the presenter's service sequence scripted.
class ProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        TFolderSetup setup;
        setup.CallDir = tree.Path("cwd");
        setup.SystemTempDir = tree.Path("tmp");
        tree.Dir("cwd");
        tree.Dir("tmp");
        InitStandardFolders(setup);
        ResetTempDir();
        TTempDirSetup temp;
        temp.SystemTempDir = tree.Path("tmp");
        temp.UserDataDir = tree.Path("user");
        InitTempDir(temp);
        RegisterWinMessages(std::make_unique<PromptDialogs>(dialogs, proposed), kAllDialogKinds);
        tree.File("prog/korvi.ini", "[Korvi]\n");
        tree.File("prog/Korvi.exe", "program");
        tree.File("prog/log/today.txt", "log");
        tree.File("prog/old.7z", "an older backup");
        tree.File("prog/.tresorio-restore/staged.txt", "staged");
        tree.File("data/Data/Server/config.xml", "<config/>");
        tree.File("data/sub/.tresorio-restore/x.fdb", "staged");
        tree.File("data/trace.log", "log");
        presenter.KorviDirName = tree.Path("prog/");
        presenter.KorviDirDATAName = tree.Path("data/");
        presenter.KorviActualVerStr = "5.2.1.7";
        request.action = waBackupToFile;
        std::filesystem::create_directories(BackupTempDir());
    }
    void TearDown() override {
        UnregisterWinMessages();
        ResetTempDir();
        ResetStandardFolders();
    }
    static std::vector<std::string> Names(const std::string& archive) { return ArchiveNames(archive); }

    // The jobs made from `request` as the front ends make them; 1 done, 0
    // failed, -1 cancelled.
    int BackupToFile() { return ToInt(TBackupJob(presenter, request).Run()); }
    int BackupToDirectory() { return ToInt(TBackupJob(presenter, As(waBackupToDirectory)).Run()); }
    int RestoreFromFile() { return ToInt(TRestoreJob(presenter, request, ProcessOperation(), swapHook).Run()); }
    int RestoreFromList() {
        return ToInt(TRestoreJob(presenter, As(waRestoreFromList), ProcessOperation(), swapHook).Run());
    }
    int VerifyBackupFile(const std::string& file) { return ToInt(TVerifyJob(presenter, file).Run()); }
    int VerifyListedBackup(const std::string& folder, const std::string& name) {
        return ToInt(tresorio::VerifyListedBackup(presenter, folder, name));
    }
    TActionRequest As(int action) const {
        TActionRequest r = request;
        r.action = action;
        return r;
    }

    TempTree tree;
    ScopedMemoryRegistry reg;
    RecordingDialogs::Shared dialogs;
    std::vector<std::string> proposed;  // what the prefix prompt showed
    RecordingView view;
    ScriptedServices presenter{view};
    TActionRequest request;  // the window's fields as the jobs get them
    TSwapHook swapHook;      // where the restore's swap steps pass
};

}  // namespace tresorio::test
