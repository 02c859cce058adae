// The CPU count follows the affinity the process (here: a thread of it, which
// the count reads the same way) is given, as `taskset` gives it.
#include "platform/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace tresorio {
namespace {

// The count seen by a thread narrowed to `cpus`, or 0 when it cannot be narrowed.
unsigned CountOn(const std::vector<int>& cpus) {
    unsigned seen = 0;
    std::thread t([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : cpus) CPU_SET(c, &set);
        if (sched_setaffinity(0, sizeof set, &set) == 0) seen = UsableCpuCount();
    });
    t.join();
    return seen;
}

TEST(CpuCountPosix, FollowsTheAffinityMask) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine)) allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(CountOn({allowed[0]}), 1u);
    if (allowed.size() < 2) GTEST_SKIP() << "one CPU allowed";
    EXPECT_EQ(CountOn({allowed[0], allowed[1]}), 2u);
    EXPECT_LE(UsableCpuCount(), allowed.size());
}

}  // namespace
}  // namespace tresorio
