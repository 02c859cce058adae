// Runs a program through the system's launcher and collects what it writes
// (standard output and error, one pipe) until it ends, and its exit code.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "platform/process_launcher_io.h"

namespace tresorio::test {

struct ChildRun {
    std::string out;
    int exitCode = -1;  // -1 when it did not start or did not end
};

// `whileRunning` is called once, with the output so far, when the first
// line has arrived (the program is still running then, if it waits).
inline ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void(const std::string&)>& whileRunning = {}) {
    TProcessLaunchRequest r;
    r.program = program;
    r.arguments = args;
    r.captureOutput = true;
    std::unique_ptr<ChildProcess> child;
    ChildRun run;
    EXPECT_EQ(SystemProcessLauncher().Launch(r, child), 0) << program;
    if (!child) return run;
    bool told = false;
    for (int step = 0; step < 3000; ++step) {
        char buf[256];
        size_t got = 0;
        int err = 0;
        const THandleIo io = ReadHandleNoWait(child->OutputHandle(), buf, sizeof buf, got, err);
        if (io == THandleIo::hioDone) run.out.append(buf, got);
        if (!told && whileRunning && run.out.find('\n') != std::string::npos) {
            told = true;
            whileRunning(run.out);
        }
        if (io == THandleIo::hioEndOfData || io == THandleIo::hioFailed) break;
        if (io == THandleIo::hioWouldBlock) child->WaitStep(10);
    }
    for (int step = 0; step < 3000 && !child->HasEnded(); ++step) child->WaitStep(10);
    if (child->HasEnded()) run.exitCode = static_cast<int>(child->ExitCode());
    return run;
}

}  // namespace tresorio::test
