// Whether the main window may close. While an action runs the operator is
// asked "Probíhá záloha / obnova. Přerušit?" (default No): No keeps the window,
// Yes raises the application-closing flag, so the waits and the packing give
// up, and lets the window go while the action runs to its end.
#pragma once

namespace tresorio {

inline const char* const kAbortRunningQuestion = "Probíhá záloha / obnova. Přerušit?";
inline const char* const kSystemShuttingDownLine = "Systém Windows se vypíná";

// True when the window may close. `sessionEnding`: the system is shutting
// down (the log receives a line and the window closes without asking).
bool FormCloseQuery(bool actionRunning, bool sessionEnding = false);

}  // namespace tresorio
