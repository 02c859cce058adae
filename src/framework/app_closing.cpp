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

void SleepUnlessClosing(uint64_t ms) {
    Clock& clock = GetClock();
    const uint64_t start = clock.TickMs();
    while (!ApplicationClosing()) {
        const uint64_t spent = clock.TickMs() - start;
        if (spent >= ms) break;
        const uint64_t left = ms - spent;
        clock.SleepMs(static_cast<uint32_t>(left < 100 ? left : 100));
    }
}

}  // namespace tresorio
