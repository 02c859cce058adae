// The console of a program without a window.
#pragma once

namespace tresorio {

// True when standard error is a terminal (progress lines make sense there).
bool StdErrIsTerminal();

// Runs `onInterrupt` when the operator presses Ctrl+C or the process is asked
// to terminate (SIGINT, SIGTERM, SIGHUP). The function runs inside a signal
// handler: it may only set lock-free atomic flags. A second
// signal ends the process as usual.
using InterruptHandler = void (*)();
void InstallInterruptHandler(InterruptHandler onInterrupt);

}  // namespace tresorio
