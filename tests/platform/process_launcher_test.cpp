// The launcher against real children (tests/helpers/proc_child).
#include "platform/process_launcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/clock.h"
#include "support/proc_child.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ProcChildPath;
using test::WaitUntil;

std::unique_ptr<ChildProcess> Start(std::vector<std::string> args, bool capture = true,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
    TProcessLaunchRequest r;
    r.program = ProcChildPath();
    r.arguments = std::move(args);
    r.captureOutput = capture;
    r.extraEnvironment = std::move(env);
    std::unique_ptr<ChildProcess> child;
    EXPECT_EQ(SystemProcessLauncher().Launch(r, child), 0);
    return child;
}

// Everything the child writes, until it ends and its pipe is empty.
std::string RunToEnd(ChildProcess& child) {
    std::string out;
    char buf[4096];
    for (;;) {
        const bool ended = child.WaitStep(200) == TChildWait::cwEnded;
        for (;;) {
            size_t got = 0;
            int sysError = 0;
            if (ReadHandleNoWait(child.OutputHandle(), buf, sizeof buf, got, sysError) != THandleIo::hioDone) break;
            out.append(buf, got);
        }
        if (ended && child.OutputBytesWaiting() == 0) return out;
    }
}

TEST(ProcessLauncherTest, ExitCodeAndSignal) {
    auto child = Start({"exit", "42"});
    RunToEnd(*child);
    EXPECT_EQ(child->ExitCode(), 42u);

    child = Start({"signal", std::to_string(SIGTERM)});
    RunToEnd(*child);
    EXPECT_EQ(child->ExitCode(), 128u + SIGTERM);
}

TEST(ProcessLauncherTest, OutputAndErrorShareOnePipe) {
    auto child = Start({"out", "one\\r\\n", "err", "two\\r\\n", "out", "three"});
    EXPECT_EQ(RunToEnd(*child), "one\r\ntwo\r\nthree");
}

TEST(ProcessLauncherTest, ArgumentsArriveUnchangedWithoutAShell) {
    auto child = Start({"echoargs", "a b", "$(touch /tmp/x)", "; ls", "\"q\"", ""});
    EXPECT_EQ(RunToEnd(*child), "a b\r\n$(touch /tmp/x)\r\n; ls\r\n\"q\"\r\n\r\n");
}

TEST(ProcessLauncherTest, ExtraVariablesAddToAndReplaceTheEnvironment) {
    ::setenv("TRESORIO_LAUNCH_TEST_OLD", "old", 1);
    auto child = Start({"env", "TRESORIO_LAUNCH_TEST_NEW", "env", "TRESORIO_LAUNCH_TEST_OLD", "env", "PATH"}, true,
                       {{"TRESORIO_LAUNCH_TEST_NEW", "a=b c"}, {"TRESORIO_LAUNCH_TEST_OLD", "new"}});
    EXPECT_EQ(RunToEnd(*child), std::string("a=b c\r\nnew\r\n") + std::getenv("PATH") + "\r\n");
    ::unsetenv("TRESORIO_LAUNCH_TEST_OLD");
}

TEST(ProcessLauncherTest, OnlyStandardHandlesAreInherited) {
    test::TempTree tree;
    tree.File("open.txt");
    FILE* leaked = std::fopen(tree.Path("open.txt").c_str(), "r");  // not close-on-exec
    ASSERT_NE(leaked, nullptr);
    auto child = Start({"fds"});
    EXPECT_EQ(RunToEnd(*child), "\r\n");
    std::fclose(leaked);
}

TEST(ProcessLauncherTest, StartFailuresGiveTheSystemError) {
    test::TempTree tree;
    tree.File("plain.txt", "not a program");
    tree.Mode("plain.txt", 0644);
    tree.File("script", "#!/bin/sh\necho hi\n");
    tree.Mode("script", 0755);
    tree.File("noformat", "no interpreter line");
    tree.Mode("noformat", 0755);
    struct Case {
        std::string program;
        int error;
    } cases[] = {{tree.Path("missing"), ENOENT},
                 {tree.Path("plain.txt"), EACCES},
                 {tree.Root(), EACCES},
                 {tree.Path("noformat"), ENOEXEC}};
    for (const Case& c : cases) {
        TProcessLaunchRequest r;
        r.program = c.program;
        r.captureOutput = true;
        std::unique_ptr<ChildProcess> child;
        EXPECT_EQ(SystemProcessLauncher().Launch(r, child), c.error) << c.program;
        EXPECT_EQ(child, nullptr);
    }
    EXPECT_FALSE(SystemProcessLauncher().ProgramFileExists(tree.Path("missing")));
    EXPECT_FALSE(SystemProcessLauncher().ProgramFileExists(tree.Root()));
    EXPECT_TRUE(SystemProcessLauncher().ProgramFileExists(tree.Path("plain.txt")));
}

TEST(ProcessLauncherTest, AnAbandonedChildKeepsRunningAndIsCollected) {
    test::TempTree tree;
    const std::string marker = tree.Path("done");
    // It writes after we have let go: a broken pipe would kill it before the marker.
    auto child = Start({"sleep", "1000", "spam", "300000", "touch", marker, "sleep", "50"});
    const int pid = child->ProcessId();
    EXPECT_EQ(child->WaitStep(10), TChildWait::cwTimedOut);
    child.reset();
    EXPECT_TRUE(test::ProcessAlive(pid)) << "state " << test::ProcessState(pid);
    EXPECT_TRUE(WaitUntil([&] { return test::FileThere(marker); })) << "state " << test::ProcessState(pid);
    EXPECT_TRUE(WaitUntil([&] { return test::ProcessGone(pid); })) << "left as " << test::ProcessState(pid);
}

TEST(ProcessLauncherTest, WaitStepsRunOnTheInjectedClock) {
    struct StepClock : Clock {
        uint64_t now = 0, slept = 0;
        uint64_t TickMs() override { return now; }
        void SleepMs(uint32_t ms) override {
            now += ms;
            slept += ms;
        }
    } clock;
    auto child = Start({"closeout", "sleep", "5000"});
    SetClock(&clock);
    // The closed pipe does not wake the step; it waits its full time on the clock.
    EXPECT_EQ(child->WaitStep(200), TChildWait::cwTimedOut);
    SetClock(nullptr);
    EXPECT_EQ(clock.slept, 200u);
    EXPECT_FALSE(child->HasEnded());
    test::EndChild(child->ProcessId());
}

TEST(ProcessLauncherTest, ProgramRunningIsFound) {
    auto child = Start({"sleep", "2000"});
    EXPECT_TRUE(SystemProcessLauncher().IsProgramRunning(ProcChildPath()));
    EXPECT_FALSE(SystemProcessLauncher().IsProgramRunning("/nonexistent/program"));
    test::EndChild(child->ProcessId());
}

}  // namespace
}  // namespace tresorio
