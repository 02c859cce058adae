#include "platform/console.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tresorio {

namespace {

// Process-wide state: whether the job runs, set by the program's main thread
// and waited for on the thread the system calls the console handler on.
std::mutex gJobMutex;
std::condition_variable gJobEnded;
bool gJobRunning = false;

}  // namespace

void SetConsoleJobRunning(bool running) {
    {
        std::lock_guard lock(gJobMutex);
        gJobRunning = running;
    }
    gJobEnded.notify_all();
}

bool WaitConsoleJobEnded(uint32_t ms) {
    std::unique_lock lock(gJobMutex);
    return gJobEnded.wait_for(lock, std::chrono::milliseconds(ms), [] { return !gJobRunning; });
}

TConsoleEvents::TConsoleEvents(InterruptHandler interrupt, std::function<bool(uint32_t ms)> waitJobEnded)
    : fInterrupt(interrupt), fWaitJobEnded(std::move(waitJobEnded)) {}

bool TConsoleEvents::Handle(TConsoleEvent event) {
    const bool heardBefore = fHeard.exchange(true);
    const bool processEnds =
        event == TConsoleEvent::ceClose || event == TConsoleEvent::ceLogoff || event == TConsoleEvent::ceShutdown;
    // A second Ctrl+C ends the process the usual way, should the work not stop.
    if (heardBefore && !processEnds) return false;
    if (fInterrupt) fInterrupt();
    // Returning lets the system end the process at once: not before the job
    // has started the services again, as long as the system lets us wait.
    if (processEnds && fWaitJobEnded) fWaitJobEnded(kConsoleEndWaitMs);
    return true;
}

}  // namespace tresorio
