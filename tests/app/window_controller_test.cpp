// What both views of the main window do when they run a job, over a view
// without a toolkit: the controls while it runs, its end on the window's
// thread, the close while it runs and the command-line mode that waits for it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/korvi_tresorio.h"
#include "app/window_controller.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "support/fake_window_view.h"
#include "support/recording_dialogs.h"
#include "support/recording_view.h"

namespace tresorio {
namespace {

// A job that runs until the test lets it end.
class HeldJob {
public:
    std::function<void()> Work() {
        return [this] {
            std::unique_lock<std::mutex> lock(fMutex);
            fReleased.wait(lock, [this] { return fGo; });
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(fMutex);
        fGo = true;
        fReleased.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fReleased;
    bool fGo = false;
};

class WindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetApplicationClosing(false);
        ProcessCancel().Reset();
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs));
    }
    void TearDown() override {
        held.Release();
        controller.reset();
        UnregisterWinMessages();
        SetApplicationClosing(false);
        ProcessCancel().Reset();
        ResetCmdLineQV();
    }
    TWindowController& Controller(TWindowController::TRunAction run = {}) {
        controller = std::make_unique<TWindowController>(window, presenter, std::move(run), window.Post());
        return *controller;
    }

    test::RecordingDialogs::Shared dialogs;
    test::RecordingView log;
    TKorviTresorio presenter{log};
    test::FakeWindowView window;
    HeldJob held;
    std::unique_ptr<TWindowController> controller;
};

// The Go command runs the fields as they were when it was pressed; the
// window is busy, one job at a time, until the end comes back to its thread.
TEST_F(WindowControllerTest, AJobRunsOnTheWorkerAndEndsOnTheWindowsThread) {
    std::mutex m;
    TActionRequest seen;
    bool ran = false;
    TWindowController& c = Controller([&](TKorviTresorio&, const TActionRequest& r) {
        std::lock_guard<std::mutex> lock(m);
        seen = r;
        ran = true;
    });
    window.request.action = waBackupToFile;
    window.request.targetFile = "/srv/zalohy/a.7z";
    ASSERT_TRUE(c.RunSelectedAction());
    window.request.targetFile = "changed after the start";
    EXPECT_TRUE(c.Running());
    EXPECT_FALSE(c.RunSelectedAction());
    EXPECT_FALSE(c.RunOnWorker([] {}));
    // Nothing of the job can be cut until it says so.
    EXPECT_EQ(window.events, (std::vector<std::string>{"controls off", "cancel off"}));
    ASSERT_TRUE(window.RunPosted());
    EXPECT_FALSE(c.Running());
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(ran);
        EXPECT_EQ(seen.action, waBackupToFile);
        EXPECT_EQ(seen.targetFile, "/srv/zalohy/a.7z");
    }
    EXPECT_EQ(window.events, (std::vector<std::string>{"controls off", "cancel off", "cancel off", "controls on"}));
    // Free again: the next job starts.
    EXPECT_TRUE(c.RunOnWorker([] {}));
    ASSERT_TRUE(window.RunPosted());
}

// A close while a job runs asks once: No keeps both, Yes cancels the job
// and hides the window, which closes (its settings saved) when the job ends.
TEST_F(WindowControllerTest, AConfirmedCloseDuringAJobHidesAndClosesAtItsEnd) {
    TWindowController& c = Controller();
    window.onClose = [&] {
        if (c.CloseRequested()) window.events.push_back("closed");
    };
    ASSERT_TRUE(c.RunOnWorker(held.Work()));
    window.events.clear();
    dialogs.answers = {false, true};
    EXPECT_FALSE(c.CloseRequested());
    EXPECT_TRUE(window.events.empty());
    EXPECT_FALSE(ProcessCancel().CancelRaised());
    EXPECT_FALSE(c.CloseRequested());
    EXPECT_EQ(window.events, (std::vector<std::string>{"hide"}));
    EXPECT_TRUE(ProcessCancel().CancelRaised());
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(c.Running());
    held.Release();
    ASSERT_TRUE(window.RunPosted());
    EXPECT_EQ(window.events, (std::vector<std::string>{"hide", "cancel off", "controls on", "close asked",
                                                       "settings saved", "closed"}));
    EXPECT_EQ(dialogs.boxes.size(), 2u);  // asked no more
}

// The command-line mode of an activation while a job runs (the rollback of
// the start) waits for its end and then starts, once.
TEST_F(WindowControllerTest, TheCommandLineModeWaitsForTheRunningJob) {
    ResetCmdLineQV("tresorio /backup /filename:x.7z");
    std::mutex m;
    std::string target;
    TWindowController& c = Controller([&](TKorviTresorio&, const TActionRequest& r) {
        std::lock_guard<std::mutex> lock(m);
        target = r.targetFile;
    });
    window.onClose = [&] { c.CloseRequested(); };
    ASSERT_TRUE(c.RunOnWorker(held.Work()));
    EXPECT_FALSE(c.RunCommandLineMode());
    held.Release();
    ASSERT_TRUE(window.RunPosted());
    // The end of the first job started the backup of the command line.
    EXPECT_TRUE(c.Running());
    EXPECT_NE(std::find(window.events.begin(), window.events.end(), "target x.7z"), window.events.end());
    EXPECT_EQ(window.caption.rfind("Tresorio pro Korvi - ", 0), 0u) << window.caption;
    ASSERT_TRUE(window.RunPosted());
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(target, "x.7z");
    }
    // It ran: the window closes after it, and the mode does not start again.
    EXPECT_EQ(window.events.back(), "settings saved");
    EXPECT_FALSE(c.RunCommandLineMode());
}

}  // namespace
}  // namespace tresorio
