/*
 * Drives the progress display through GlobalProgress, with fake controls standing for the window.
 * Linking a TProgressBase to the controls also makes it the process's receiver; GlobalProgress
 * then hands it a position or a pc code, a maximum and a text, and the fakes show what came of it.
 * For ordinary calls false means stop, while for query codes it is the answer to the question. The
 * receiver, the stop flags and the task bar are shared by the whole process, so they must be set
 * back between tests.
 */
#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/fake_progress_views.h"
#include "support/log_lines.h"
#include "framework/app_closing.h"
#include "framework/app_title.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "framework/progress.h"
#include "framework/progress_base.h"
#include "framework/progress_form.h"

namespace tresorio {
namespace {

using test::FakeBar;
using test::FakeButton;
using test::FakeLabel;
using test::FakeTaskBar;
using test::FakeTimer;
using test::FakeWindow;

using test::LogHas;

// Owns the fake controls as members, so they outlive a TProgressBase local to a test body, whose
// destructor still has to give the button its handler back.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgressReceiver(nullptr);
        // Lowers both the Cancel and the closing flag; either one left up would make the next
        // test's first progress call answer false.
        ProcessCancel().Reset();
        SetApplicationTerminating(false);
        SetTaskBarProgress(&taskBar);
        GlobalLogClearLastLines();
    }
    void TearDown() override {
        SetProgressReceiver(nullptr);
        ProcessCancel().Reset();
        SetApplicationTerminating(false);
        // The task bar is a member of this fixture, so the process must not keep its address after
        // the test.
        SetTaskBarProgress(nullptr);
    }
    // Besides linking the controls this registers pb as the receiver; when two objects are linked
    // in turn, the later one gets the calls.
    void Link(TProgressBase& pb) { pb.ShowPBAssignEventsqvPB(&bar, &button, false, true, &label); }
    FakeBar bar;
    FakeButton button;
    FakeLabel label;
    FakeTaskBar taskBar;
};

// With nobody to show progress the work must go on, so plain calls answer true. Even after the
// pcRequestStop row no stop is reported.
TEST_F(ProgressTest, WithoutReceiverOnlyTheQueriesAnswerFalse) {
    struct Case {
        int position;
        bool answer;
    } cases[] = {{pcQueryVisible, false}, {pcQueryStopped, false}, {3, true}, {pcAdvance, true},
                 {pcKeep, true},          {pcReset, true},         {pcRequestStop, true}, {pcHide, true}};
    for (const Case& c : cases) EXPECT_EQ(GlobalProgress(c.position, 10, "x"), c.answer) << c.position;
    EXPECT_FALSE(GlobalProgressStopped());
    EXPECT_TRUE(GlobalProgressHide());
}

TEST_F(ProgressTest, SuppressedOrTerminatingAnswersLikeNoReceiver) {
    TProgressBase pb;
    Link(pb);
    // The stop is raised first, so that the true answers below prove the receiver was not asked.
    GlobalProgress(pcRequestStop, -2, "@");
    SuppressProgress();
    EXPECT_TRUE(GlobalProgress(1, 10, "x"));
    EXPECT_FALSE(GlobalProgress(pcQueryStopped, -2, "@"));
    ResumeProgress();
    ResumeProgress();  // never below zero
    // The stop raised before the suppression was only hidden and is reported again.
    EXPECT_TRUE(GlobalProgress(pcQueryStopped, -2, "@"));
    SetApplicationTerminating(true);
    EXPECT_TRUE(GlobalProgress(1, 10, "x"));
    EXPECT_FALSE(GlobalProgress(pcQueryVisible, -2, "@"));
}

TEST_F(ProgressTest, ShowsPositionTextAndStopButtonAndAStopClickStops) {
    int ownClicks = 0, onStop = 0;
    // Must be set before Link, which puts the progress object's own handler on the button and
    // keeps this one to be called as well.
    button.onClick = [&] { ++ownClicks; };  // the button's own handler
    TProgressBase pb;
    Link(pb);
    pb.OnStop = [&] { ++onStop; };
    EXPECT_FALSE(button.visible);  // hidden until asked for

    EXPECT_TRUE(GlobalProgress(5, 10, "Balím soubory", paEnabled));
    EXPECT_EQ(bar.position, 5);
    EXPECT_EQ(bar.max, 10);
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(label.text, "Balím soubory");
    EXPECT_TRUE(button.visible);
    EXPECT_TRUE(GlobalProgress(pcQueryVisible, -2, "@"));
    EXPECT_EQ(taskBar.position, 5);
    EXPECT_EQ(taskBar.max, 10);

    // One click writes the log line, fires OnStop and runs the button's own handler; the work
    // learns of it from the false answer of its next progress call.
    button.Click();
    EXPECT_TRUE(LogHas("Stisknuto STOP"));
    EXPECT_EQ(onStop, 1);
    EXPECT_EQ(ownClicks, 1);
    EXPECT_FALSE(GlobalProgress(6, 10, "@"));
    EXPECT_TRUE(GlobalProgressStopped());
    EXPECT_EQ(label.text, "Balím soubory");  // "@" keeps the text
}

TEST_F(ProgressTest, StopRequestStaysThroughVisibilityAndIsClearedByClearCodes) {
    TProgressBase pb;
    Link(pb);
    GlobalProgress(pcRequestStop, -2, "@");
    EXPECT_FALSE(GlobalProgress(pcKeep, -2, "@"));  // still hidden: the request stays
    EXPECT_FALSE(GlobalProgress(0, 5, "a"));        // and stays when the next phase shows the progress
    GlobalProgress(pcRequestStop, -2, "@");
    EXPECT_TRUE(GlobalProgress(pcClearStop, -2, "@"));
    GlobalProgress(pcRequestStop, -2, "@");
    EXPECT_TRUE(GlobalProgress(pcClearStopShowForm, -2, "@"));
}

TEST_F(ProgressTest, ClosingApplicationCountsAsStopped) {
    TProgressBase pb;
    Link(pb);
    SetApplicationClosing(true);
    // Closing is a flag apart from the Cancel, and no Cancel was raised here: the closing alone is
    // enough to stop.
    EXPECT_FALSE(GlobalProgress(0, 10, "x"));  // even though it just became visible
    EXPECT_TRUE(GlobalProgressStopped());
}

TEST_F(ProgressTest, ResetHidesEmptiesAndHidesStopButton) {
    TProgressBase pb;
    Link(pb);
    GlobalProgress(3, 10, "Text", paEnabled);
    // True because no stop is up; the code clears the display and says nothing about stopping.
    EXPECT_TRUE(GlobalProgress(pcReset, -2, "@"));
    EXPECT_FALSE(bar.visible);
    EXPECT_EQ(label.text, "");
    EXPECT_FALSE(button.visible);
    EXPECT_EQ(pb.Max(), 0);
    EXPECT_EQ(pb.Position(), 0);
    EXPECT_FALSE(GlobalProgress(pcQueryVisible, -2, "@"));
    EXPECT_EQ(taskBar.state, TTaskBarState::tbsNoProgress);
}

TEST_F(ProgressTest, AdvanceKeepAndStopButtonCodes) {
    TProgressBase pb;
    Link(pb);
    GlobalProgress(2, 10, "x");
    GlobalProgress(pcAdvance, -2, "@");
    EXPECT_EQ(bar.position, 3);
    GlobalProgress(pcKeep, 20, "@");
    // pcKeep leaves the position at the 3 reached by advancing from 2, while the maximum passed
    // with it still takes effect.
    EXPECT_EQ(bar.position, 3);
    EXPECT_EQ(bar.max, 20);
    GlobalProgress(pcShowStop, -2, "@");
    EXPECT_TRUE(button.visible);
    GlobalProgress(pcHideStop, -2, "@");
    EXPECT_FALSE(button.visible);
    // Hides the bar in the window only; the task bar stays in its normal state, for work that goes
    // on without it. pcHide below clears both.
    GlobalProgress(pcHideKeepTaskBar, -2, "@");
    EXPECT_FALSE(bar.visible);
    EXPECT_EQ(taskBar.state, TTaskBarState::tbsNormal);
    GlobalProgress(4, 10, "x");
    GlobalProgress(pcHide, -2, "@");
    EXPECT_EQ(taskBar.state, TTaskBarState::tbsNoProgress);
}

TEST_F(ProgressTest, RunningIndicatorStepsWithTheTimerUntilAMaximumIsSet) {
    TProgressBase pb;
    FakeTimer timer;
    pb.SetTimer(&timer);
    Link(pb);
    GlobalProgress(0, kProgressRunningMax, "Čekám");
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.interval, 200u);
    EXPECT_EQ(bar.max, 10);
    // A running indicator has no real total, so the bar gets a maximum of 10 and moves one step
    // per timer tick: ten ticks reach 10, the eleventh returns to 0.
    for (int i = 0; i < 10; ++i) timer.Fire();
    EXPECT_EQ(bar.position, 10);
    timer.Fire();
    EXPECT_EQ(bar.position, 0);  // wraps after 10
    // A maximum of 0 ends the running mode: the timer stops and the bar is hidden.
    GlobalProgress(pcKeep, 0, "@");
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(bar.visible);
}

TEST_F(ProgressTest, RunningIndicatorWithoutTimerFollowsTheClock) {
    test::ScopedFakeClock clock;
    TProgressBase pb;
    Link(pb);
    GlobalProgress(0, kProgressRunningMax, "x");
    // Without a timer the steps are worked out from the elapsed time when the next call comes: 600
    // at 200 a step gives position 3.
    clock.clock.Advance(600);
    GlobalProgress(pcKeep, -2, "@");
    EXPECT_EQ(bar.position, 3);
}

TEST_F(ProgressTest, TextPrefixesAndSuffix) {
    TProgressBase pb;
    Link(pb);
    GlobalProgress(pcSetPrefix, -2, "<");
    GlobalProgress(pcSetSuffix, -2, ">");
    pb.ShowPBTextPrefix = "- ";
    // ShowPBTextPrefix goes before each line of the text, whereas the prefix and suffix set by
    // codes enclose the whole text once.
    GlobalProgress(1, 10, "a\nb");
    EXPECT_EQ(label.text, "<- a\n- b>");
}

TEST_F(ProgressTest, LinkedWindowShowsWithTitleAndReturnsToItsParent) {
    SetApplicationTitle("Tresorio");
    FakeWindow window, host;
    window.parent = &host;
    TProgressBase pb;
    Link(pb);
    // The parent is remembered at this moment, which is why the window can return to host later
    // although its parent is cleared on the next line.
    pb.SetProgressFormLink(&window);
    window.parent = nullptr;  // moved out meanwhile
    GlobalProgress(0, 10, "x");
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.title, "Tresorio");
    EXPECT_EQ(window.parent, nullptr);  // the parent is not visible: stands alone
    GlobalProgress(pcHide, -2, "@");
    EXPECT_FALSE(window.visible);
    // Once the remembered parent is visible, showing the progress puts the window back into it.
    window.visibleParent = &host;
    GlobalProgress(1, 10, "x");
    EXPECT_EQ(window.parent, &host);
    // A modal box disabled the window: the next call enables it again.
    window.enabled = false;
    GlobalProgress(pcShowStop, -2, "@");
    GlobalProgress(2, 10, "x");
    EXPECT_TRUE(window.enabled);
    EXPECT_TRUE(GlobalProgress(pcRepaint, -2, "@"));
    EXPECT_EQ(window.repaints, 1);
    // The title belongs to the process and the fixture does not reset it.
    SetApplicationTitle("");
}

TEST_F(ProgressTest, ExtendedObjectDisablesExactlyTheOtherWindowsWhileShowing) {
    FakeWindow window;
    // Only the addresses matter; they stand for the handles of two other windows.
    int a = 0, b = 0;
    window.others = {&a, &b};
    TProgressBaseEx pb;
    Link(pb);
    pb.SetProgressFormLink(&window);
    EXPECT_FALSE(GlobalProgress(pcQueryDisableOthers, -2, "@"));
    // The maximum argument carries the switch here, 1 for on; it is off until set.
    EXPECT_TRUE(GlobalProgress(pcSetDisableOthers, 1, "@"));
    EXPECT_TRUE(GlobalProgress(pcQueryDisableOthers, -2, "@"));
    GlobalProgress(0, 10, "x");
    EXPECT_EQ(window.disabledOthers.size(), 2u);
    EXPECT_TRUE(window.enabledAgain.empty());
    GlobalProgress(pcHide, -2, "@");
    // The windows enabled again are the same list, in the same order, as those that were there to
    // be disabled.
    EXPECT_EQ(window.enabledAgain, window.others);

    TProgressBase plain;
    Link(plain);
    EXPECT_FALSE(GlobalProgress(pcQueryDisableOthers, -2, "@"));
    // True only means go on; the plain object answers so to this code too, so it does not tell
    // whether the setting is supported.
    EXPECT_TRUE(GlobalProgress(pcSetDisableOthers, 1, "@"));
}

TEST_F(ProgressTest, ButtonThatRefusesTheSwapStaysLinked) {
    TProgressBase pb;
    // Set before Link, because linking is when the handler would be swapped; showing the button
    // must work without the swap.
    button.refuseSwap = true;
    Link(pb);
    GlobalProgress(1, 10, "x", paEnabled);
    EXPECT_TRUE(button.visible);
    EXPECT_TRUE(GlobalProgress(2, 10, "x"));
}

TEST_F(ProgressTest, UnlinkingAndDestroyingGiveTheButtonItsHandlerBack) {
    int own = 0;
    button.onClick = [&] { ++own; };
    {
        // The inner block ends the object's life while the button lives on. A handler or a
        // receiver left behind would point to a destroyed object.
        TProgressBase pb;
        Link(pb);
        EXPECT_EQ(ProgressReceiver(), &pb);
    }
    EXPECT_EQ(ProgressReceiver(), nullptr);
    button.Click();
    EXPECT_EQ(own, 1);
}

TEST_F(ProgressTest, ShowPBExShowsTheStopButtonOnlyWithAnEvent) {
    TProgressBase pb;
    Link(pb);
    int fired = 0;
    // Called on the object itself, not through GlobalProgress; the event passed decides whether
    // the button shows, so the null one in the second call hides it again.
    pb.ShowPBEx(nullptr, 1, [&] { ++fired; }, "x", 10);
    EXPECT_TRUE(button.visible);
    button.Click();
    EXPECT_EQ(fired, 1);
    pb.ShowPBEx(nullptr, 2, nullptr, "x", 10);
    EXPECT_FALSE(button.visible);
}

// A form as the factory would make it: it links its own controls in the constructor, and so
// becomes the receiver as soon as it is made.
class FakeProgressForm : public TPFF {
public:
    FakeProgressForm() {
        ProgressBase().ShowPBAssignEventsqvPB(&bar, &button, false, true, &label);
        ProgressBase().SetProgressFormLink(&window);
    }
    // The controls are members of this class and are destroyed before the base class's destructor
    // runs, so they must be unlinked here, while they still exist.
    ~FakeProgressForm() override { UnlinkControls(); }
    FakeBar bar;
    FakeButton button;
    FakeLabel label;
    FakeWindow window;
};

TEST_F(ProgressTest, ProgressFormIsMadeOnceRegisteredAndClosedWithLogLine) {
    EXPECT_FALSE(ShowProgressForm());  // no factory: nothing to show
    int made = 0, closed = 0;
    SetProgressFormFactory([&] {
        ++made;
        return std::make_unique<FakeProgressForm>();
    });
    ASSERT_TRUE(ShowProgressForm([&] { ++closed; }));
    // The second call finds the existing form and makes no other. Closing later runs one callback,
    // not both that were passed.
    ASSERT_TRUE(ShowProgressForm([&] { ++closed; }));
    EXPECT_EQ(made, 1);
    auto* form = static_cast<FakeProgressForm*>(ProgressForm());
    EXPECT_EQ(ProgressReceiver(), &form->ProgressBase());
    int other = 0;
    form->window.others = {&other};
    GlobalProgress(0, 3, "x");
    EXPECT_EQ(form->window.disabledOthers.size(), 1u);  // disabling is on for the window
    // Closing gives the other windows back, switches the disabling off and writes the log line;
    // the form object itself lives until FreeProgressForms.
    form->FormClosed(true);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(form->window.enabledAgain.size(), 1u);
    EXPECT_FALSE(form->ProgressBase().DoDisableTaskWindows());
    EXPECT_TRUE(LogHas("PB Close"));
    FreeProgressForms();
    // The factory refers to the local counter made, so it must not stay registered after the test.
    SetProgressFormFactory(nullptr);
    EXPECT_EQ(ProgressForm(), nullptr);
    EXPECT_EQ(ProgressReceiver(), nullptr);
}

}  // namespace
}  // namespace tresorio
