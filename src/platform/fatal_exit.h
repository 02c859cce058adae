// The end of the process when it cannot go on at all.
#pragma once
#include <string>

namespace tresorio {

// Writes `text` to standard error (and shows it where the platform has a
// system box), then ends the process at once without running destructors.
[[noreturn]] void FatalExit(const std::string& text);

// A hook run first, with the text (the GUI shows a message box there).
using FatalExitHook = void (*)(const std::string& text);
// Process-wide state: the hook; set by the window's start (its error box) or a test.
void SetFatalExitHook(FatalExitHook hook);

// The system's part of FatalExit, after the hook: the line straight to
// standard error (no lock of the C library, which another thread may hold),
// then the end of the process.
[[noreturn]] void WriteLineAndExit(const std::string& text);

}  // namespace tresorio
