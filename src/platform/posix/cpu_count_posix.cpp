// The affinity mask (sched_getaffinity) and, on Linux, the CPU quota of the
// cgroup the process runs in, at every level up to the hierarchy's root.
#include "platform/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

namespace tresorio {
namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned AffinityCount() {
#ifdef __linux__
    // Large enough for any machine: the kernel refuses a set smaller than its own.
    for (int n = 1024; n <= 1 << 16; n *= 4) {
        cpu_set_t* set = CPU_ALLOC(n);
        if (!set) break;
        const size_t bytes = CPU_ALLOC_SIZE(n);
        CPU_ZERO_S(bytes, set);
        const bool ok = sched_getaffinity(0, bytes, set) == 0;
        const int count = ok ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (ok) return static_cast<unsigned>(count);
    }
#endif
    return std::thread::hardware_concurrency();
}

// The tightest quota of the cgroup and its parents, 0 when none limits.
unsigned QuotaCount() {
    const TCgroupCpuFolders folders = CgroupCpuFolders(FileText("/proc/self/cgroup"), FileText("/proc/self/mountinfo"));
    unsigned least = 0;
    auto take = [&](unsigned cpus) {
        if (cpus > 0 && (least == 0 || cpus < least)) least = cpus;
    };
    for (const std::string& dir : folders.v2) take(CpusFromCpuMax(FileText(dir + "/cpu.max")));
    for (const std::string& dir : folders.v1)
        take(CpusFromCfsQuota(FileText(dir + "/cpu.cfs_quota_us"), FileText(dir + "/cpu.cfs_period_us")));
    return least;
}

}  // namespace

unsigned UsableCpuCount() {
    unsigned cpus = AffinityCount();
    const unsigned quota = QuotaCount();
    if (quota > 0 && (cpus == 0 || quota < cpus)) cpus = quota;
    return std::max(1u, cpus);
}

}  // namespace tresorio
