/*
 * Keeps one registered button and the last state set for it, and passes changes on to it. Without
 * a button the calls return early.
 */
#include "framework/taskbar_progress.h"

namespace tresorio {
namespace {
// Main thread only, like every progress call.
TTaskBarProgress* gTaskBar = nullptr;
TTaskBarState gState = TTaskBarState::tbsNoProgress;
}  // namespace

void SetTaskBarProgress(TTaskBarProgress* taskBar) {
    gTaskBar = taskBar;
    gState = TTaskBarState::tbsNoProgress;
}

void TaskBarSetProgress(int position, int max) {
    if (!gTaskBar) return;
    if (max >= 1) {
        // Raised from no progress only, so an error or paused state survives later value updates.
        if (gState == TTaskBarState::tbsNoProgress) TaskBarSetState(TTaskBarState::tbsNormal);
        gTaskBar->SetValue(position < 0 ? 0 : position, max);
    } else {
        TaskBarClear();
    }
}

void TaskBarClear() { TaskBarSetState(TTaskBarState::tbsNoProgress); }

void TaskBarSetState(TTaskBarState state) {
    if (!gTaskBar) return;
    gState = state;
    gTaskBar->SetState(state);
}

bool TaskBarShowsProgress() { return gTaskBar && gState != TTaskBarState::tbsNoProgress; }

}  // namespace tresorio
