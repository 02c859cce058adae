#include "app/window_run_state.h"

#include "app/close_query.h"
#include "framework/operation.h"

namespace tresorio {

TCloseStep TWindowRunState::CloseRequested(bool running) {
    if (fSessionEnding && !fCloseConfirmed) {
        // Allowed in every state; the line is logged once.
        fCloseConfirmed = FormCloseQuery(running, true);
    }
    if (!running) return TCloseStep::csClose;
    // Asked in both modes, the command-line mode too; once confirmed not again.
    if (!fCloseConfirmed && !FormCloseQuery(true)) return TCloseStep::csKeep;
    // Yes cancels the action; its clean-up still runs (the services are
    // started again) and the window closes when it returns.
    fCloseConfirmed = true;
    fCloseWhenDone = true;
    ProcessCancel().RequestCancel();
    return TCloseStep::csCancelAndHide;
}

bool TWindowRunState::CancelEnabled(bool running) const {
    const TCancelSource& cancel = ProcessCancel();
    return running && CancelPossible() && !cancel.CancelRaised() && !cancel.ClosingRaised();
}

TCmdLineStart TWindowRunState::FirstActivation(bool selectorEnabled, bool running, const std::string& caption) {
    TCmdLineStart s;
    if (fCmdLineHandled || !selectorEnabled || running) return s;
    TCmdLineMode mode = ReadCmdLineMode();
    if (mode.action == TCmdLineAction::claNone) return s;
    fCmdLineHandled = true;
    s.start = true;
    s.caption = CmdLineModeCaption(caption);
    s.actionIndex = mode.actionIndex;
    s.action = mode.action;
    s.fileName = mode.fileName;
    if (!mode.usageError.empty()) s.errorText = mode.usageError;
    else if (mode.fileName.empty()) s.errorText = mode.missingFileText;
    // The action runs and the window closes after it.
    if (s.errorText.empty()) fCloseWhenDone = true;
    return s;
}

}  // namespace tresorio
