// The part of a windowed program's main that every window shares: the help
// box for "/?", the framework start with the window's dialog handler, the
// window until it closes, and the shutdown.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "framework/win_messages.h"

namespace tresorio {

struct TWindowProgram {
    std::string version;  // shown in the first log line
    // The window's dialog handler (message boxes, input box, choosers).
    std::function<std::unique_ptr<TQVWinMessages>()> makeDialogs;
    // Shows the main window until it closes; `dialogs` is the registered
    // handler (nullptr when the start registered none).
    std::function<void(TQVWinMessages* dialogs)> runWindow;
};

// Runs the program after the instance objects were made: the help text in a
// box for "/?", else the start (a second copy refused), the window, and the
// framework's shutdown; then the instance objects are closed. The exit code.
int RunWindowProgram(const TWindowProgram& program);

}  // namespace tresorio
