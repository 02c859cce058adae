// The console handler's logic: which events raise the interrupt, which
// wait for the running job before the system ends the process (and for how
// long at most), and which are left to the system. Windows sends the close,
// logoff and shutdown events; Wine does not, so the logic is tested here
// through its seam, the wait for the job's end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/console.h"

namespace tresorio {
namespace {

std::atomic<int> gRaised{0};
void Raise() { ++gRaised; }

struct Waits {
    std::vector<uint32_t> limits;
    bool jobEnds = true;  // what the wait answers
    std::function<bool(uint32_t)> Fn() {
        return [this](uint32_t ms) { return limits.push_back(ms), jobEnds; };
    }
};

// Each event on its own, first in a run: raised, handled, and the ones after
// which the process ends wait for the job within the system's limit.
TEST(ConsoleEventsTest, EachEventRaisesTheCancelAndTheEndingOnesWaitForTheJob) {
    struct Case {
        TConsoleEvent event;
        bool waits;
    } cases[] = {{TConsoleEvent::ceInterrupt, false}, {TConsoleEvent::ceBreak, false},
                 {TConsoleEvent::ceClose, true},      {TConsoleEvent::ceLogoff, true},
                 {TConsoleEvent::ceShutdown, true}};
    for (const Case& c : cases) {
        for (bool jobEnds : {true, false}) {
            SCOPED_TRACE(static_cast<int>(c.event));
            gRaised = 0;
            Waits waits;
            waits.jobEnds = jobEnds;
            TConsoleEvents events(Raise, waits.Fn());
            EXPECT_TRUE(events.Handle(c.event));
            EXPECT_EQ(gRaised, 1);
            EXPECT_EQ(waits.limits, c.waits ? std::vector<uint32_t>{kConsoleEndWaitMs} : std::vector<uint32_t>{});
        }
    }
    EXPECT_LT(kConsoleEndWaitMs, 5000u);
}

// A second Ctrl+C is left to the system (the process ends the usual way);
// a close after a Ctrl+C still waits for the job that the first cancelled.
TEST(ConsoleEventsTest, ASecondInterruptIsTheSystemsButACloseStillWaits) {
    gRaised = 0;
    Waits waits;
    TConsoleEvents events(Raise, waits.Fn());
    EXPECT_TRUE(events.Handle(TConsoleEvent::ceInterrupt));
    EXPECT_FALSE(events.Handle(TConsoleEvent::ceInterrupt));
    EXPECT_FALSE(events.Handle(TConsoleEvent::ceBreak));
    EXPECT_TRUE(events.Handle(TConsoleEvent::ceClose));
    EXPECT_EQ(gRaised, 2);
    EXPECT_EQ(waits.limits, std::vector<uint32_t>{kConsoleEndWaitMs});
}

// The wait the handler uses: over as soon as the job ends on another
// thread, at once when none runs.
TEST(ConsoleEventsTest, TheWaitEndsWhenTheJobEnds) {
    EXPECT_TRUE(WaitConsoleJobEnded(0));
    SetConsoleJobRunning(true);
    EXPECT_FALSE(WaitConsoleJobEnded(1));
    std::thread job([] { SetConsoleJobRunning(false); });
    EXPECT_TRUE(WaitConsoleJobEnded(60000));
    job.join();
}

}  // namespace
}  // namespace tresorio
