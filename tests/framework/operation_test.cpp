// The operation contract: the one cancel source behind Cancel, Ctrl+C and the
// window's close, the scope that ignores it, and the adapters of the older
// calls (ApplicationClosing, GlobalProgress, the dialog questions) over it.
#include "framework/operation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/app_closing.h"
#include "framework/progress_base.h"
#include "framework/services.h"
#include "support/recording_dialogs.h"

namespace tresorio {
namespace {

// A receiver that records what reached it and answers "go on".
class RecordingReceiver : public TProgressReceiver {
public:
    struct Call {
        int position, max;
        std::string text;
    };
    bool ShowPB(Sender, int position, TProgressAbort, const std::string& text, int max) override {
        calls.push_back({position, max, text});
        return position != pcQueryStopped && position != pcQueryVisible;
    }
    std::vector<Call> calls;
};

class OperationTest : public ::testing::Test {
protected:
    TCancelSource& cancel = ProcessCancel();
    RecordingReceiver receiver;
    test::RecordingDialogs::Shared dialogs;
    TScopedServices services{
        {.progress = &receiver, .dialogs = std::make_shared<test::RecordingDialogs>(dialogs)}};
};

TEST_F(OperationTest, CancelCtrlCAndCloseRaiseTheirFlags) {
    struct Case {
        const char* what;
        void (TCancelSource::*raise)();
        bool cancelRaised, closing;
    } cases[] = {
        {"Cancel button", &TCancelSource::RequestCancel, true, false},
        {"window closed", &TCancelSource::RequestClosing, false, true},
        {"Ctrl+C", &TCancelSource::Interrupt, true, true},
    };
    for (const Case& c : cases) {
        cancel.Reset();
        EXPECT_FALSE(cancel.StopRequested()) << c.what;
        (cancel.*c.raise)();
        EXPECT_EQ(cancel.CancelRaised(), c.cancelRaised) << c.what;
        EXPECT_EQ(cancel.ClosingRaised(), c.closing) << c.what;
        EXPECT_EQ(ApplicationClosing(), c.closing) << c.what;
        EXPECT_TRUE(cancel.StopRequested()) << c.what;
        // The next action forgets the Cancel; the closing flag stays up.
        cancel.ResetCancel();
        EXPECT_FALSE(cancel.CancelRaised()) << c.what;
        EXPECT_EQ(cancel.StopRequested(), c.closing) << c.what;
    }
    SetApplicationClosing(false);
    EXPECT_FALSE(cancel.ClosingRaised());
}

TEST_F(OperationTest, IgnoreScopeHidesTheCancelOnItsThreadOnly) {
    cancel.Interrupt();
    {
        TIgnoreCancelScope restart;
        {
            TIgnoreCancelScope nested;
            EXPECT_TRUE(CancelIgnored());
        }
        EXPECT_TRUE(CancelIgnored());
        EXPECT_FALSE(cancel.StopRequested());
        EXPECT_FALSE(ApplicationClosing());
        EXPECT_TRUE(cancel.ClosingRaised());  // the flag itself is still up
        // Another thread (the window's) still sees it.
        bool seen = false;
        std::thread other([&] { seen = cancel.StopRequested() && ApplicationClosing(); });
        other.join();
        EXPECT_TRUE(seen);
        // Progress calls go on and report no stop.
        EXPECT_TRUE(GlobalProgress(1, 10, "x"));
        EXPECT_FALSE(GlobalProgressStopped());
    }
    EXPECT_FALSE(CancelIgnored());
    EXPECT_TRUE(cancel.StopRequested());
    EXPECT_FALSE(GlobalProgress(1, 10, "x"));
    EXPECT_TRUE(GlobalProgressStopped());
}

// "Zrušit" follows whether the work can be cut: inside a job, outside the
// steps that must finish; an uncuttable step of another thread (the window's)
// changes nothing; the listener hears each change once.
TEST_F(OperationTest, CancelIsPossibleInsideAJobOutsideItsUncuttableSteps) {
    std::vector<bool> heard;
    SetCancelPossibleListener([&](bool possible) { heard.push_back(possible); });
    EXPECT_FALSE(CancelPossible());
    {
        TIgnoreCancelScope noJobYet;
        EXPECT_FALSE(CancelPossible());
    }
    {
        TCancellableWorkScope job;
        EXPECT_TRUE(CancelPossible());
        {
            TCancellableWorkScope nestedJob;
            EXPECT_TRUE(CancelPossible());
        }
        EXPECT_TRUE(CancelPossible());
        std::thread other([] { TIgnoreCancelScope elsewhere; });
        other.join();
        EXPECT_TRUE(CancelPossible());
        {
            TIgnoreCancelScope servicesStart;
            EXPECT_FALSE(CancelPossible());
            {
                TIgnoreCancelScope nested;
                EXPECT_FALSE(CancelPossible());
            }
            EXPECT_FALSE(CancelPossible());
        }
        EXPECT_TRUE(CancelPossible());
    }
    EXPECT_FALSE(CancelPossible());
    SetCancelPossibleListener(nullptr);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

TEST_F(OperationTest, GlobalProgressAndTheCancelSourceAreOneStopRequest) {
    EXPECT_TRUE(GlobalProgress(1, 10, "x"));
    cancel.RequestCancel();  // e.g. the window's Cancel on its own thread
    EXPECT_FALSE(GlobalProgress(2, 10, "x"));
    EXPECT_TRUE(GlobalProgressStopped());
    GlobalProgress(pcClearStop, kProgressKeepMax, kProgressKeepText);
    EXPECT_FALSE(cancel.CancelRaised());
    EXPECT_TRUE(GlobalProgress(3, 10, "x"));
    GlobalProgress(pcRequestStop, kProgressKeepMax, kProgressKeepText);
    EXPECT_TRUE(cancel.CancelRaised());
    GlobalProgress(pcClearStopShowForm, kProgressKeepMax, kProgressKeepText);
    EXPECT_FALSE(cancel.CancelRaised());
}

// A Zrušit belongs to the action: the next phase showing the progress again
// does not forget it; only the next action's start does.
TEST_F(OperationTest, StopButtonRaisesTheCancelThatShowingAgainKeeps) {
    TProgressBase pb;
    pb.ShowPBAssignEventsqvPB();
    GlobalProgress(0, 10, "x", paEnabled);
    pb.StopClicked();
    EXPECT_TRUE(cancel.CancelRaised());
    EXPECT_FALSE(GlobalProgress(1, 10, "x"));
    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText);
    EXPECT_FALSE(GlobalProgress(0, 10, "y"));  // visible again: still stopped
    EXPECT_TRUE(cancel.CancelRaised());
    cancel.ResetCancel();  // the next action starts
    EXPECT_TRUE(GlobalProgress(0, 10, "z"));
    UnregisterProgressReceiver(&pb);
}

TEST_F(OperationTest, ProcessProgressScalesLargeTotalsAndKeepsTheText) {
    TProgressSink& sink = ProcessProgress();
    sink.Progress(5, 10, "a");
    sink.Progress(int64_t(1) << 32, int64_t(1) << 33, "");
    sink.Progress(3, -1, "b");
    ASSERT_EQ(receiver.calls.size(), 3u);
    EXPECT_EQ(receiver.calls[0].position, 5);
    EXPECT_EQ(receiver.calls[0].max, 10);
    EXPECT_EQ(receiver.calls[0].text, "a");
    EXPECT_EQ(receiver.calls[1].position, 1 << 29);
    EXPECT_EQ(receiver.calls[1].max, 1 << 30);
    EXPECT_EQ(receiver.calls[1].text, kProgressKeepText);
    EXPECT_EQ(receiver.calls[2].max, kProgressRunningMax);
    TOperation op = ProcessOperation();
    EXPECT_FALSE(op.StopRequested());
    cancel.RequestCancel();
    EXPECT_TRUE(op.StopRequested());
}

TEST_F(OperationTest, DialogQuestionsAskRetrySkipOrStop) {
    constexpr int kYes = 6, kNo = 7, kCancel = 2;
    struct Case {
        int box;
        bool confirm;
        TProblemAnswer answer;
    } cases[] = {
        {kYes, true, TProblemAnswer::qaRetry},    {kNo, true, TProblemAnswer::qaSkip},
        {kNo, false, TProblemAnswer::qaRetry},    {kCancel, true, TProblemAnswer::qaStop},
        {kCancel, false, TProblemAnswer::qaRetry},
    };
    TFileProblem p{nullptr, "Nelze číst soubor /a", "Přeskočit?", "Přerušit?"};
    for (const Case& c : cases) {
        dialogs.platformAnswers = {c.box};
        dialogs.answers = {c.confirm};
        dialogs.boxes.clear();
        EXPECT_EQ(DialogQuestions().FileProblem(p), c.answer) << c.box << c.confirm;
        EXPECT_EQ(dialogs.platformTexts.back(), "Nelze číst soubor /a\r\n\r\nOpakovat?");
        if (c.box == kYes) {
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text, c.box == kNo ? "Přeskočit?" : "Přerušit?");
        }
    }
    dialogs.answers = {false};
    EXPECT_FALSE(DialogQuestions().YesNo(nullptr, "Pokračovat?", true));
}

TEST_F(OperationTest, QuestionsWithoutHandlerMeanStop) {
    UnregisterWinMessages();
    // A box that cannot be shown answers Cancel, and the confirmation takes its default Yes.
    EXPECT_EQ(DialogQuestions().FileProblem({nullptr, "p", "s", "t"}), TProblemAnswer::qaStop);
}

}  // namespace
}  // namespace tresorio
