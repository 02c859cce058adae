// The console of a program without a window.
#pragma once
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

}  // namespace tresorio
