/*
 * Holds the process-wide launcher pointer and the wait loop shared by the children. A null pointer
 * means the system's launcher; the release store and acquire load let other threads see an
 * installed launcher fully built.
 */
#include "platform/process_launcher.h"

#include <algorithm>
#include <atomic>

#include "platform/clock.h"

namespace tresorio {
namespace {
std::atomic<ProcessLauncher*> gLauncher{nullptr};
// How often a wait step looks at the child and its pipe.
constexpr uint32_t kWaitSliceMs = 10;
}  // namespace

TChildWait ChildProcess::WaitStep(uint32_t maxMs) {
    Clock& clock = GetClock();
    const uint64_t start = clock.TickMs();
    for (;;) {
        // The end is checked first, so cwEnded can come with output still unread. With maxMs 0
        // both looks still happen once.
        if (HasEnded()) return TChildWait::cwEnded;
        if (OutputReadable()) return TChildWait::cwOutputWaiting;
        const uint64_t elapsed = clock.TickMs() - start;
        if (elapsed >= maxMs) return TChildWait::cwTimedOut;
        // The last slice is shortened: 25 ms is slept as 10, 10 and 5.
        WaitSlice(static_cast<uint32_t>(std::min<uint64_t>(kWaitSliceMs, maxMs - elapsed)));
    }
}

void ChildProcess::WaitSlice(uint32_t ms) { GetClock().SleepMs(ms); }

ProcessLauncher& GetProcessLauncher() {
    ProcessLauncher* l = gLauncher.load(std::memory_order_acquire);
    return l ? *l : SystemProcessLauncher();
}

ProcessLauncher* InstalledProcessLauncher() { return gLauncher.load(std::memory_order_acquire); }

void SetProcessLauncher(ProcessLauncher* launcher) { gLauncher.store(launcher, std::memory_order_release); }

}  // namespace tresorio
