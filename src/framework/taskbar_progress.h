// The progress shown on the program's task-bar button. Only some platforms
// have one; where none is registered every call does nothing.
#pragma once

namespace tresorio {

enum class TTaskBarState { tbsNoProgress, tbsNormal, tbsError, tbsPaused };

// What a platform's task-bar button offers; the GUI registers one.
class TTaskBarProgress {
public:
    virtual ~TTaskBarProgress() = default;
    virtual void SetState(TTaskBarState state) = 0;
    virtual void SetValue(int position, int max) = 0;
};

// Process-wide state: the button and the state it shows; registered by a
// front end with a task-bar button (none yet; tests), main thread only.
// Registers the task-bar button (not owned); nullptr removes it.
void SetTaskBarProgress(TTaskBarProgress* taskBar);

// A maximum of 1 or more shows the value in the normal state; below 1 the
// button shows no progress.
void TaskBarSetProgress(int position, int max);
void TaskBarClear();
// Sets a state (error, paused while a box is open; normal afterwards).
void TaskBarSetState(TTaskBarState state);
// True while the button shows progress (normal, error or paused state).
bool TaskBarShowsProgress();

}  // namespace tresorio
