#include "framework/app_closing.h"

#include <algorithm>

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

void SleepUnlessClosing(uint32_t ms) {
    while (ms > 0 && !ApplicationClosing()) {
        uint32_t step = std::min<uint32_t>(ms, 100);
        SleepQV(step);
        ms -= step;
    }
}

}  // namespace tresorio
