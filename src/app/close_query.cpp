/*
 * Lets the window close at once when idle or when the session ends, and raises the closing flag
 * only if an action is running.
 */
#include "app/close_query.h"

#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/log.h"

namespace tresorio {

bool FormCloseQuery(bool actionRunning, bool sessionEnding) {
    if (sessionEnding) {
        GlobalLog(nullptr, 0, kSystemShuttingDownLine);
        if (actionRunning) SetApplicationClosing(true);
        return true;
    }
    if (!actionRunning) return true;
    if (!MsgBoxYNErr(nullptr, kAbortRunningQuestion, false)) return false;
    SetApplicationClosing(true);
    return true;
}

}  // namespace tresorio
