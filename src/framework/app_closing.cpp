#include "framework/app_closing.h"

#include "framework/operation.h"
#include "platform/clock.h"

namespace tresorio {

bool ApplicationClosing() { return ProcessCancel().Closing(); }

void SetApplicationClosing(bool closing) {
    if (closing)
        ProcessCancel().RequestClosing();
    else
        ProcessCancel().ResetClosing();
}

namespace {

// Asks before each step, the first included. Time is measured from the start, so late wake-ups do
// not add up: 250 ms is slept as 100, 100 and 50.
template <typename GiveUp>
void SleepUnless(uint64_t ms, GiveUp giveUp) {
    Clock& clock = GetClock();
    const uint64_t start = clock.TickMs();
    while (!giveUp()) {
        const uint64_t spent = clock.TickMs() - start;
        if (spent >= ms) break;
        const uint64_t left = ms - spent;
        clock.SleepMs(static_cast<uint32_t>(left < 100 ? left : 100));
    }
}

}  // namespace

void SleepUnlessClosing(uint64_t ms) { SleepUnless(ms, ApplicationClosing); }
void SleepUnlessCancelled(const TCancelSource& cancel, uint64_t ms) {
    SleepUnless(ms, [&cancel] { return cancel.StopRequested(); });
}

}  // namespace tresorio
