// How many CPUs this process may run on: the CPUs its affinity allows, cut
// down to the CPU time its control group grants (Linux), so that a program
// pinned to two cores of a large machine sizes its thread pools for two.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// The CPUs this process may use, at least 1.
unsigned UsableCpuCount();

// --- The parsing behind the Linux answer, kept apart so it can be checked
// on recorded texts of /proc and /sys.

// The CPUs a cgroup v2 "cpu.max" text grants ("150000 100000" -> 2, rounded
// up), 0 when it sets no limit ("max 100000") or cannot be read.
unsigned CpusFromCpuMax(const std::string& cpuMax);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts
// (a quota of -1 sets no limit).
unsigned CpusFromCfsQuota(const std::string& quotaUs, const std::string& periodUs);

// The folders whose CPU limit binds this process, from its own cgroup up to
// the root of the hierarchy, for /proc/self/cgroup and /proc/self/mountinfo
// texts: the cgroup v2 folders and the folders of the v1 "cpu" controller.
struct TCgroupCpuFolders {
    std::vector<std::string> v2;
    std::vector<std::string> v1;
};
TCgroupCpuFolders CgroupCpuFolders(const std::string& procSelfCgroup, const std::string& mountInfo);

}  // namespace tresorio
