// Millisecond ticks and sleeping, behind one injectable clock so that the
// waits of service and process control run in microseconds under test.
#pragma once
#include <cstdint>

namespace tresorio {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start; never wraps.
    virtual uint64_t TickMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock every wait uses: the steady system clock unless a test set another.
Clock& GetClock();
// Process-wide state: the installed clock; set only by a test's TScopedServices.
// Installs `clock` (not owned) for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);
// The clock SetClock installed, nullptr while the system clock serves.
Clock* InstalledClock();

// Shorthands for GetClock().TickMs() / SleepMs().
inline uint64_t GetTickCount64QV() { return GetClock().TickMs(); }
inline void SleepQV(uint32_t ms) { GetClock().SleepMs(ms); }

// A time limit has passed when start + limit is earlier than now.
inline bool TimeLimitPassed(uint64_t start, uint64_t limitMs, uint64_t now) {
    return start + limitMs < now;
}

}  // namespace tresorio
