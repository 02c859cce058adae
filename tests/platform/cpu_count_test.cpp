// The CPUs a control group grants, read from recorded cgroup texts, and the
// folders whose limits bind the process.
#include "platform/cpu_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace tresorio {
namespace {

TEST(CpuCount, QuotaTextsGiveTheCpusRoundedUp) {
    struct Case {
        const char* max;
        unsigned cpus;
    } v2[] = {
        {"max 100000\n", 0},       // no limit
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},    // one and a half CPUs still run two threads
        {"50000 100000\n", 1},
        {"400000 50000", 8},
        {"300000\n", 3},           // the period left at its default
        {"", 0},                   // no file
        {"abc 100000", 0},
        {"-1 100000", 0},
    };
    for (const Case& c : v2) EXPECT_EQ(CpusFromCpuMax(c.max), c.cpus) << c.max;

    struct V1 {
        const char* quota;
        const char* period;
        unsigned cpus;
    } v1[] = {
        {"-1\n", "100000\n", 0},
        {"400000\n", "100000\n", 4},
        {"250000\n", "100000\n", 3},
        {"100000\n", "0\n", 0},
        {"", "", 0},
    };
    for (const V1& c : v1) EXPECT_EQ(CpusFromCfsQuota(c.quota, c.period), c.cpus) << c.quota;
}

// A Debian host with both hierarchies (v1 "cpu" beside the unified v2), and
// a container that sees its own cgroup as the root of the mount.
TEST(CpuCount, FindsTheCgroupFoldersUpToTheRoot) {
    const std::string mounts =
        "24 30 0:22 / /sys/fs/cgroup ro,nosuid shared:9 - tmpfs tmpfs ro,mode=755\n"
        "25 24 0:23 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw\n"
        "28 24 0:26 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:13 - cgroup cgroup rw,cpu,cpuacct\n"
        "29 24 0:27 / /sys/fs/cgroup/cpuset rw,nosuid shared:14 - cgroup cgroup rw,cpuset\n";
    const std::string groups =
        "5:cpuset:/\n"
        "4:cpu,cpuacct:/system.slice/pos.service\n"
        "0::/system.slice/pos.service\n";
    TCgroupCpuFolders f = CgroupCpuFolders(groups, mounts);
    EXPECT_EQ(f.v2, (std::vector<std::string>{"/sys/fs/cgroup/unified/system.slice/pos.service",
                                              "/sys/fs/cgroup/unified/system.slice", "/sys/fs/cgroup/unified"}));
    EXPECT_EQ(f.v1, (std::vector<std::string>{"/sys/fs/cgroup/cpu,cpuacct/system.slice/pos.service",
                                              "/sys/fs/cgroup/cpu,cpuacct/system.slice", "/sys/fs/cgroup/cpu,cpuacct"}));

    // cgroup v2 only, the process in a container whose root is its own cgroup.
    f = CgroupCpuFolders("0::/\n", "31 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
    EXPECT_EQ(f.v2, std::vector<std::string>{"/sys/fs/cgroup"});
    EXPECT_TRUE(f.v1.empty());

    // A v1 mount whose root is the container's own cgroup: the path below it.
    f = CgroupCpuFolders("3:cpu:/docker/abc/job\n",
                         "40 30 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n");
    EXPECT_EQ(f.v1, (std::vector<std::string>{"/sys/fs/cgroup/cpu/job", "/sys/fs/cgroup/cpu"}));

    // A path outside the mount's root (another namespace's): the mount alone.
    f = CgroupCpuFolders("3:cpu:/other\n", "40 30 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n");
    EXPECT_EQ(f.v1, std::vector<std::string>{"/sys/fs/cgroup/cpu"});

    // "cpuacct" or "cpuset" alone is not the CPU controller; nothing mounted, nothing found.
    f = CgroupCpuFolders("2:cpuacct:/\n", "41 30 0:31 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n");
    EXPECT_TRUE(f.v1.empty());
    f = CgroupCpuFolders("0::/a\n", "");
    EXPECT_TRUE(f.v2.empty());
}

TEST(CpuCount, AtLeastOneAndNoMoreThanTheMachineHas) {
    const unsigned n = UsableCpuCount();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace tresorio
