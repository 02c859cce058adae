// What a killed copy left (a staging folder of an unpacking, temporary files
// of a backup being written) is removed by the next action's start, and only
// what the program's names prove its own, only when no other copy runs, and
// never the staging a swap journal still needs.
#include "app/dead_leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/go_command.h"
#include "app/instance_objects.h"
#include "app/korvi_tresorio.h"
#include "framework/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/path.h"
#include "support/discoverable_installation.h"
#include "support/recording_dialogs.h"
#include "support/recording_view.h"
#include "support/scoped_environment.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

// Looks at the entry itself and does not follow a link, so a dangling link still counts as
// existing. Folders count as well, which the staging checks need.
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(test::Utf8Path(path))); }

// Each test starts from the same five files: three leftovers that may be removed and two
// bystanders in the backup folder that must survive in every case.
class DeadLeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs));
        env.Set("TRESORIO_LOCK_DIR", folder.Tree().Path("lock"));
        fs::create_directories(test::Utf8Path(folder.Tree().Path("lock")));
        backups = folder.Tree().Path("zalohy") + kPathDelimiter;
        // Of the names carrying the program's temporary mark, the two ending in eight hexadecimal
        // digits are expected to go. The one ending in "-not-ours" must stay.
        folder.Tree().File("zalohy/.zaloha.7z.tresorio-tmp0a1b2c3d", "half a backup");
        folder.Tree().File("zalohy/zaloha.7z", "a whole backup");
        folder.Tree().File("zalohy/.zaloha.7z.tresorio-tmp-not-ours", "someone else's");
        folder.Tree().File("inst/.tresorio-restore/KorviBin/Korvi.exe", "half unpacked");
        folder.Tree().File("inst/.korvi.ini.tresorio-tmp99999999", "half an ini");
    }
    // Also runs after the staging test, which never creates the instance objects, so closing them
    // has to work with none open.
    void TearDown() override {
        CloseInstanceObjects();
        UnregisterWinMessages();
    }
    std::string Prog() const { return install.Dir() + kPathDelimiter; }
    // The three leftovers share one fate, so a partial clean-up fails whichever value is passed.
    // The whole backup and the foreign file are expected in both cases.
    void ExpectLeftoversGone(bool gone) {
        EXPECT_EQ(Exists(backups + ".zaloha.7z.tresorio-tmp0a1b2c3d"), !gone);
        EXPECT_EQ(Exists(Prog() + ".tresorio-restore"), !gone);
        EXPECT_EQ(Exists(Prog() + ".korvi.ini.tresorio-tmp99999999"), !gone);
        EXPECT_TRUE(Exists(backups + "zaloha.7z"));
        EXPECT_TRUE(Exists(backups + ".zaloha.7z.tresorio-tmp-not-ours"));
    }

    test::ScopedEnvironment env;
    test::ProgramFolder folder;
    // Declaration order matters: install is built from folder and presenter from view, so both
    // sources must be declared first.
    test::DiscoverableInstallation install{folder};
    test::RecordingDialogs::Shared dialogs;
    test::RecordingView view;
    TKorviTresorio presenter{view};
    std::string backups;
};

TEST_F(DeadLeftoversTest, TheNextActionRemovesWhatAKilledCopyLeft) {
    CreateInstanceObjects("leftovers-test");
    TActionRequest request;
    request.action = waBackupToFile;
    // This path is all that tells the action about the backup folder, so the temporary file beside
    // the target is found through it.
    request.targetFile = backups + "zaloha.7z";
    bool ran = false;
    TActionProcedures procedures;
    procedures.run[waBackupToFile] = [&](TKorviTresorio&, const TActionRequest&) {
        ran = true;
        // Checked inside the procedure, because the removal has to be finished before the action's
        // own work begins.
        ExpectLeftoversGone(true);
    };
    RunGoCommandWork(presenter, request, procedures);
    // Without this check a procedure that was never called would silently skip the expectations
    // inside it.
    EXPECT_TRUE(ran);
    EXPECT_NE(view.text.find("Odstraněn zbytek přerušené akce: " + backups + ".zaloha.7z.tresorio-tmp0a1b2c3d"),
              std::string::npos)
        << view.text;
    EXPECT_NE(view.text.find("Odstraněn zbytek přerušené akce: " + Prog() + ".tresorio-restore"), std::string::npos)
        << view.text;
}

TEST_F(DeadLeftoversTest, NothingIsTouchedWhileAnotherCopyRuns) {
    // Held until the test ends and taken under the same name first, so the instance objects
    // created next find another copy running.
    auto other = InstanceLock::Acquire(TInstanceScope::isGlobal, "leftovers-test");
    ASSERT_TRUE(other);
    CreateInstanceObjects("leftovers-test");
    ASSERT_TRUE(OtherInstanceWasRunning());
    // Tried once before the installation is discovered and once after, so the refusal has to hold
    // in both states.
    RemoveDeadLeftovers(presenter, {backups});
    presenter.DiscoverInstallation(true, true);
    RemoveDeadLeftovers(presenter, {backups});
    ExpectLeftoversGone(false);
}

TEST_F(DeadLeftoversTest, TheStagingOfAnUnfinishedSwapStays) {
    folder.Tree().File("inst/.tresorio-restore/swap.journal", "the rollback's list");
    const std::vector<std::string> removed = RemoveLeftoversIn(Prog(), Prog() + "Data", {backups});
    EXPECT_TRUE(Exists(Prog() + ".tresorio-restore/KorviBin/Korvi.exe"));
    EXPECT_FALSE(Exists(backups + ".zaloha.7z.tresorio-tmp0a1b2c3d"));
    // Of the three leftovers the staging folder is kept for its journal, which leaves the backup's
    // and the ini's temporary files: 3 - 1 = 2.
    EXPECT_EQ(removed.size(), 2u);
}

}  // namespace
}  // namespace tresorio
