// The runner tests' child program (tests/helpers/proc_child.cpp) and the
// checks made on a child from outside: still running, collected.
#pragma once
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace tresorio::test {

inline std::string ProcChildPath() { return std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/proc_child"; }

// Polls `done` in real time until it holds or `limitMs` passes; the limit only
// keeps a broken test from hanging, it is never what a test measures.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The state letter of process `pid` in /proc ('R', 'S', 'Z', ...), 0 when gone.
inline char ProcessState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

inline bool ProcessGone(int pid) { return ProcessState(pid) == 0; }
inline bool ProcessAlive(int pid) {
    const char s = ProcessState(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// Tidies up a test's long sleeper (the runner itself never kills a child).
inline void EndChild(int pid) {
    if (pid > 0) ::kill(pid, SIGKILL);
}

inline bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace tresorio::test
