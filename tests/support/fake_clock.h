// A clock whose time moves only when the code under test sleeps (or the test
// advances it), so multi-second waits run in microseconds.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "framework/services.h"
#include "platform/clock.h"

namespace tresorio::test {

class FakeClock : public Clock {
public:
    explicit FakeClock(uint64_t start = 1'000'000) : fNow(start) {}
    uint64_t TickMs() override { return fNow.load(); }
    void SleepMs(uint32_t ms) override {
        fNow += ms;
        fSlept += ms;
        if (onSleep) onSleep(fSlept.load());
        if (uint32_t us = realSleepUs.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
    // Called after every sleep with the total slept so far (set before the
    // code under test runs): a test raises a cancel at a chosen moment.
    std::function<void(uint64_t slept)> onSleep;
    // Real time each sleep also takes, so that a real child process waited
    // for in short slices gets to finish before the fake limit runs out.
    std::atomic<uint32_t> realSleepUs{0};
    void Advance(uint64_t ms) { fNow += ms; }
    uint64_t Slept() const { return fSlept.load(); }

private:
    std::atomic<uint64_t> fNow;
    std::atomic<uint64_t> fSlept{0};
};

// Installs a FakeClock for the scope of a test.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(uint64_t start = 1'000'000) : clock(start), fServices({.clock = &clock}) {}
    FakeClock clock;

private:
    TScopedServices fServices;
};

}  // namespace tresorio::test
