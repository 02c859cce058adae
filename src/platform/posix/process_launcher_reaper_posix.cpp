// One background thread, started on first use, polls the pipes of the adopted
// children and collects their exit status with waitpid on their own ids. It
// sleeps in real time (not through the injectable Clock): it is housekeeping
// that no operation waits for, and a test clock that never blocks would turn
// it into a busy loop.
#include "platform/posix/process_launcher_reaper_posix.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tresorio::posix {
namespace {

constexpr int kPollMs = 100;
constexpr size_t kDrainPerPass = 1 << 20;  // bytes per pipe per pass, so one talker cannot starve the rest

struct Adopted {
    pid_t pid;  // -1 once collected
    int fd;     // -1 once closed
};

class Reaper {
public:
    // Intentionally never destroyed: children handed over while the program
    // shuts down must still find it, and its detached thread may outlive the
    // destruction of static objects.
    static Reaper& Instance() {
        static Reaper* reaper = new Reaper;
        return *reaper;
    }

    void Adopt(pid_t pid, int fd) noexcept {
        try {
            std::lock_guard lock(fMutex);
            fIncoming.push_back({pid, fd});
        } catch (...) {
            if (fd >= 0) ::close(fd);  // no memory: at least nothing leaks
            return;
        }
        try {
            std::lock_guard lock(fMutex);
            if (!fStarted) {
                std::thread([this] { Run(); }).detach();
                fStarted = true;
            }
            fWake.notify_one();
        } catch (...) {
            // No thread now: the child stays queued for the next attempt.
        }
    }

private:
    void Run() {
        std::vector<Adopted> mine;
        std::vector<pollfd> fds;
        std::vector<char> sink(64 * 1024);
        for (;;) {
            {
                std::unique_lock lock(fMutex);
                if (mine.empty()) fWake.wait(lock, [this] { return !fIncoming.empty(); });
                mine.insert(mine.end(), fIncoming.begin(), fIncoming.end());
                fIncoming.clear();
            }
            fds.clear();
            for (const Adopted& a : mine)
                if (a.fd >= 0) fds.push_back({a.fd, POLLIN, 0});
            if (!fds.empty()) {
                ::poll(fds.data(), fds.size(), kPollMs);
            } else {
                std::unique_lock lock(fMutex);
                fWake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return !fIncoming.empty(); });
            }
            for (Adopted& a : mine) {
                if (a.fd >= 0) Drain(a, sink);
                if (a.pid > 0) Collect(a);
            }
            std::erase_if(mine, [](const Adopted& a) { return a.pid <= 0 && a.fd < 0; });
        }
    }

    static void Drain(Adopted& a, std::vector<char>& sink) {
        size_t total = 0;
        while (total < kDrainPerPass) {
            ssize_t n = ::read(a.fd, sink.data(), sink.size());
            if (n > 0) {
                total += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            ::close(a.fd);  // end of data or a broken descriptor
            a.fd = -1;
            return;
        }
    }

    static void Collect(Adopted& a) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(a.pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == a.pid || (r < 0 && errno == ECHILD)) a.pid = -1;
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::vector<Adopted> fIncoming;
    bool fStarted = false;
};

}  // namespace

void AdoptChildProcess(pid_t pid, int outputFd) noexcept {
    if (pid <= 0 && outputFd < 0) return;
    // The drain reads until the pipe is empty; it must never block.
    if (outputFd >= 0) ::fcntl(outputFd, F_SETFL, ::fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    Reaper::Instance().Adopt(pid, outputFd);
}

}  // namespace tresorio::posix
