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

#ifdef _WIN32
#include <windows.h>
#endif

namespace tresorio::test {

#ifdef _WIN32
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr const char* kExeSuffix = "";
#endif

inline std::string ProcChildPath() {
    return std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/proc_child" + kExeSuffix;
}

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

#ifdef _WIN32
// 'R' while process `pid` runs, 0 once it has ended (Windows keeps no zombies).
inline char ProcessState(int pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return 0;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running ? 'R' : 0;
}
#else
// The state letter of process `pid` in /proc ('R', 'S', 'Z', ...), 0 when gone.
inline char ProcessState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}
#endif

inline bool ProcessGone(int pid) { return ProcessState(pid) == 0; }
inline bool ProcessAlive(int pid) {
    const char s = ProcessState(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// Tidies up a test's long sleeper (the runner itself never kills a child).
inline void EndChild(int pid) {
#ifdef _WIN32
    HANDLE h = pid > 0 ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)) : nullptr;
    if (!h) return;
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
#else
    if (pid > 0) ::kill(pid, SIGKILL);
#endif
}

inline bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace tresorio::test
