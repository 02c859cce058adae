// The POSIX launcher: posix_spawn (no shell), one pipe for standard output and
// standard error, waitpid on the child's own id only.
#include "platform/process_launcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/posix/process_launcher_reaper_posix.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace tresorio {
namespace {

constexpr int kPipeBytes = 1 << 20;

class SpawnFileActions {
public:
    SpawnFileActions() { fOk = posix_spawn_file_actions_init(&fActions) == 0; }
    ~SpawnFileActions() {
        if (fOk) posix_spawn_file_actions_destroy(&fActions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    bool Ok() const { return fOk; }
    posix_spawn_file_actions_t* Get() { return &fActions; }

private:
    posix_spawn_file_actions_t fActions{};
    bool fOk = false;
};

class SpawnAttr {
public:
    SpawnAttr() { fOk = posix_spawnattr_init(&fAttr) == 0; }
    ~SpawnAttr() {
        if (fOk) posix_spawnattr_destroy(&fAttr);
    }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    bool Ok() const { return fOk; }
    posix_spawnattr_t* Get() { return &fAttr; }

private:
    posix_spawnattr_t fAttr{};
    bool fOk = false;
};

uint32_t DecodeExitStatus(int status) {
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 0xFFFFFFFFu;
}

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess() = default;
    ~PosixChildProcess() override {
        if (fPid > 0) HasEnded();
        // Never killed: whatever still runs or still has output goes to the reaper.
        posix::AdoptChildProcess(fEnded ? -1 : fPid, fOut);
    }
    PosixChildProcess(const PosixChildProcess&) = delete;
    PosixChildProcess& operator=(const PosixChildProcess&) = delete;

    void Attach(pid_t pid, int outFd) {
        fPid = pid;
        fOut = outFd;
    }

    int ProcessId() const override { return static_cast<int>(fPid); }
    NativeHandle OutputHandle() const override { return fOut; }

    size_t OutputBytesWaiting() override {
        if (fOut < 0) return 0;
        int n = 0;
        if (::ioctl(fOut, FIONREAD, &n) != 0 || n < 0) return 0;
        return static_cast<size_t>(n);
    }

    bool HasEnded() override {
        if (fEnded || fPid <= 0) return fEnded;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(fPid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == fPid) {
            fEnded = true;
            fExitCode = DecodeExitStatus(status);
        } else if (r < 0 && errno == ECHILD) {
            // Someone else collected it (or SIGCHLD is ignored): it has ended,
            // but its exit code is lost.
            fEnded = true;
            fExitCode = 0xFFFFFFFFu;
        }
        return fEnded;
    }

    uint32_t ExitCode() const override { return fEnded ? fExitCode : 0; }

private:
    bool OutputReadable() override {
        if (fOut < 0) return false;
        pollfd p{fOut, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }

    pid_t fPid = -1;
    int fOut = -1;
    bool fEnded = false;
    uint32_t fExitCode = 0;
};

// The inherited environment with the extra variables put in place of
// same-named ones. Empty when an extra name is not a valid variable name.
bool BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra,
                      std::vector<std::string>& out) {
    for (const auto& [name, value] : extra)
        if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
            value.find('\0') != std::string::npos)
            return false;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) {
            return entry.size() > kv.first.size() && entry.compare(0, kv.first.size(), kv.first) == 0 &&
                   entry[kv.first.size()] == '=';
        });
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
    return true;
}

std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> ptrs;
    ptrs.reserve(texts.size() + 1);
    for (std::string& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

class PosixProcessLauncher final : public ProcessLauncher {
public:
    int Launch(const TProcessLaunchRequest& request, std::unique_ptr<ChildProcess>& child) override {
        child.reset();
        std::vector<std::string> argv{request.program};
        argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
        for (const std::string& a : argv)
            if (a.find('\0') != std::string::npos) return EINVAL;
        std::vector<std::string> env;
        if (!BuildEnvironment(request.extraEnvironment, env)) return EINVAL;
        std::vector<char*> argvPtrs = PointersOf(argv);
        std::vector<char*> envPtrs = PointersOf(env);
        // Made before the start, so nothing can fail between starting the
        // child and taking charge of it.
        auto result = std::make_unique<PosixChildProcess>();

        UniqueFd readEnd, writeEnd;
        if (request.captureOutput) {
            int p[2];
            if (::pipe2(p, O_CLOEXEC) != 0) return errno;
            readEnd.Reset(p[0]);
            writeEnd.Reset(p[1]);
        }
        SpawnFileActions actions;
        SpawnAttr attr;
        if (!actions.Ok() || !attr.Ok()) return ENOMEM;
        int rc = 0;
        if (request.captureOutput) {
            // dup2 clears close-on-exec on the copies the child keeps.
            rc = posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
            if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO);
        }
        // Only standard input, output and error reach the child.
        if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
        // Every signal at its default action and none blocked, whatever this
        // program ignores or blocks itself.
        sigset_t defaults, mask;
        sigfillset(&defaults);
        sigemptyset(&mask);
        if (rc == 0) rc = posix_spawnattr_setsigdefault(attr.Get(), &defaults);
        if (rc == 0) rc = posix_spawnattr_setsigmask(attr.Get(), &mask);
        if (rc == 0) rc = posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (rc != 0) return rc;

        pid_t pid = -1;
        rc = ::posix_spawn(&pid, request.program.c_str(), actions.Get(), attr.Get(), argvPtrs.data(),
                           envPtrs.data());
        writeEnd.Close();  // the child holds its own copy; EOF comes when it closes it
        if (rc != 0) return rc;
        if (readEnd.Get() >= 0) {
            ::fcntl(readEnd.Get(), F_SETFL, ::fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);
            // A larger pipe lets a talkative child write on while the runner
            // sleeps between its looks (best effort; the system may refuse).
            ::fcntl(readEnd.Get(), F_SETPIPE_SZ, kPipeBytes);
        }
        result->Attach(pid, readEnd.Release());
        child = std::move(result);
        return 0;
    }

    bool ProgramFileExists(const std::string& program) override {
        struct stat st {};
        return !program.empty() && ::stat(program.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    bool IsProgramRunning(const std::string& program) override {
        char resolved[PATH_MAX];
        if (program.empty() || !::realpath(program.c_str(), resolved)) return false;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
        if (!proc) return false;
        char link[PATH_MAX];
        while (dirent* e = ::readdir(proc.get())) {
            if (!std::all_of(e->d_name, e->d_name + std::strlen(e->d_name), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::string exe = std::string("/proc/") + e->d_name + "/exe";
            ssize_t n = ::readlink(exe.c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            if (std::string_view(link, static_cast<size_t>(n)) == resolved) return true;
        }
        return false;
    }
};

}  // namespace

ProcessLauncher& SystemProcessLauncher() {
    static PosixProcessLauncher launcher;
    return launcher;
}

}  // namespace tresorio
