// What the benchmarks measure of a step: it runs in a child process of its
// own, so its peak memory is its alone (wait4 reports the child's maximum
// resident size), its wall time and its CPU time (user and system, all its
// threads: on two cores a step can take no less wall time than half of it).
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
    int rc = -1;
};

// Runs argv in `cwd` as a child with its output discarded.
inline Measure RunChild(const std::vector<std::string>& argv, const std::string& cwd = "") {
    Measure m;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.peakKb = ru.ru_maxrss;
    m.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

inline uint64_t SizeOf(const std::string& p) {
    std::error_code ec;
    auto s = std::filesystem::file_size(p, ec);
    return ec ? 0 : s;
}

}  // namespace bench
