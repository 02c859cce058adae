#include "db/process_exec.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "db/io_transfer.h"
#include "db/short_display_name.h"
#include "framework/log.h"
#include "framework/progress.h"
#include "framework/settings_locale.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_launcher_args.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr const char* kWaitCaption = "Čekáme na ukončení ";
constexpr uint32_t kReadPiece = 64 * 1024;
constexpr uint32_t kPipeReadTimeoutMs = 100;
// One wait step drains at most this much, so a program that never stops
// talking cannot keep the step from checking the time limit and cancel.
constexpr uint64_t kDrainStepMs = 100;
constexpr size_t kDrainStepBytes = 8u << 20;
constexpr uint64_t kProgressRefreshMs = 100;
// ResultErrCode of a failed start when the error object has no code for it.
constexpr int kStartFailedFallback = 5;

int ClampToInt(uint64_t v) { return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

}  // namespace

TProcessExec::TProcessExec() { TProcessExec::Clear(); }

// The process object hands a program that still runs to the reaper: it is
// never killed, and never left a zombie.
TProcessExec::~TProcessExec() = default;

void TProcessExec::Clear() {
    WaitTimeoutmiliSeconds = 0;
    ExeNameWithPath.clear();
    Params.clear();
    // The log text and the environment belong to the parameters: a stale
    // mask or a stale credential must not carry over to the next program.
    ParamsForLog.clear();
    ExtraEnvironment.clear();
    ResetResults();
    fChild.reset();
    fProcessInfo = {};
    stdoutputbuffer.clear();
    fLineScanFrom = 0;
}

void TProcessExec::ResetResults() {
    ResultEx = resUndefined;
    ResultErrCode = 0;
    TimeoutReached = false;
    nExitCode = 0;
}

std::unique_ptr<ChildProcess> TProcessExec::ReleaseProcess() { return std::move(fChild); }

bool TProcessExec::ExecProcessEasy(const std::string& exeNameWithPath, const std::string& params) {
    ExeNameWithPath = exeNameWithPath;
    Params = params;
    return ExecProcess();
}

bool TProcessExec::ExecProcess() {
    try {
        if (StartProcess() && WaitTimeoutmiliSeconds != 0) {
            if (Options & peoShowProgress) {
                const int limit = ClampToInt(WaitTimeoutmiliSeconds);
                GlobalProgress(limit, limit, kWaitCaption + NameOfPath(ExeNameWithPath));
            }
            for (;;) {
                const TLoopAction action = IdleProcess();
                if (action == laBreak || action == laExit) break;
            }
        }
    } catch (...) {
        try {
            DoneProcess();
        } catch (...) {
            // The first failure is the one the caller hears about.
        }
        throw;
    }
    return DoneProcess();
}

bool TProcessExec::StartProcess() {
    ResetResults();
    // The timers are set before anything can end the start, so a wait that
    // follows a start without a new process never sees a stale time limit.
    const uint64_t now = GetTickCount64QV();
    fTimeoutTC64 = now + WaitTimeoutmiliSeconds;
    fLastShowTC64 = now;
    fProgressTxt = NameOfPath(ExeNameWithPath);
    if ((Options & peoIfNotRunning) && GetProcessLauncher().IsProgramRunning(ExeNameWithPath)) return true;
    auto failureCode = [this] {
        const int last = ErrLinkOrNil ? ErrLinkOrNil->XLastError() : 0;
        return last != 0 ? last : kStartFailedFallback;
    };
    if (!CanStartProcess()) {
        // A refused start is a failed run, never a success.
        if (ResultErrCode == 0) ResultErrCode = failureCode();
        return false;
    }
    if (!CreateTheProcess()) {
        ResultErrCode = failureCode();
        return false;
    }
    // The time limit counts from the moment the program runs.
    fTimeoutTC64 = GetTickCount64QV() + WaitTimeoutmiliSeconds;
    return true;
}

bool TProcessExec::CreateTheProcess() {
    ProcessLauncher& launcher = GetProcessLauncher();
    const std::string shortName = ShortDisplayName(ExeNameWithPath);
    // These two errors go to the error object whatever peoDontAddError says.
    if (!(Options & peoDontCheckExists) && !launcher.ProgramFileExists(ExeNameWithPath)) {
        if (ErrLinkOrNil) ErrLinkOrNil->AddError(nullptr, kErrProgramMissing, shortName, false, true);
        return false;
    }
    GlobalLogP(nullptr, 0, "ExecProc " + shortName + " " + (ParamsForLog.empty() ? Params : ParamsForLog));

    fChild.reset();
    fProcessInfo = {};
    stdoutputbuffer.clear();
    fLineScanFrom = 0;

    TProcessLaunchRequest request;
    request.program = ExeNameWithPath;
    request.arguments = SplitCommandLineArgs(Params);
    request.extraEnvironment = ExtraEnvironment;
    // Every program's output comes through a pipe: what no receiver asked
    // for goes to the log file, never to this program's own output.
    request.captureOutput = true;
    request.showWindow = AShowWindow;
    request.newConsole = (Options & peoNewConsole) != 0;
    int rc = launcher.Launch(request, fChild);
    if (rc == 0 && !fChild) rc = kErrInvalid;
    if (rc != 0) {
        fChild.reset();
        if (ErrLinkOrNil) {
            SetLastErrorQV(rc);
            ErrLinkOrNil->AddGetLastError(nullptr, kErrCannotStart, NameOfPath(ExeNameWithPath), false);
        }
        return false;
    }
    fProcessInfo.ProcessId = fChild->ProcessId();
    return true;
}

TLoopAction TProcessExec::IdleProcess() {
    // The wait ends on the job's cancel within one step; the program runs on.
    if (Cancel->StopRequested()) {
        RecordError(Cancel->Closing() ? kErrAppClosing : kErrAborted);
        return laBreak;
    }
    // Drained whenever there is a pipe, even if the caller dropped its
    // receivers meanwhile: a full pipe would stall the program.
    ReadPipeOutput(false);
    if (WaitTimeoutmiliSeconds != 0 && GetTickCount64QV() > fTimeoutTC64) {
        TimeoutReached = true;
        RecordError(kErrTimeout);
        return laBreak;
    }
    if (OnIdleProcess) {
        bool abort = false;
        OnIdleProcess(*this, abort);
        if (abort) {
            RecordError(kErrAborted, "Idle Procedure Break");
            return laBreak;
        }
    }
    if (WaitTimeoutmiliSeconds != 0 && (Options & peoShowProgress)) {
        const uint64_t now = GetTickCount64QV();
        if (now - fLastShowTC64 > kProgressRefreshMs) {
            fHlpTC64 = fTimeoutTC64 > now ? fTimeoutTC64 - now : 0;
            const std::string text = kWaitCaption + fProgressTxt + ". Zbývá " +
                                     FormatFixed(static_cast<double>(fHlpTC64) / 1000.0, 1) + " sec.";
            GlobalProgress(ClampToInt(fHlpTC64), kProgressKeepMax, text);
            fLastShowTC64 = now;
        }
    }
    return WaitProcessStep();
}

bool TProcessExec::CanStartProcess() { return true; }

TLoopAction TProcessExec::WaitProcessStep() {
    if (!fChild) return laBreak;
    return fChild->WaitStep(kWaitStepMs) == TChildWait::cwEnded ? laBreak : laNone;
}

void TProcessExec::AfterProcess() {}

bool TProcessExec::DoneProcess() {
    try {
        AfterProcess();
        if (fChild && fChild->HasEnded()) nExitCode = fChild->ExitCode();
        GlobalLogP(nullptr, 0, "ExecEnd");
        if (ResultEx == resUndefined) ResultEx = ResultErrCode == 0 ? resSuccess : resError;
    } catch (...) {
        try {
            FinishRun();
        } catch (...) {
        }
        throw;
    }
    FinishRun();
    return ResultEx == resSuccess;
}

void TProcessExec::FinishRun() {
    try {
        ReadPipeOutput(true);
    } catch (...) {
        ReleaseHandles();
        throw;
    }
    ReleaseHandles();
}

void TProcessExec::ReleaseHandles() {
    if (!(Options & peoDontCloseProcInfoHandles)) fChild.reset();
    if (WaitTimeoutmiliSeconds != 0 && (Options & peoShowProgress)) GlobalProgressHide();
}

void TProcessExec::RecordError(int code, const std::string& text) {
    if (!(Options & peoDontAddError) && ErrLinkOrNil) ErrLinkOrNil->AddError(nullptr, code, text, false, true);
    ResultErrCode = code;
    if (code != 0 && ResultEx == resUndefined) ResultEx = code == kErrAborted ? resAborted : resError;
    if (Options & peoExceptionOnError) throw ExceptionQVError(nullptr, code, text);
}

void TProcessExec::ReadPipeOutput(bool final) {
    if (!fChild || fChild->OutputHandle() == kNoHandle) return;
    Clock& clock = GetClock();
    const uint64_t start = clock.TickMs();
    size_t total = 0;
    std::string piece;
    std::vector<std::string> lines;
    for (;;) {
        const size_t waiting = fChild->OutputBytesWaiting();
        if (waiting == 0) break;
        if (piece.empty()) piece.resize(kReadPiece);
        const uint32_t want = static_cast<uint32_t>(std::min<size_t>(waiting, kReadPiece));
        uint32_t got = 0;
        const int r = ReadFileWithTimeout(fChild->OutputHandle(), piece.data(), want, kPipeReadTimeoutMs, got);
        if (got > 0) {
            stdoutputbuffer.append(piece.data(), got);
            total += got;
            // Lines end at CR LF only; a lone LF stays inside the line. Both
            // bytes never occur inside a character of the ANSI code page or
            // of UTF-8, so splitting the raw bytes is safe; each line is
            // decoded on its own, from the code page the tools write in.
            size_t begin = 0;
            size_t pos = fLineScanFrom;
            while ((pos = stdoutputbuffer.find("\r\n", pos)) != std::string::npos) {
                lines.push_back(Utf8FromSystemAnsi(std::string_view(stdoutputbuffer).substr(begin, pos - begin)));
                begin = pos + 2;
                pos = begin;
            }
            if (begin > 0) stdoutputbuffer.erase(0, begin);
            // Resume at the last byte: it may be the CR of a pair split between reads.
            fLineScanFrom = stdoutputbuffer.empty() ? 0 : stdoutputbuffer.size() - 1;
        }
        if (r != 1) break;
        if (!final && (total >= kDrainStepBytes || clock.TickMs() - start >= kDrainStepMs)) break;
    }
    if (final && !stdoutputbuffer.empty()) {
        lines.push_back(Utf8FromSystemAnsi(stdoutputbuffer));
        stdoutputbuffer.clear();
        fLineScanFrom = 0;
    }
    DeliverLines(lines);
}

void TProcessExec::DeliverLines(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (!IsCaptureWanted()) GlobalLogNoDisplay(nullptr, 0, NameOfPath(ExeNameWithPath) + ": " + line);
        if (StdOutputStringsLink) StdOutputStringsLink->push_back(line);
        if (OnStdOutput) OnStdOutput(*this, line);
    }
}

int RunAndWait(TErr* err, const std::string& exeName, const std::string& params, TProcessExecOpts options,
               uint32_t timeoutMs, uint32_t showWindow, const TCancelSource& cancel) {
    TProcessExec exec;
    exec.Cancel = &cancel;
    exec.ErrLinkOrNil = err;
    exec.AShowWindow = showWindow;
    exec.WaitTimeoutmiliSeconds = timeoutMs;
    exec.Options = options;
    exec.ExecProcessEasy(exeName, params);
    if (exec.ResultEx == resSuccess) return 1;
    return exec.ResultEx == resAborted ? -1 : 0;
}

std::string DequoteExeName(const std::string& exeName) {
    const std::string trimmed = Trim(exeName);
    if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') return exeName;
    const std::string_view inner = std::string_view(trimmed).substr(1, trimmed.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
}

int RunAndWaitDequoted(TErr* err, const std::string& exeName, const std::string& params,
                       TProcessExecOpts options, uint32_t timeoutMs, uint32_t showWindow,
                       const TCancelSource& cancel) {
    return RunAndWait(err, DequoteExeName(exeName), params, options, timeoutMs, showWindow, cancel);
}

}  // namespace tresorio
