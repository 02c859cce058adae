// The console of a program without a window.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tresorio {

enum class TStdStream { ssOut, ssErr };

// Writes UTF-8 text to standard output or standard error and flushes it, so
// that it arrives intact: as the bytes it is in a pipe or a file, and as the
// same letters on a console (Windows: through the console's own UTF-16 call;
// the C library's text mode would change line ends and lose letters).
void WriteStdText(TStdStream stream, std::string_view text);

// True when standard error is a terminal (progress lines make sense there).
bool StdErrIsTerminal();

// Runs `onInterrupt` when the operator presses Ctrl+C or the process is asked
// to terminate (SIGINT, SIGTERM, SIGHUP). The function runs inside a signal
// handler: it may only set lock-free atomic flags. A second
// signal ends the process as usual.
using InterruptHandler = void (*)();
// Process-wide state: the one handler; set by tresorio-cli's start, before its action.
void InstallInterruptHandler(InterruptHandler onInterrupt);

// Whether the program's job runs now (tresorio-cli sets it around its
// action). Closing the console, logging off or shutting down waits for a
// running job to end (see TConsoleEvents).
void SetConsoleJobRunning(bool running);
// Waits up to `ms` (real time: the system's deadline for a handler) until no
// job runs; true then, false when the time passed first.
bool WaitConsoleJobEnded(uint32_t ms);

// The events a console sends its program.
enum class TConsoleEvent { ceInterrupt, ceBreak, ceClose, ceLogoff, ceShutdown };

// How long a close, logoff or shutdown waits for the job: under the five
// seconds Windows gives the handler before it ends the process.
inline constexpr uint32_t kConsoleEndWaitMs = 4500;

// What the console's handler does with its events. Each raises the
// interrupt (as Ctrl+C does, the job's cancel). After a close, logoff or
// shutdown the system ends the process as soon as the handler returns, so
// the handler first waits, through `waitJobEnded(kConsoleEndWaitMs)`, until
// the job has ended: the services started again, a swap finished or rolled
// back, since the cancel never cuts either. A second Ctrl+C or Break is not
// handled, so the system ends the process the usual way.
class TConsoleEvents {
public:
    // `waitJobEnded(ms)`: true once no job runs, false when `ms` passed first.
    TConsoleEvents(InterruptHandler interrupt, std::function<bool(uint32_t ms)> waitJobEnded);
    // True when the event was handled.
    bool Handle(TConsoleEvent event);

private:
    InterruptHandler fInterrupt;
    std::function<bool(uint32_t)> fWaitJobEnded;
    std::atomic<bool> fHeard{false};
};

}  // namespace tresorio
