// Running the service manager's own tools (sv, systemctl) and killing a
// service's process: the small process handling the service backends need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tresorio::posix {

struct ServiceToolResult {
    int spawnError = 0;    // errno of a start that failed (ENOENT: no such tool)
    int exitCode = -1;     // the tool's exit code; -1 when killed or lost
    bool timedOut = false; // the tool did not end in time and was killed
    std::string output;    // standard output and standard error, at most 64 KiB
};

// Runs argv[0] (searched on PATH when it has no "/") with argv, no shell, the
// environment plus LC_ALL=C, standard input from /dev/null. A tool that is
// still running after timeoutMs is killed: these tools answer at once, and a
// hung one must not hang the caller.
ServiceToolResult RunServiceTool(const std::vector<std::string>& argv, int timeoutMs = 15000);

// SIGKILL to one process id (> 1). 0 or errno.
int KillProcessNow(uint32_t processId);

}  // namespace tresorio::posix
