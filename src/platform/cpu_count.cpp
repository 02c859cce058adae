/*
 * Works out CPU limits from the text of Linux control group files, which the caller passes in as
 * strings. One part turns a quota and its period into a CPU count, where 0 stands for no limit as
 * well as for unreadable text. The other matches the process's cgroup paths against the mount
 * table and lists the folders that may hold a limit, innermost first.
 */
#include "platform/cpu_count.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace tresorio {
namespace {

// A whole number of at least one digit and nothing else but blanks, or -1.
int64_t ParseCount(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return -1;
    std::string digits = text.substr(b, e - b + 1);
    // Eighteen digits always fit in int64_t, and CpusFor can still add two such numbers without
    // overflow. A minus sign is no digit, so a quota of "-1" ends up as -1 too.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

unsigned CpusFor(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2, and a quota of 50000 still gives 1.
    return static_cast<unsigned>((quota + period - 1) / period);
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    std::string w;
    while (in >> w) f.push_back(w);
    return f;
}

// Compares whole items, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool HasOption(const std::string& list, const std::string& option) {
    std::istringstream in(list);
    std::string o;
    while (std::getline(in, o, ','))
        if (o == option) return true;
    return false;
}

// `mountPoint` + the cgroup's path below the mount's root, then each parent
// up to the mount point. A cgroup outside the mount's root (the process sees
// another namespace's path) is the mount point alone.
std::vector<std::string> FoldersUp(const std::string& mountPoint, const std::string& mountRoot,
                                   const std::string& cgroup) {
    std::string rel;
    const std::string root = mountRoot == "/" ? "" : mountRoot;
    // The character after the root must be a slash, or root "/a" would also match the cgroup
    // "/ab".
    if (cgroup.compare(0, root.size(), root) == 0 && (cgroup.size() == root.size() || cgroup[root.size()] == '/'))
        rel = cgroup.substr(root.size());
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    std::vector<std::string> out;
    for (;;) {
        out.push_back(mountPoint + rel);
        if (rel.empty()) break;
        // A non-empty rel begins with a slash, so rfind always finds one and the loop ends: "/a/b"
        // below "/m" gives "/m/a/b", "/m/a", "/m".
        rel.erase(rel.rfind('/'));
    }
    return out;
}

}  // namespace

unsigned CpusFromCpuMax(const std::string& cpuMax) {
    std::vector<std::string> f = Fields(cpuMax);
    if (f.empty() || f[0] == "max") return 0;
    return CpusFor(ParseCount(f[0]), f.size() > 1 ? ParseCount(f[1]) : 100000);
}

unsigned CpusFromCfsQuota(const std::string& quotaUs, const std::string& periodUs) {
    return CpusFor(ParseCount(quotaUs), ParseCount(periodUs));
}

TCgroupCpuFolders CgroupCpuFolders(const std::string& procSelfCgroup, const std::string& mountInfo) {
    // "0::/a/b" is the v2 cgroup; "4:cpu,cpuacct:/a" a v1 controller's.
    std::string v2Path, v1Path;
    bool haveV2 = false, haveV1 = false;
    std::istringstream groups(procSelfCgroup);
    for (std::string line; std::getline(groups, line);) {
        // Only the first two colons separate fields; later ones belong to the path.
        const size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1), path = line.substr(c2 + 1);
        if (line.compare(0, c1, "0") == 0 && controllers.empty()) {
            v2Path = path;
            haveV2 = true;
        } else if (HasOption(controllers, "cpu")) {
            v1Path = path;
            haveV1 = true;
        }
    }
    // "36 25 0:31 /root /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct"
    TCgroupCpuFolders out;
    std::istringstream mounts(mountInfo);
    for (std::string line; std::getline(mounts, line);) {
        std::vector<std::string> f = Fields(line);
        size_t dash = 0;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // The number of optional fields before the "-" varies, so type and options are counted
        // from it. A line without a "-" leaves dash at f.size() and is skipped here.
        if (dash < 5 || dash + 3 >= f.size()) continue;
        const std::string &root = f[3], &point = f[4], &type = f[dash + 1], &options = f[dash + 3];
        // FoldersUp returns at least the mount point, so a non-empty list means an earlier mount
        // has matched, and the first one wins.
        if (type == "cgroup2" && haveV2 && out.v2.empty()) out.v2 = FoldersUp(point, root, v2Path);
        if (type == "cgroup" && haveV1 && out.v1.empty() && HasOption(options, "cpu"))
            out.v1 = FoldersUp(point, root, v1Path);
    }
    return out;
}

}  // namespace tresorio
