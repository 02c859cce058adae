/*
 * Runs a command-line tool to its end under a time limit and collects what it prints.
 * RunServiceTool spawns the child with both output streams on one pipe, reads until end of data or
 * the deadline, then reaps it through WaitChild. The two small wrapper classes release the spawn
 * settings on each return path.
 */
#include "platform/posix/service_manager_tool_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace tresorio::posix {
namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&fActions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&fActions); }
    posix_spawn_file_actions_t* Get() { return &fActions; }

private:
    posix_spawn_file_actions_t fActions;
};

class SpawnAttr {
public:
    SpawnAttr() { posix_spawnattr_init(&fAttr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&fAttr); }
    posix_spawnattr_t* Get() { return &fAttr; }

private:
    posix_spawnattr_t fAttr;
};

// Reaps the child, retrying when a signal interrupts the wait. Gives -1 when a signal ended it or
// its status cannot be had.
int WaitChild(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ServiceToolResult RunServiceTool(const std::vector<std::string>& argv, int timeoutMs) {
    ServiceToolResult result;
    if (argv.empty()) {
        result.spawnError = EINVAL;
        return result;
    }
    int fds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of started programs; the dup2 copies on 1 and
    // 2 do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.spawnError = errno;
        return result;
    }
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), 1);
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), 2);
    SpawnAttr attr;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
    // actions instead of this process's.
    posix_spawnattr_setsigmask(attr.Get(), &none);
    posix_spawnattr_setsigdefault(attr.Get(), &all);
    posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env;
    // An inherited LC_ALL is dropped so that the C value is the only one; the tool's messages then
    // stay untranslated.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The pointer arrays point into env and argCopy, so neither may change or go away before the
    // spawn.
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], actions.Get(), attr.Get(), args.data(), envp.data());
    if (rc != 0) {
        result.spawnError = rc;
        return result;
    }
    // While this process holds a write end, read would never report end of data.
    writeEnd.Reset();

    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{readEnd.Get(), POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        // When poll runs out of time, the top of the loop sees the deadline and kills the tool.
        if (n <= 0) continue;
        ssize_t got = read(readEnd.Get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Reading goes on after the cap is reached, or the tool would block on a full pipe.
        if (result.output.size() < 65536) result.output.append(buf, static_cast<size_t>(got));
    }
    int code = WaitChild(pid);
    result.exitCode = result.timedOut ? -1 : code;
    return result;
}

int KillProcessNow(uint32_t processId) {
    // kill gives 0 and negative ids a group meaning: 0xffffffff would become -1, which addresses
    // every process it may signal.
    if (processId <= 1 || processId > 0x7fffffffu) return EINVAL;
    return kill(static_cast<pid_t>(processId), SIGKILL) == 0 ? 0 : errno;
}

}  // namespace tresorio::posix
