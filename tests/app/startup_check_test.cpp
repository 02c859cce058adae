// The framework start and shutdown in this process, with a fake clock and the
// test's own folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/err.h"
#include "framework/log.h"
#include "framework/settings_defaults.h"
#include "framework/settings_locale.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "platform/shared_block.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::LogHas;

class StartupCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("ud");
        tree.Dir("tmp");
        // The system's temporary folder: TMPDIR on POSIX, TMP on Windows.
        env.Set("TMPDIR", tree.Path("tmp"));
        env.Set("TMP", tree.Path("tmp"));
        env.Set("TRESORIO_LOCK_DIR", tree.Path("lock"));
        env.Set("TRESORIO_REGISTRY_DIR", tree.Path("registry"));
        tree.Dir("lock");
        ApplicationQVDefaults().Clear();
        ApplicationQVDefaults().UsrDatDirDefaultOverride = tree.Path("ud");
        ApplicationQVDefaults().IniFileDefaultOverride = tree.Path("ud/test.ini");
        ApplicationQVDefaults().LogFileDefaultOverride = tree.Path("log");
        options.Folders.ProgramName = "tresorio";
        ResetFrameworkShutdown();
    }
    void TearDown() override {
        SetRegistry(nullptr);  // the store the start installed
        SetRegistryReport(nullptr);
        CloseInstanceObjects();
        ResetCmdLineQV();
        ResetGlobalLog();
        ResetFormatSettingsQV();
        ApplicationQVDefaults().Clear();
    }
    test::TempTree tree;
    test::ScopedEnvironment env;
    test::ScopedFakeClock clock;
    TStartupOptions options;
};

TEST_F(StartupCheckTest, StartWaitSleepsAndCloseWaitWaitsAtTheEnd) {
    ResetCmdLineQV("tresorio /startwait:2 /closewait:3");
    CreateInstanceObjects("startup-test");
    bool dialogsInstalled = false, progressMade = false;
    // The flags are read straight after StartupCheck returns, which shows that it calls both hooks
    // itself and does not leave them to the shutdown.
    options.InstallDialogs = [&] { dialogsInstalled = true; };
    options.CreateProgress = [&] { progressMade = true; };
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_TRUE(dialogsInstalled);
    EXPECT_TRUE(progressMade);
    EXPECT_EQ(clock.clock.Slept(), 2000u);
    EXPECT_TRUE(LogHas("StartupWaiting miliseconds: 2000"));
    EXPECT_TRUE(LogHas("GloMut 0"));
    EXPECT_TRUE(LogHas("AppDir:     "));
    // The override was given without a trailing delimiter, yet the log shows one. The match stops
    // before the free space because that differs between machines.
    EXPECT_TRUE(LogHas("DatDir:     " + tree.Path("ud/") + " [volných "));
    std::string tempDir = tree.Path("tmp/Temp_QV/tresorio/");
    EXPECT_TRUE(LogHas("TmpDatDir:  " + tempDir));
    EXPECT_TRUE(std::filesystem::exists(tempDir));
    FrameworkShutdown();
    EXPECT_TRUE(LogHas("CloseWaiting seconds: 3"));
    // The fake clock adds up all sleeps: 2000 ms from the start plus 3 s from the close make 5000.
    EXPECT_EQ(clock.clock.Slept(), 5000u);
    EXPECT_FALSE(std::filesystem::exists(tempDir));
    FrameworkShutdown();  // once only
    EXPECT_EQ(clock.clock.Slept(), 5000u);
}

TEST_F(StartupCheckTest, AnEndlessStartWaitIsCappedWithALogLine) {
    ResetCmdLineQV("tresorio /startwait:99999999999999999999");
    CreateInstanceObjects("startup-test");
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_EQ(clock.clock.Slept(), 900000u);
    EXPECT_TRUE(LogHas("StartupWaiting: zadáno 99999999999999999999 s, čeká se nejvýše 900 s"));
    FrameworkShutdown();
}

TEST_F(StartupCheckTest, LocaleComesFromTheSettingsIni) {
    ResetCmdLineQV("tresorio");
    CreateInstanceObjects("startup-test");
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_EQ(FormatSettingsQV().LocaleId, 1029);
    EXPECT_EQ(FormatFixed(1.5, 2), "1,50");
    FrameworkShutdown();

    // The first run had no ini file and got locale 1029 with a decimal comma. The file now written
    // must be read by the second start, and the shutdown needs its reset to act again.
    tree.File("ud/test.ini", "[Application]\nOverrideLocaleID=1033\n");
    ResetFrameworkShutdown();
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_EQ(FormatSettingsQV().LocaleId, 1033);
    EXPECT_EQ(FormatFixed(1.5, 2), "1.50");
    FrameworkShutdown();
}

// A second field in /startwait turns the wait into a question, so the 2 seconds are not slept. A
// /closewait that is no number counts as 0, which keeps the clock at 0 after the shutdown too.
TEST_F(StartupCheckTest, StartWaitQuestionGoesOnAtOnceAndIsLoggedAsAutomatic) {
    ResetCmdLineQV("tresorio /startwait:2;1 /closewait:abc");
    CreateInstanceObjects("startup-test");
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_EQ(clock.clock.Slept(), 0u);
    EXPECT_TRUE(LogHas("[MB:EV:OC:auto:auto]Spustit aplikaci tresorio?:1"));
    FrameworkShutdown();
    EXPECT_EQ(clock.clock.Slept(), 0u);
}

TEST_F(StartupCheckTest, SecondCopyIsRefusedWithError130AndKeepsTheSharedTempFolder) {
    // The first copy: holds the global lock and wrote its user and time.
    auto firstLock = InstanceLock::Acquire(TInstanceScope::isGlobal, "startup-test");
    // Lock and block use the same scope and name as CreateInstanceObjects below, and both stay
    // held until the test ends, so the copy under test meets them.
    auto firstBlock = SharedBlock::Open(TInstanceScope::isGlobal, "startup-test");
    ASSERT_TRUE(firstLock && firstBlock);
    // The date shown comes from FirstRunEx: 20261215052910123 reads as 15.12.2026 05:29:10, with
    // the last three digits dropped.
    firstBlock->WriteText("FirstRunUser=jana,FirstRun=x,FirstRunEx=20261215052910123");
    tree.File("tmp/Temp_QV/tresorio/marker", "first");
    std::string marker = tree.Path("tmp/Temp_QV/tresorio/marker");

    ResetCmdLineQV("tresorio");
    CreateInstanceObjects("startup-test");
    ASSERT_FALSE(StartupCheck(options));  // refused: the main work must not run
    EXPECT_TRUE(LogHas("GloMut 1"));
    // The log has | where the message text has line breaks.
    EXPECT_TRUE(LogHas("|Uživatel: jana|Datum: 15.12.2026 05:29:10"));
    EXPECT_TRUE(std::filesystem::exists(marker));
    FrameworkShutdown();
    // Both copies use one temporary folder, so the shutdown of a refused copy must not remove it
    // as a normal shutdown does.
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The front end's dialogs as start-up installs them, noting the sound and
// the boxes in their order.
class SoundingDialogs : public test::RecordingDialogs {
public:
    SoundingDialogs(Shared& shared, std::vector<std::string>& events)
        : RecordingDialogs(shared), fEvents(events) {}
    // The event is noted before the base class records the box and gives the answer, so the list
    // keeps the order of the calls.
    bool ShowMessageBox(const TMessageBoxData& box) override {
        fEvents.push_back("box " + box.text);
        return RecordingDialogs::ShowMessageBox(box);
    }
    void PlayErrorSound() override { fEvents.push_back("sound"); }

private:
    // A reference, because the registration takes ownership of this object while the test still
    // reads the list afterwards. The vector must outlive the registration.
    std::vector<std::string>& fEvents;
};

// After start-up every error-style box is preceded by the system's
// exclamation sound; questions and information boxes are not.
TEST_F(StartupCheckTest, ErrorBoxesComeAfterTheExclamationSound) {
    ResetCmdLineQV("tresorio");
    CreateInstanceObjects("startup-test");
    test::RecordingDialogs::Shared shared;
    std::vector<std::string> events;
    options.InstallDialogs = [&] { RegisterWinMessages(std::make_unique<SoundingDialogs>(shared, events)); };
    ASSERT_TRUE(StartupCheck(options));
    MsgInfo(nullptr, "i");
    MsgBoxYN(nullptr, "q", true);
    TErr err(ecoAssignDefaultMessages);
    err.AddError(113, "KorviServer");
    err.HandleError();
    MsgBoxYNErr(nullptr, "e", true);
    // The registered dialogs refer to the local variables of this test, so they are removed before
    // those go out of scope.
    UnregisterWinMessages();
    FrameworkShutdown();
    // Comparing the whole list also proves that no sound came before the first two boxes.
    EXPECT_EQ(events, (std::vector<std::string>{"box i", "box q", "sound",
                                                "box [113]:Nelze zastavit službu KorviServer  ", "sound", "box e"}));
}

}  // namespace
}  // namespace tresorio
