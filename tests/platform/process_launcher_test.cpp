// The launcher against real children (tests/helpers/proc_child).
#include "platform/process_launcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/clock.h"
#include "support/proc_child.h"
#include "support/temp_tree.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tresorio {
namespace {

// Sets a variable of this process's own environment (which a child inherits).
void SetVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}
void UnsetVariable(const std::string& name) {
#ifdef _WIN32
    // A null value is what removes the variable here; an empty string would not mean the same.
    SetEnvironmentVariableA(name.c_str(), nullptr);
#else
    ::unsetenv(name.c_str());
#endif
}

using test::ProcChildPath;
using test::WaitUntil;

// Launches the helper program with a list of commands that it carries out in order. Launch returns
// 0 on success and hands the running child over through the pointer, which the caller then owns.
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
        // The end is sampled before the pipe is drained, so what the child wrote before it ended
        // is already there for the reads below. Draining after each step of up to 200 ms also
        // keeps a child with much output from blocking on a full pipe.
        const bool ended = child.WaitStep(200) == TChildWait::cwEnded;
        for (;;) {
            size_t got = 0;
            int sysError = 0;
            // Any other result ends just this drain; the outer loop decides whether the child is
            // finished or may still write.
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

#ifndef _WIN32
    // Death by a signal is reported the way shells do it, as 128 plus the signal number: SIGTERM
    // is 15, so 143.
    child = Start({"signal", std::to_string(SIGTERM)});
    RunToEnd(*child);
    EXPECT_EQ(child->ExitCode(), 128u + SIGTERM);
#endif
}

TEST(ProcessLauncherTest, OutputAndErrorShareOnePipe) {
    // The arguments carry backslash escapes, which the helper writes as real CR LF. The order one,
    // two, three can be checked because both streams end up in the same pipe.
    auto child = Start({"out", "one\\r\\n", "err", "two\\r\\n", "out", "three"});
    EXPECT_EQ(RunToEnd(*child), "one\r\ntwo\r\nthree");
}

// On Windows the arguments travel as one command line, quoted by the rules the
// child's C runtime splits it by: the cases are those that quoting gets wrong.
TEST(ProcessLauncherTest, ArgumentsArriveUnchangedWithoutAShell) {
    const std::vector<std::string> args = {"a b", "$(touch /tmp/x)", "; ls & dir", "\"q\"", "",
                                           R"(C:\x y\)", R"(a\\"b)", R"(\\server\share\x y.fbk)",
                                           "tab\there", "%PATH%", "žluťoučký kůň"};
    std::vector<std::string> all{"echoargs"};
    all.insert(all.end(), args.begin(), args.end());
    auto child = Start(all);
    // The helper ends each argument with CR LF, so the empty one must show up as a bare line end.
    std::string expected;
    for (const std::string& a : args) expected += a + "\r\n";
    EXPECT_EQ(RunToEnd(*child), expected);
}

TEST(ProcessLauncherTest, TheChildStartsInOurCurrentFolder) {
    auto child = Start({"cwd"});
    EXPECT_EQ(RunToEnd(*child), std::filesystem::current_path().string() + "\r\n");
}

TEST(ProcessLauncherTest, ExtraVariablesAddToAndReplaceTheEnvironment) {
    // Set here so that the child would inherit "old" unless the request's value wins. PATH is
    // asked for as well, to show that the extra variables add to the inherited environment and do
    // not take its place.
    SetVariable("TRESORIO_LAUNCH_TEST_OLD", "old");
    auto child = Start({"env", "TRESORIO_LAUNCH_TEST_NEW", "env", "TRESORIO_LAUNCH_TEST_OLD", "env", "PATH"}, true,
                       {{"TRESORIO_LAUNCH_TEST_NEW", "a=b c ďábelské"}, {"TRESORIO_LAUNCH_TEST_OLD", "new"}});
    EXPECT_EQ(RunToEnd(*child), std::string("a=b c ďábelské\r\nnew\r\n") + std::getenv("PATH") + "\r\n");
    UnsetVariable("TRESORIO_LAUNCH_TEST_OLD");

    // A name that cannot be a variable is refused before anything starts.
    TProcessLaunchRequest r;
    r.program = ProcChildPath();
    // With an equals sign in the name the boundary would move: A=B with the value x would read as
    // A with the value B=x.
    r.extraEnvironment = {{"A=B", "x"}};
    std::unique_ptr<ChildProcess> none;
    EXPECT_NE(SystemProcessLauncher().Launch(r, none), 0);
    EXPECT_EQ(none, nullptr);
}

#ifdef _WIN32
// Windows compares variable names without case: the extra variable replaces
// the inherited one whatever its case, and the child sees one value.
TEST(ProcessLauncherTest, AnExtraVariableReplacesOneThatDiffersInCase) {
    SetVariable("Tresorio_Launch_Test_Case", "old");
    auto child = Start({"env", "TRESORIO_LAUNCH_TEST_CASE"}, true, {{"TRESORIO_LAUNCH_TEST_CASE", "new"}});
    EXPECT_EQ(RunToEnd(*child), "new\r\n");
    UnsetVariable("Tresorio_Launch_Test_Case");
}
#endif

#ifndef _WIN32
TEST(ProcessLauncherTest, OnlyStandardHandlesAreInherited) {
    test::TempTree tree;
    tree.File("open.txt");
    FILE* leaked = std::fopen(tree.Path("open.txt").c_str(), "r");  // not close-on-exec
    ASSERT_NE(leaked, nullptr);
    // The file is still open in this process during the launch, yet the child must list no
    // descriptor beyond the standard ones, which leaves a bare line end.
    auto child = Start({"fds"});
    EXPECT_EQ(RunToEnd(*child), "\r\n");
    std::fclose(leaked);
}
#endif

TEST(ProcessLauncherTest, StartFailuresGiveTheSystemError) {
    test::TempTree tree;
#ifdef _WIN32
    tree.File("plain.txt", "not a program");
    struct Case {
        std::string program;
        int error;
    } cases[] = {{tree.Path("missing.exe"), ERROR_FILE_NOT_FOUND}, {tree.Path("plain.txt"), ERROR_BAD_EXE_FORMAT}};
#else
    tree.File("plain.txt", "not a program");
    tree.Mode("plain.txt", 0644);
    tree.File("script", "#!/bin/sh\necho hi\n");
    tree.Mode("script", 0755);
    // Executable, but with neither a binary header nor a #! line, so the kernel answers ENOEXEC.
    // execvp would retry such a file through the shell; the expected error shows that this does
    // not happen.
    tree.File("noformat", "no interpreter line");
    tree.Mode("noformat", 0755);
    // A file without the execute bit and a folder both give EACCES; a path that is not there gives
    // ENOENT.
    struct Case {
        std::string program;
        int error;
    } cases[] = {{tree.Path("missing"), ENOENT},
                 {tree.Path("plain.txt"), EACCES},
                 {tree.Root(), EACCES},
                 {tree.Path("noformat"), ENOEXEC}};
#endif
    for (const Case& c : cases) {
        TProcessLaunchRequest r;
        r.program = c.program;
        r.captureOutput = true;
        std::unique_ptr<ChildProcess> child;
        EXPECT_EQ(SystemProcessLauncher().Launch(r, child), c.error) << c.program;
        // A failed launch leaves the pointer empty, so a caller can test either the error or the
        // pointer.
        EXPECT_EQ(child, nullptr);
    }
    EXPECT_FALSE(SystemProcessLauncher().ProgramFileExists(tree.Path("missing")));
    EXPECT_FALSE(SystemProcessLauncher().ProgramFileExists(tree.Root()));
    // Existence says nothing about being runnable: plain.txt counts although launching it has just
    // failed, while a folder does not count.
    EXPECT_TRUE(SystemProcessLauncher().ProgramFileExists(tree.Path("plain.txt")));
}

TEST(ProcessLauncherTest, AnAbandonedChildKeepsRunningAndIsCollected) {
    test::TempTree tree;
    const std::string marker = tree.Path("done");
    // It writes after we have let go: a broken pipe would kill it before the marker.
    auto child = Start({"sleep", "1000", "spam", "300000", "touch", marker, "sleep", "50"});
    // Taken before the handle is dropped, since afterwards the number is all that is left to
    // follow the child by.
    const int pid = child->ProcessId();
    EXPECT_EQ(child->WaitStep(10), TChildWait::cwTimedOut);
    child.reset();
    EXPECT_TRUE(test::ProcessAlive(pid)) << "state " << test::ProcessState(pid);
    // The marker is touched after the 300000 bytes of output, so it appears only if the child got
    // through writing them with nobody reading.
    EXPECT_TRUE(WaitUntil([&] { return test::FileThere(marker); })) << "state " << test::ProcessState(pid);
    // On POSIX an ended child stays as a zombie until its parent collects it, so this has to
    // happen even though the handle is gone.
    EXPECT_TRUE(WaitUntil([&] { return test::ProcessGone(pid); })) << "left as " << test::ProcessState(pid);
}

TEST(ProcessLauncherTest, WaitStepsRunOnTheInjectedClock) {
    // Time moves only when somebody sleeps, so the wait costs no real time and the sum of the
    // sleeps is exact.
    struct StepClock : Clock {
        uint64_t now = 0, slept = 0;
        uint64_t TickMs() override { return now; }
        void SleepMs(uint32_t ms) override {
            now += ms;
            slept += ms;
        }
    } clock;
    auto child = Start({"closeout", "sleep", "5000"});
    // Swapped in after the launch. The pointer refers to a local object, so it must be taken back
    // before this test returns.
    SetClock(&clock);
    // The closed pipe does not wake the step; it waits its full time on the clock.
    EXPECT_EQ(child->WaitStep(200), TChildWait::cwTimedOut);
    SetClock(nullptr);
    // The total is checked, not the number of sleeps, so WaitStep may cut its 200 ms into slices.
    EXPECT_EQ(clock.slept, 200u);
    EXPECT_FALSE(child->HasEnded());
    // The child would otherwise sleep on for its five seconds.
    test::EndChild(child->ProcessId());
}

TEST(ProcessLauncherTest, ProgramRunningIsFound) {
    // It has to be still asleep while the two queries run, hence the two seconds.
    auto child = Start({"sleep", "2000"});
    EXPECT_TRUE(SystemProcessLauncher().IsProgramRunning(ProcChildPath()));
    EXPECT_FALSE(SystemProcessLauncher().IsProgramRunning("/nonexistent/program"));
    test::EndChild(child->ProcessId());
}

}  // namespace
}  // namespace tresorio
