// The process runner against real children (tests/helpers/proc_child).
#include "db/process_exec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "db/short_display_name.h"
#include "framework/app_closing.h"
#include "framework/err.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "framework/progress.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/proc_child.h"
#include "framework/services.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ProcChildPath;
using test::WaitUntil;

constexpr uint32_t kLongLimit = 60000;  // real-clock runs that must simply end

using test::LogHas;

class ProcessExecTest : public ::testing::Test {
protected:
    // LogHas looks through the lines kept in memory, so lines left by an earlier test could
    // satisfy or spoil a check here.
    void SetUp() override { GlobalLogClearLastLines(); }

    // Takes the closing flag down before and after each test.
    TScopedServices services{{}};

    // A runner for proc_child that collects the output lines.
    void Prepare(TProcessExec& exec, uint32_t limit = kLongLimit) {
        // The runner gets pointers to the fixture's members. Every runner prepared in one test
        // therefore adds to the same err and lines, and a test with several runs must clear them
        // itself where it compares them.
        exec.ErrLinkOrNil = &err;
        exec.WaitTimeoutmiliSeconds = limit;
        exec.StdOutputStringsLink = &lines;
    }

    TErr err;
    std::vector<std::string> lines;
};

TEST_F(ProcessExecTest, ExitCodesArriveInNExitCode) {
    // A child ended by a signal reports 128 plus the signal number, as shells do: SIGTERM is 15,
    // which gives 143.
    const std::pair<std::string, uint32_t> cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255},
#ifndef _WIN32
        {"signal " + std::to_string(SIGTERM), 128 + SIGTERM},
#endif
    };
    for (const auto& [params, code] : cases) {
        TProcessExec exec;
        Prepare(exec);
        // A nonzero exit code is not a failed run: the call still returns true, and the code is
        // left for the caller to judge.
        EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), params)) << params;
        EXPECT_EQ(exec.ResultEx, resSuccess);
        EXPECT_EQ(exec.nExitCode, code) << params;
        EXPECT_FALSE(exec.TimeoutReached);
    }
    EXPECT_TRUE(err.NoError());
    EXPECT_TRUE(LogHas("ExecEnd"));
}

TEST_F(ProcessExecTest, OutputIsSplitAtCrLfOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {R"(a\r\nb\r\nc)", {"a", "b", "c"}},
        {R"(a\nb\r\n)", {"a\nb"}},
        {R"(x\r\r\n\r\ny\r)", {"x\r", "", "y\r"}},
#ifdef _WIN32
        // The tools write in the system's ANSI code page (1250 on a Czech
        // Windows, as the Windows half runs): even bytes that would be UTF-8
        // are read so.
        {R"(gbak: Z\xe1loha C:\\Prodejna T\xf8eb\xed\xe8\\db.fbk \xc4\x8d\r\n)",
         {"gbak: Záloha C:\\Prodejna Třebíč\\db.fbk ÄŤ"}},
#else
        {R"(bad \xff\xfe utf8 \xc4\x8d\r\n)", {"bad \xEF\xBF\xBD\xEF\xBF\xBD utf8 \xC4\x8D"}},
#endif
    };
    for (const Case& c : cases) {
        TProcessExec exec;
        Prepare(exec);
        lines.clear();
        EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), std::string("out \"") + c.text + "\""));
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// A program whose output nobody asked for still writes through the pipe:
// its lines reach the log file, never this program's own output.
TEST_F(ProcessExecTest, OutputNobodyAsksForGoesToTheLog) {
    // Prepare is not used here because it would link the output to lines, and then somebody would
    // be asking for it.
    TProcessExec exec;
    exec.ErrLinkOrNil = &err;
    exec.WaitTimeoutmiliSeconds = kLongLimit;
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), R"(out "gbak:readied database\r\n")"));
    EXPECT_TRUE(LogHas(NameOfPath(ProcChildPath()) + ": gbak:readied database"));
}

TEST_F(ProcessExecTest, TheUnfinishedLastLineComesAtTheEnd) {
    TProcessExec exec;
    exec.WaitTimeoutmiliSeconds = kLongLimit;
    std::vector<std::pair<std::string, bool>> seen;  // line, "ExecEnd" already logged
    // Each line is stored with whether the end of the run was already logged, which shows when it
    // was delivered.
    exec.OnStdOutput = [&](TProcessExec&, const std::string& line) { seen.emplace_back(line, LogHas("ExecEnd")); };
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), R"(out a\r\nb\r\n sleep 100 out c)"));
    // a and b may come while waiting or, on a slow machine, at the end too;
    // c, which has no line end, only once the run is over.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "a");
    EXPECT_EQ(seen[1].first, "b");
    EXPECT_EQ(seen[2], std::make_pair(std::string("c"), true));
}

TEST_F(ProcessExecTest, OutputAndErrorShareThePipe) {
    TProcessExec exec;
    Prepare(exec);
    // The second line goes to the error output. Finding it between the other two shows that both
    // streams go through one pipe, which keeps the order of writing.
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), R"(out 1\r\n err 2\r\n out 3\r\n exit 1)"));
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(exec.nExitCode, 1u);
}

TEST_F(ProcessExecTest, MegabytesWithoutLineBreaksArriveAsOneLine) {
    TProcessExec exec;
    Prepare(exec);
    // Six million bytes are far more than a pipe holds, so the runner has to keep reading while it
    // waits. If it read only after the exit, the child would block on a full pipe and never end.
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), "spam 6000000 out \"\\r\\nend\""));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 6000000u);
    EXPECT_EQ(lines[0].find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(lines[1], "end");
}

TEST_F(ProcessExecTest, ParametersKeepQuotedBlanksAndNeverReachAShell) {
    test::TempTree tree;
    const std::string victim = tree.Path("victim");
    TProcessExec exec;
    Prepare(exec);
    // Were a shell involved, the semicolon or the $( ) would create the victim file. Here the
    // quoted part stays one argument, and the unquoted $(touch ...) is merely split at its blank
    // into two.
    const std::string params = R"(echoargs -password "a b" "C:\x y.fbk" "; touch )" + victim + R"(" $(touch )" +
                               victim + ")";
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), params));
    EXPECT_EQ(lines, (std::vector<std::string>{"-password", "a b", R"(C:\x y.fbk)", "; touch " + victim,
                                               "$(touch", victim + ")"}));
    EXPECT_FALSE(test::FileThere(victim));
}

TEST_F(ProcessExecTest, AnExecutablePathWithBlanksStartsExactlyThatProgram) {
    test::TempTree tree;
    tree.Dir("dir with blank");
    const std::string exe = tree.Path(std::string("dir with blank/my child") + test::kExeSuffix);
    // The copy has blanks in both the folder and the file name, so a start that cut the path at a
    // blank would find no program.
    std::filesystem::copy_file(ProcChildPath(), exe);
    TProcessExec exec;
    Prepare(exec);
    EXPECT_TRUE(exec.ExecProcessEasy(exe, "argv0"));
    EXPECT_EQ(lines, std::vector<std::string>{exe});

    lines.clear();
    // ExecProcessEasy takes the bare path, while this call accepts one with quotes and blanks
    // around it. Here 1 means that the program ran, not its exit code, which is 0.
    EXPECT_EQ(RunAndWaitDequoted(&err, "  \"" + exe + "\" ", "exit 0", 0, kLongLimit, 1), 1);
}

TEST_F(ProcessExecTest, ExtraEnvironmentReachesTheChildOnly) {
    TProcessExec exec;
    Prepare(exec);
    // The variable is given to the child alone, and its value must not show up in the log line
    // that records the start.
    exec.ExtraEnvironment = {{"ISC_PASSWORD", "s3cret"}};
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), "env ISC_PASSWORD"));
    EXPECT_EQ(lines, std::vector<std::string>{"s3cret"});
    EXPECT_FALSE(LogHas("s3cret"));
}

TEST_F(ProcessExecTest, ParamsForLogMasksTheParameters) {
    TProcessExec exec;
    Prepare(exec);
    // This text replaces the parameters in the log only; the child still gets the real ones and
    // echoes them. That echo stays out of the log because Prepare links the output to lines.
    exec.ParamsForLog = "-user SYSDBA -password ***";
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), "echoargs -user SYSDBA -password masterkey"));
    EXPECT_TRUE(LogHas("ExecProc " + ShortDisplayName(ProcChildPath()) + " -user SYSDBA -password ***"));
    EXPECT_FALSE(LogHas("masterkey"));

    // The second run shows the other side: without ParamsForLog the parameters are logged as they
    // are.
    GlobalLogClearLastLines();
    TProcessExec plain;
    Prepare(plain);
    EXPECT_TRUE(plain.ExecProcessEasy(ProcChildPath(), "exit 0"));
    EXPECT_TRUE(LogHas("ExecProc " + ShortDisplayName(ProcChildPath()) + " exit 0"));
}

TEST_F(ProcessExecTest, TimeLimitZeroStartsAndReturnsAtOnce) {
    test::TempTree tree;
    const std::string marker = tree.Path("done");
    TProcessExec exec;
    // No time limit is set, so it keeps its initial zero: the call starts the child and returns
    // without waiting, and the exit code stays 0 because nobody has seen the child end.
    exec.ErrLinkOrNil = &err;
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), "sleep 800 touch " + marker));
    EXPECT_EQ(exec.ResultEx, resSuccess);
    EXPECT_EQ(exec.nExitCode, 0u);
    EXPECT_FALSE(test::FileThere(marker));  // it is still sleeping
    EXPECT_TRUE(WaitUntil([&] { return test::FileThere(marker); }));
    const int pid = exec.ProcessInfo().ProcessId;
    // On POSIX an ended child stays in the process table until its parent collects it, so the
    // runner must see to that even after it has returned.
    EXPECT_TRUE(WaitUntil([&] { return test::ProcessGone(pid); })) << "left as a zombie";
}

TEST_F(ProcessExecTest, AChildPastItsLimitGives117AndKeepsRunning) {
    test::TempTree tree;
    const std::string marker = tree.Path("done");
    TProcessExec exec;
    {
        // The limit passes on the test clock, so the child is still in its real sleep when the
        // runner gives up. The fake clock ends with this block, before the waits for the real
        // child.
        test::ScopedFakeClock clock;
        Prepare(exec, 1000);
        // It talks after the runner has let go: that must not kill it either.
        EXPECT_FALSE(exec.ExecProcessEasy(ProcChildPath(), "sleep 1000 spam 200000 touch " + marker));
        EXPECT_GE(clock.clock.Slept(), 1000u);
    }
    EXPECT_EQ(exec.ResultEx, resError);
    EXPECT_EQ(exec.ResultErrCode, kErrTimeout);
    EXPECT_TRUE(exec.TimeoutReached);
    // The child has not ended yet, so there is no exit code to report.
    EXPECT_EQ(exec.nExitCode, 0u);
    EXPECT_EQ(err.XLastError(), kErrTimeout);
    const int pid = exec.ProcessInfo().ProcessId;
    EXPECT_TRUE(test::ProcessAlive(pid));
    // The marker is touched after the 200000 bytes are written. Its appearance shows that the
    // child was neither blocked by a full pipe nor ended by writing to a closed one.
    EXPECT_TRUE(WaitUntil([&] { return test::FileThere(marker); }));
    EXPECT_TRUE(WaitUntil([&] { return test::ProcessGone(pid); })) << "left as a zombie";
}

TEST_F(ProcessExecTest, AChildThatClosesItsOutputIsWaitedFor) {
    TProcessExec exec;
    Prepare(exec);
    // The end of the output is not the end of the program: the runner has to go on waiting for the
    // exit, or it would miss code 7.
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), R"(out a\r\n closeout sleep 200 exit 7)"));
    EXPECT_EQ(lines, std::vector<std::string>{"a"});
    EXPECT_EQ(exec.nExitCode, 7u);

    // ... and, when it outlives the limit, given up on like any other.
    test::ScopedFakeClock clock;
    TProcessExec late;
    Prepare(late, 500);
    EXPECT_FALSE(late.ExecProcessEasy(ProcChildPath(), "closeout sleep 300"));
    EXPECT_EQ(late.ResultErrCode, kErrTimeout);
}

TEST_F(ProcessExecTest, MissingExecutableGives103BeforeAnyExecProcLine) {
    test::TempTree tree;
    const std::string missing = tree.Path("gbak");
    TProcessExec exec;
    Prepare(exec);
    // The check for the file comes before the start is logged, which is why no ExecProc line may
    // appear.
    EXPECT_FALSE(exec.ExecProcessEasy(missing, ""));
    EXPECT_EQ(exec.ResultEx, resError);
    EXPECT_EQ(exec.ResultErrCode, kErrProgramMissing);
    EXPECT_EQ(err.XLastError(), kErrProgramMissing);
    EXPECT_EQ(err.XLastErrorExtraText(), ShortDisplayName(missing));
    EXPECT_FALSE(LogHas("ExecProc"));

    TProcessExec unlinked;  // no error object: the fallback code
    EXPECT_FALSE(unlinked.ExecProcessEasy(missing, ""));
    EXPECT_EQ(unlinked.ResultErrCode, 5);

    // A fresh error object is needed because err already holds the error of the first run. With
    // the check switched off, the start itself fails, and so the code is a different one.
    TErr err2;
    TProcessExec unchecked;
    unchecked.ErrLinkOrNil = &err2;
    unchecked.Options = peoDontCheckExists;
    EXPECT_FALSE(unchecked.ExecProcessEasy(missing, ""));
    EXPECT_EQ(err2.XLastError(), kErrCannotStart);
    EXPECT_EQ(unchecked.ResultErrCode, kErrCannotStart);
}

TEST_F(ProcessExecTest, AFileThatIsNotAProgramGives155WithTheSystemText) {
    test::TempTree tree;
    tree.File("notes.txt", "text");
    // The file exists, so the check for a missing program passes; without the execute bit it is
    // the system that refuses to start it.
    tree.Mode("notes.txt", 0644);
    TProcessExec exec;
    Prepare(exec);
    exec.Options = peoDontAddError;  // does not apply to start failures
    EXPECT_FALSE(exec.ExecProcessEasy(tree.Path("notes.txt"), ""));
    EXPECT_EQ(err.XLastError(), kErrCannotStart);
    EXPECT_NE(err.XLastErrorExtraText().find("notes.txt"), std::string::npos);
#ifdef _WIN32
    const char* systemCode = "[193]";  // not a valid program
#else
    const char* systemCode = "[13]";  // no permission to run it
#endif
    EXPECT_NE(err.XLastErrorExtraText().find(systemCode), std::string::npos) << err.XLastErrorExtraText();
    EXPECT_EQ(exec.ResultEx, resError);
}

TEST_F(ProcessExecTest, IdleEventCanStopTheWait) {
    test::ScopedFakeClock clock;
    TProcessExec exec;
    Prepare(exec);
    int calls = 0;
    // The handler sets abort to false on calls 1 and 2 and to true on call 3. The count staying at
    // 3 shows that no further wait step followed.
    exec.OnIdleProcess = [&](TProcessExec&, bool& abort) { abort = ++calls == 3; };
    EXPECT_FALSE(exec.ExecProcessEasy(ProcChildPath(), "sleep 2000"));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(exec.ResultEx, resAborted);
    EXPECT_EQ(exec.ResultErrCode, kErrAborted);
    EXPECT_EQ(err.XLastErrorExtraText(), "Idle Procedure Break");
    EXPECT_TRUE(test::ProcessAlive(exec.ProcessInfo().ProcessId));
    // Giving up the wait leaves the child running, so the test has to end it.
    test::EndChild(exec.ProcessInfo().ProcessId);
}

// Every cancel ends the wait at the next step; the program runs on. Inside
// a scope that ignores cancel (starting the services again) the wait goes on.
TEST_F(ProcessExecTest, CancelEndsTheWaitAndTheProgramRunsOn) {
    struct Case {
        const char* name;
        void (TCancelSource::*raise)();
        bool ignored;
        int code;
        TResultEx result;
    } cases[] = {
        {"Zrušit", &TCancelSource::RequestCancel, false, kErrAborted, resAborted},
        {"closing the window", &TCancelSource::RequestClosing, false, kErrAppClosing, resError},
        {"Ctrl+C", &TCancelSource::Interrupt, false, kErrAppClosing, resError},
        {"Zrušit while cancel is ignored", &TCancelSource::RequestCancel, true, 0, resSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err.ClearError();
        TCancelSource cancel;  // the job's own: the process-wide one stays down
        TProcessExec exec;
        Prepare(exec);
        exec.Cancel = &cancel;
        int steps = 0, stepsAfterCancel = -1;
        exec.OnIdleProcess = [&](TProcessExec&, bool&) {
            if (++steps == 2) (cancel.*c.raise)();
            if (steps > 2) ++stepsAfterCancel;
        };
        std::optional<TIgnoreCancelScope> ignore;
        if (c.ignored) ignore.emplace();
        EXPECT_EQ(exec.ExecProcessEasy(ProcChildPath(), c.ignored ? "sleep 300" : "sleep 5000"), c.ignored);
        EXPECT_EQ(exec.ResultErrCode, c.code);
        EXPECT_EQ(exec.ResultEx, c.result);
        if (c.ignored) continue;
        EXPECT_EQ(stepsAfterCancel, -1) << "a wait step after the cancel";
        EXPECT_TRUE(test::ProcessAlive(exec.ProcessInfo().ProcessId));
        test::EndChild(exec.ProcessInfo().ProcessId);
    }
    ProcessCancel().Reset();
}

TEST_F(ProcessExecTest, IfNotRunningStartsNoSecondCopy) {
    TProcessExec first;
    // Without a time limit this returns at once and leaves the first copy running while the second
    // call is made.
    EXPECT_TRUE(first.ExecProcessEasy(ProcChildPath(), "sleep 3000"));
    TProcessExec second;
    Prepare(second);
    second.Options = peoIfNotRunning;
    EXPECT_TRUE(second.ExecProcessEasy(ProcChildPath(), "out started")) << second.ResultErrCode << " " << err.XLastError() << err.XLastErrorExtraText();
    // The call succeeds without starting anything, so there is no process number and the child's
    // line never arrives.
    EXPECT_EQ(second.ProcessInfo().ProcessId, 0);
    EXPECT_TRUE(lines.empty());
    test::EndChild(first.ProcessInfo().ProcessId);
}

TEST_F(ProcessExecTest, KeptProcessObjectGoesToTheCaller) {
    TProcessExec exec;
    // The zero limit brings the call back before the child has written or ended, so the caller has
    // a live process to take over.
    Prepare(exec, 0);
    exec.Options = peoDontCloseProcInfoHandles;
    EXPECT_TRUE(exec.ExecProcessEasy(ProcChildPath(), R"(sleep 100 out late\r\n exit 6)"));
    // Ownership moves to the caller here, while ProcessInfo still holds the process number for the
    // comparison below.
    std::unique_ptr<ChildProcess> child = exec.ReleaseProcess();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->ProcessId(), exec.ProcessInfo().ProcessId);
    // This loop has no limit of its own; it ends because the child exits by itself after its short
    // sleep.
    while (child->WaitStep(TProcessExec::kWaitStepMs) != TChildWait::cwEnded) {
    }
    EXPECT_EQ(child->ExitCode(), 6u);
}

TEST_F(ProcessExecTest, DontAddErrorAndExceptionOnError) {
    test::ScopedFakeClock clock;
    TProcessExec quiet;
    Prepare(quiet, 300);
    // The quiet run has to come first: it must leave err empty, and the raising run below adds an
    // error to the same object.
    quiet.Options = peoDontAddError;
    EXPECT_FALSE(quiet.ExecProcessEasy(ProcChildPath(), "sleep 1000"));
    EXPECT_EQ(quiet.ResultErrCode, kErrTimeout);
    EXPECT_TRUE(err.NoError());

    TProcessExec raising;
    Prepare(raising, 300);
    raising.Options = peoExceptionOnError;
    // The exception does not replace the usual report: the same code must be found in the
    // exception and in the linked error object.
    try {
        raising.ExecProcessEasy(ProcChildPath(), "sleep 1000");
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionQVError& e) {
        EXPECT_EQ(e.ErrCode, kErrTimeout);
    }
    EXPECT_EQ(raising.ResultEx, resError);  // the done phase ran
    EXPECT_EQ(err.XLastError(), kErrTimeout);
    EXPECT_TRUE(LogHas("ExecEnd"));
}

// Records the progress calls; the operator clicks "Zrušit" (raising
// `cancel`) once it has been shown `stopAfter` times.
class RecordingProgress : public TProgressReceiver {
public:
    bool ShowPB(Sender, int position, TProgressAbort, const std::string& text, int max) override {
        calls.push_back({position, max, text});
        if (cancel && ++shows >= stopAfter) cancel->RequestCancel();
        return true;
    }
    struct Call {
        int position, max;
        std::string text;
    };
    std::vector<Call> calls;
    TCancelSource* cancel = nullptr;
    int shows = 0, stopAfter = 1 << 30;
};

TEST_F(ProcessExecTest, ProgressShowsTheRemainingTimeAndCanCancel) {
    test::ScopedFakeClock clock;
    RecordingProgress progress;
    SetProgressReceiver(&progress);
    progress.stopAfter = 4;
    TCancelSource cancel;
    progress.cancel = &cancel;
    TProcessExec exec;
    Prepare(exec, 10000);
    exec.Cancel = &cancel;
    exec.Options = peoShowProgress;
    EXPECT_FALSE(exec.ExecProcessEasy(ProcChildPath(), "sleep 2000"));
    SetProgressReceiver(nullptr);
    EXPECT_EQ(exec.ResultEx, resAborted);
    EXPECT_EQ(exec.ResultErrCode, kErrAborted);
    ASSERT_GE(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls.front().position, 10000);
    EXPECT_EQ(progress.calls.front().max, 10000);
    const std::string name = NameOfPath(ProcChildPath());
    EXPECT_EQ(progress.calls.front().text, "Čekáme na ukončení " + name);
    bool sawRemaining = false;
    for (const auto& c : progress.calls)
        if (c.position >= 0 && c.max == kProgressKeepMax) {
            // The seconds with the program's (Czech) decimal separator.
            std::string seconds = fmt::format("{:.1f}", c.position / 1000.0);
            std::replace(seconds.begin(), seconds.end(), '.', ',');
            EXPECT_EQ(c.text, "Čekáme na ukončení " + name + ". Zbývá " + seconds + " sec.");
            sawRemaining = true;
        }
    EXPECT_TRUE(sawRemaining);
    EXPECT_EQ(progress.calls.back().position, pcHide);
    test::EndChild(exec.ProcessInfo().ProcessId);
}

TEST_F(ProcessExecTest, RunAndWaitResults) {
    EXPECT_EQ(RunAndWait(&err, ProcChildPath(), "exit 4", 0, kLongLimit, 0), 1);  // the exit code is the caller's business
    // A caller may pass no error object; a program that cannot be found then shows only in the
    // result 0.
    EXPECT_EQ(RunAndWait(nullptr, "/nonexistent/regedit", "", 0, kLongLimit, 0), 0);
    test::ScopedFakeClock clock;
    // A run past its limit also gives 0, so the result alone does not tell it from a program that
    // could not be started.
    EXPECT_EQ(RunAndWait(&err, ProcChildPath(), "sleep 1000", 0, 300, 0), 0);
}

TEST(DequoteExeNameTest, RemovesOneEnclosingPair) {
    // Blanks around the quotes go too, and a doubled quote inside the pair becomes one. A lone
    // quote or one that is never closed is no pair, so the text stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {R"("C:\Program Files\Firebird\instsvc.exe")", R"(C:\Program Files\Firebird\instsvc.exe)"},
        {R"(  "a b"  )", "a b"},
        {R"("say ""hi""")", R"(say "hi")"},
        {R"(plain)", "plain"},
        {R"(")", R"(")"},
        {R"("")", ""},
        {R"("open)", R"("open)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DequoteExeName(in), out) << in;
}

TEST(ShortDisplayNameTest, RemovesTheProgramFolder) {
    const char* dir = "/opt/tresorio/";
    EXPECT_EQ(ShortDisplayName("/opt/tresorio/tools/gbak", dir), "tools/gbak");
    EXPECT_EQ(ShortDisplayName("/opt/tresorio/gbak", dir), "gbak");
    EXPECT_EQ(ShortDisplayName("/usr/bin/gbak", dir), "/usr/bin/gbak");
    // The folder is compared with regard to case, so this path keeps its full form, just like one
    // that lies elsewhere.
    EXPECT_EQ(ShortDisplayName("/OPT/tresorio/gbak", dir), "/OPT/tresorio/gbak");
    EXPECT_EQ(ShortDisplayName("gbak", dir), "gbak");
}

}  // namespace
}  // namespace tresorio
