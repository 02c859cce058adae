// Processing pending window messages inside long calls (progress, waits), so
// that a window stays alive and its stop button can be pressed. The GUI sets
// the hook to its toolkit's event processing; headless it does nothing.
#pragma once

namespace tresorio {

using ProcessMessagesHook = void (*)();

// Runs the installed hook, if any.
void ProcessMessages();
// Process-wide state: the hook; no front end sets one today (the window runs
// its jobs on a worker thread), so ProcessMessages does nothing.
// Installs `hook` for the whole process; nullptr makes ProcessMessages a no-op.
void SetProcessMessagesHook(ProcessMessagesHook hook);

}  // namespace tresorio
