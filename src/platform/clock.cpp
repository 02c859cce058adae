/*
 * Serves the process-wide clock through one atomic pointer, which starts at the steady system
 * clock and is never null.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tresorio {
namespace {

class SteadyClock final : public Clock {
public:
    uint64_t TickMs() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SteadyClock gSteady;
std::atomic<Clock*> gClock{&gSteady};

}  // namespace

Clock& GetClock() { return *gClock.load(std::memory_order_acquire); }

Clock* InstalledClock() {
    Clock* c = gClock.load(std::memory_order_acquire);
    return c == &gSteady ? nullptr : c;
}

void SetClock(Clock* clock) {
    // The release store pairs with the acquire loads: a thread that gets the new clock also sees
    // what was written to it before.
    gClock.store(clock ? clock : &gSteady, std::memory_order_release);
}

}  // namespace tresorio
