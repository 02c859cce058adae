// Running one external program: start it with a parameter text, optionally
// capture what it writes, wait for it within a time limit while the window
// stays alive, and report the outcome as a result plus entries in the
// caller's TErr. The program is never stopped by the runner: when the time
// limit passes or the operator cancels, the runner stops waiting and the
// program keeps running.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/err.h"
#include "framework/operation.h"
#include "platform/process_launcher.h"

namespace tresorio {

enum TProcessExecOpt : unsigned {
    peoShowProgress = 1u << 0,              // drive the progress display with the remaining time
    peoDontAddError = 1u << 1,              // failures of the wait go to ResultErrCode only, not the TErr
    peoDontCloseProcInfoHandles = 1u << 2,  // keep the process object after the run (ReleaseProcess)
    peoIfNotRunning = 1u << 3,              // do not start when the executable already runs
    peoNewConsole = 1u << 4,                // a new console (no effect where there are no consoles)
    peoExceptionOnError = 1u << 5,          // every recorded failure also raises ExceptionQVError
    peoDontCheckExists = 1u << 6,           // skip the check that the executable exists
};
using TProcessExecOpts = unsigned;

enum TResultEx { resUndefined, resError, resSuccess, resAborted };
// Result of one wait step: laBreak and laExit end the wait.
enum TLoopAction { laNone, laContinue, laBreak, laExit };

struct TProcessInformation {
    int ProcessId = 0;
};

class TProcessExec;
using TIdleAbortEventObj = std::function<void(TProcessExec& sender, bool& abort)>;
using TQVEventPObjStrObj = std::function<void(TProcessExec& sender, const std::string& text)>;

// Error codes recorded by the runner.
inline constexpr int kErrProgramMissing = 103;   // text: short display name
inline constexpr int kErrAborted = 104;          // the operator or the idle event stopped the wait
inline constexpr int kErrTimeout = 117;          // the time limit passed
inline constexpr int kErrAppClosing = 124;       // the application is closing
inline constexpr int kErrCannotStart = 155;      // "Nelze spustit proces %s"

class TProcessExec {
public:
    TProcessExec();
    virtual ~TProcessExec();
    TProcessExec(const TProcessExec&) = delete;
    TProcessExec& operator=(const TProcessExec&) = delete;

    // Time limit 0, no executable or parameters, results reset, no process.
    // Options, the error link, AShowWindow, the output list and the events stay.
    virtual void Clear();

    // Sets the executable and the parameters, then ExecProcess.
    bool ExecProcessEasy(const std::string& exeNameWithPath, const std::string& params);
    // The whole run: start, wait (unless the time limit is 0), done. True when
    // ResultEx ends as resSuccess. The done phase runs also when a step raises.
    bool ExecProcess();

    // The three phases, for a caller that drives its own loop.
    bool StartProcess();
    TLoopAction IdleProcess();
    bool DoneProcess();

    // Records a failure: into the linked TErr (unless peoDontAddError), into
    // ResultErrCode and ResultEx; raises with peoExceptionOnError.
    void RecordError(int code, const std::string& text = "");

    // Output goes to a receiver when an output list or an output event is
    // assigned; else each line goes to the log file. The lines are decoded
    // from the system's ANSI code page, which the tools write in (UTF-8 on
    // POSIX).
    bool IsCaptureWanted() const { return StdOutputStringsLink != nullptr || static_cast<bool>(OnStdOutput); }

    const TProcessInformation& ProcessInfo() const { return fProcessInfo; }
    // With peoDontCloseProcInfoHandles: hands the process object to the caller.
    std::unique_ptr<ChildProcess> ReleaseProcess();

    std::string ExeNameWithPath;  // full path of the executable
    // Parameter text, split into arguments as the Windows C runtime splits a
    // command line (SplitCommandLineArgs); never passed through a shell.
    std::string Params;
    // Variables added to the inherited environment of the program (credentials
    // go here rather than on the command line). Never logged.
    std::vector<std::pair<std::string, std::string>> ExtraEnvironment;
    TProcessExecOpts Options = 0;
    TErr* ErrLinkOrNil = nullptr;  // borrowed
    // The cancel of the job the program runs for (borrowed): the wait gives
    // up when it is raised, error 124 when the application is closing, else 1.
    const TCancelSource* Cancel = &NeverCancelled();
    uint32_t nExitCode = 0;        // exit code once the program has ended
    // Show-window value for the program's first window (0 hides); no effect
    // where programs get no window from their starter.
    uint32_t AShowWindow = 1;
    uint32_t WaitTimeoutmiliSeconds = 0;  // 0 = start and do not wait
    std::vector<std::string>* StdOutputStringsLink = nullptr;  // borrowed; receives each output line
    TIdleAbortEventObj OnIdleProcess;  // every wait step
    TQVEventPObjStrObj OnStdOutput;    // every output line
    int ResultErrCode = 0;
    TResultEx ResultEx = resUndefined;
    bool TimeoutReached = false;
    // Shown in the log instead of Params when not empty (Params holding a password).
    std::string ParamsForLog;

    // The longest single wait of a wait step.
    static constexpr uint32_t kWaitStepMs = 200;

protected:
    // Called before the start; false refuses it (the run then fails).
    virtual bool CanStartProcess();
    // The last part of every wait step: waits up to kWaitStepMs for the
    // program; laNone while it runs, laBreak once it has ended or there is
    // nothing to wait for. Output arriving ends the step early, so the pipe is
    // drained at once.
    virtual TLoopAction WaitProcessStep();
    // Called first in DoneProcess.
    virtual void AfterProcess();
    // Moves waiting output into lines; `final` also passes an unfinished last line.
    void ReadPipeOutput(bool final);
    ChildProcess* Process() const { return fChild.get(); }

private:
    bool CreateTheProcess();
    void ResetResults();
    void DeliverLines(std::vector<std::string>& lines);
    void FinishRun();
    void ReleaseHandles();

    TProcessInformation fProcessInfo;
    std::unique_ptr<ChildProcess> fChild;
    uint64_t fTimeoutTC64 = 0;   // tick at which waiting gives up
    uint64_t fLastShowTC64 = 0;  // tick of the last progress refresh
    uint64_t fHlpTC64 = 0;       // remaining ms at the last progress refresh
    std::string fProgressTxt;    // file name of the executable
    std::string stdoutputbuffer;  // captured bytes not yet split into lines
    size_t fLineScanFrom = 0;     // where the search for the next line end resumes
};

// Runs `exeName` with `params` and waits up to `timeoutMs`: 1 when the run
// succeeded, -1 when `cancel` cut the wait, 0 otherwise. `err` may be null.
int RunAndWait(TErr* err, const std::string& exeName, const std::string& params, TProcessExecOpts options,
               uint32_t timeoutMs, uint32_t showWindow, const TCancelSource& cancel = NeverCancelled());
// RunAndWait with one pair of enclosing double quotes removed from exeName
// (a doubled double quote inside becomes one).
int RunAndWaitDequoted(TErr* err, const std::string& exeName, const std::string& params,
                       TProcessExecOpts options, uint32_t timeoutMs, uint32_t showWindow,
                       const TCancelSource& cancel = NeverCancelled());
// The dequoting RunAndWaitDequoted applies.
std::string DequoteExeName(const std::string& exeName);

}  // namespace tresorio
