// What the main window knows about its one running action beyond drawing and
// input, for every view of it: whether closing is asked, refused or turns
// into a cancel, the end of the desktop session, and the command-line mode
// of the first activation. A view asks it and does what it answers.
#pragma once
#include <string>

#include "app/command_line_mode.h"

namespace tresorio {

enum class TCloseStep {
    csClose,          // the window closes now (its settings are saved first)
    csKeep,           // the operator answered No: nothing changes
    csCancelAndHide,  // the action is cancelled; the window hides and closes when it ends
};

// What the first activation does in the command-line mode.
struct TCmdLineStart {
    bool start = false;      // false: nothing (no switch, an action runs, done already)
    std::string caption;     // the window's caption from now on
    int actionIndex = -1;    // the action to select and show
    std::string errorText;   // not empty: shown (MsgError, no code), then the window closes
    TCmdLineAction action = TCmdLineAction::claNone;
    std::string fileName;    // the file for the action's field
};

class TWindowRunState {
public:
    // The window is asked to close; `running`: an action runs on the worker.
    // Asks "Probíhá záloha / obnova. Přerušit?" while one runs (once: a
    // confirmed close is not asked again); at the end of the session asks
    // nothing and logs the line once.
    TCloseStep CloseRequested(bool running);
    // The desktop session ends: the next close asks nothing.
    void SessionEnding() { fSessionEnding = true; }
    bool SessionEnds() const { return fSessionEnding; }

    // The action ended on the window's thread: true when the window closes
    // now (the close was confirmed, or the command-line mode ran it).
    bool ActionEnded() const { return fCloseWhenDone; }

    // Whether "Zrušit" is enabled: an action runs on the worker (`running`),
    // what its job does now can be cut (CancelPossible: never while the
    // services start again, the restore's swap or gbak's renames run), and
    // nobody has asked it to stop yet. A view asks it when the action starts
    // and ends and whenever CancelPossible changes.
    bool CancelEnabled(bool running) const;

    // The window became active: the command-line mode, once, and never while
    // the action selector is disabled or an action runs. `caption`: the
    // window's caption now.
    TCmdLineStart FirstActivation(bool selectorEnabled, bool running, const std::string& caption);
    // The command-line action could not start: the window stays.
    void CommandLineStartFailed() { fCloseWhenDone = false; }

private:
    bool fCloseWhenDone = false;
    bool fCloseConfirmed = false;  // closing during the action was answered Yes
    bool fCmdLineHandled = false;
    bool fSessionEnding = false;
};

}  // namespace tresorio
