// The Go command's work over a recording view: the installation found again,
// the working folder made afresh and cleaned, a procedure that is missing, a
// restore followed by discovery, and the errors shown once at the end.
#include "app/go_command.h"

#include <gtest/gtest.h>

#include "app/korvi_tresorio.h"
#include "files/temp_dir.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "platform/path.h"
#include "support/discoverable_installation.h"
#include "support/recording_dialogs.h"
#include "support/recording_view.h"

namespace tresorio {
namespace {

class GoCommandTest : public ::testing::Test {
protected:
    // What the registered recorder is shown can be read back through `dialogs`, so a test checks
    // message boxes without a window. TearDown withdraws the registration before the fixture's
    // members are destroyed.
    void SetUp() override { RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs)); }
    void TearDown() override { UnregisterWinMessages(); }
    // Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding `part` twice
    // still counts once.
    int LinesWith(const std::string& part) const {
        int n = 0;
        for (const std::string& line : view.Lines()) n += line.find(part) != std::string::npos;
        return n;
    }

    // Declaration order matters: `install` is built from `folder` and `presenter` from `view`, so
    // each must come after the member it takes.
    test::ProgramFolder folder;
    test::DiscoverableInstallation install{folder};
    test::RecordingDialogs::Shared dialogs;
    test::RecordingView view;
    TKorviTresorio presenter{view};
};

TEST_F(GoCommandTest, TheWorkingFolderIsFreshForTheActionAndCleanedAfterIt) {
    // Planted before the run and looked for inside the procedure, because a check made only
    // afterwards could not tell the fresh start from the final cleaning.
    test::WriteText(BackupTempDir() + "stale.txt", "x");
    TActionProcedures procedures;
    bool ran = false;
    procedures.run[waBackupToFile] = [&](TKorviTresorio& p, const TActionRequest& r) {
        ran = true;
        EXPECT_EQ(r.targetFile, "/z/x.7z");
        // The test never sets this folder itself, so a match shows that discovery ran before the
        // procedure; the value ends with a delimiter.
        EXPECT_EQ(p.KorviDirName, install.Dir() + kPathDelimiter);
        EXPECT_FALSE(std::filesystem::exists(BackupTempDir() + "stale.txt"));
        // Two leftovers with different fates: the archive must be gone after the action, while
        // registry.reg must survive it.
        test::WriteText(BackupTempDir() + "KorviBin.7z", "7z");
        test::WriteText(BackupTempDir() + "registry.reg", "r");
    };
    TActionRequest request;
    request.action = waBackupToFile;
    request.targetFile = "/z/x.7z";
    RunGoCommandWork(presenter, request, procedures);
    // Without this check, a procedure that was never called would skip the expectations inside it
    // unnoticed.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(std::filesystem::exists(BackupTempDir() + "KorviBin.7z"));
    EXPECT_TRUE(std::filesystem::exists(BackupTempDir() + "registry.reg"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The working folder is named as every folder of the program: absolute, in
// the system's own delimiters, one of them last.
TEST_F(GoCommandTest, TheWorkingFolderIsANativeFolderName) {
    const std::string work = BackupTempDir();
    EXPECT_TRUE(IsAbsolutePath(work)) << work;
    EXPECT_EQ(work, ToNativePath(work));
    EXPECT_EQ(work.back(), kPathDelimiter);
}

TEST_F(GoCommandTest, ARestoreIsFollowedByDiscoveryAndErrorsAreShownOnce) {
    TActionProcedures procedures;
    procedures.run[waRestoreFromFile] = [](TKorviTresorio& p, const TActionRequest&) {
        // Two errors from one action must give a single box and leave the error list empty.
        p.ErrLink().AddError(130, "první");
        p.ErrLink().AddError(145, "druhá");
    };
    presenter.ErrLink().AssignMessages(MsgError, nullptr, nullptr);  // what start-up installs
    TActionRequest request;
    request.action = waRestoreFromFile;
    RunGoCommandWork(presenter, request, procedures);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].type, TMsgBoxType::mbtError);
    EXPECT_TRUE(presenter.ErrLink().NoError());
    // Two lines name the installation at each discovery; the second keeps the pane.
    EXPECT_EQ(LinesWith(install.Dir()), 4);
}

// Closing was confirmed while the action ran: the program ends as asked,
// with no box of what the cut action recorded (the log has it).
TEST_F(GoCommandTest, AfterAConfirmedCloseNoErrorsAreShown) {
    TActionProcedures procedures;
    procedures.run[waBackupToFile] = [](TKorviTresorio& p, const TActionRequest&) {
        SetApplicationClosing(true);  // "Probíhá záloha / obnova. Přerušit?" answered Yes
        p.ErrLink().AddError(124, "");
    };
    presenter.ErrLink().AssignMessages(MsgError, nullptr, nullptr);  // what start-up installs
    TActionRequest request;
    request.action = waBackupToFile;
    RunGoCommandWork(presenter, request, procedures);
    ProcessCancel().Reset();
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    EXPECT_TRUE(presenter.ErrLink().NoError());
}

TEST_F(GoCommandTest, AMissingProcedureSaysSo) {
    TActionRequest request;
    request.action = waRestoreFromList;
    // The empty braces give a procedure set with nothing registered for the requested action.
    RunGoCommandWork(presenter, request, {});
    EXPECT_EQ(LinesWith("Akce „Obnovit ze seznamu“ zatím není k dispozici."), 1);
}

}  // namespace
}  // namespace tresorio
