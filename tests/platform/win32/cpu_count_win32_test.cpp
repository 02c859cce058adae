// The CPU count follows the process's affinity mask, as a process started
// with "start /affinity" or narrowed by SetProcessAffinityMask has it.
#include "platform/cpu_count.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <bitset>

namespace tresorio {
namespace {

TEST(CpuCountWindows, FollowsTheProcessAffinityMask) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    ASSERT_NE(process, 0u);
    EXPECT_EQ(UsableCpuCount(), std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    EXPECT_EQ(UsableCpuCount(), 1u);
    const DWORD_PTR rest = process & ~lowest;
    if (rest != 0) {
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest | (rest & (~rest + 1))));
        EXPECT_EQ(UsableCpuCount(), 2u);
    }
    SetProcessAffinityMask(GetCurrentProcess(), process);
}

}  // namespace
}  // namespace tresorio
