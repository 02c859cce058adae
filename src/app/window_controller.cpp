#include "app/window_controller.h"

#include "app/command_line_mode.h"
#include "app/file_choosers.h"
#include "app/korvi_tresorio.h"
#include "app/stopped_services.h"
#include "app/verify_job.h"
#include "files/staged_tree.h"
#include "framework/dialogs.h"

namespace tresorio {

TWindowController::TWindowController(TWindowView& view, TKorviTresorio& presenter, TRunAction runAction,
                                     TJobThread::TPost post)
    : fView(view), fPresenter(presenter), fRunAction(std::move(runAction)), fThread(std::move(post)) {}

// The worker ends before the members it reaches go.
TWindowController::~TWindowController() { fThread.Wait(); }

bool TWindowController::RunSelectedAction() {
    if (Running()) return false;
    TActionRequest request = fView.Snapshot();
    request.userRestoreMode = ReadUserRestoreMode(fView.UserRestoreKeysHeld());
    return RunOnWorker([this, request] { fRunAction(fPresenter, request); });
}

void TWindowController::VerifySelectedBackup(const std::string& folder, bool database) {
    const std::string name = fView.Snapshot().selectedBackup;
    if (name.empty()) return;
    RunOnWorker([this, folder, name, database] { VerifyListedBackup(fPresenter, folder, name, database); });
}

bool TWindowController::RecoverAtStart() {
    const std::string& folder = fPresenter.KorviDirName;
    TStoppedServicesMarker marker;
    // Nothing left behind: the window is free at once.
    if (folder.empty() || (!SwapJournalPresent(folder) && !ReadStoppedServicesMarker(folder, marker))) return false;
    return RunOnWorker([this] { RecoverAtWindowStart(fPresenter); });
}

// The one driver of the window's jobs: the worker runs `work`, the window
// shows it running until the end comes back to its thread.
bool TWindowController::RunOnWorker(std::function<void()> work) {
    if (Running()) return false;
    fView.SetRunControlsEnabled(false);
    fThread.Start(std::move(work), [this] { ActionFinished(); });
    UpdateCancelButton();
    return true;
}

void TWindowController::UpdateCancelButton() { fView.SetCancelEnabled(fRunState.CancelEnabled(Running())); }

void TWindowController::ActionFinished() {
    UpdateCancelButton();
    fView.SetRunControlsEnabled(true);
    // Closing was confirmed while the action ran: the window goes now.
    if (fRunState.ActionEnded()) fView.RequestClose();
    // The window became active while the job ran: the command-line mode now.
    else if (fActivatedWhileRunning) RunCommandLineMode();
}

bool TWindowController::CloseRequested() {
    switch (fRunState.CloseRequested(Running())) {
    case TCloseStep::csCancelAndHide: fView.HideWindow(); return false;
    case TCloseStep::csKeep: return false;
    case TCloseStep::csClose: break;
    }
    fView.SaveSettings();  // FormDestroy
    return true;
}

bool TWindowController::RunCommandLineMode() {
    fActivatedWhileRunning = Running();
    TCmdLineStart mode = fRunState.FirstActivation(fView.ActionSelectorEnabled(), Running(), fView.Caption());
    if (!mode.start) return false;
    fView.SetCaption(mode.caption);
    fView.ShowAction(mode.actionIndex);
    if (!mode.errorText.empty()) {
        MsgError(nullptr, 0, mode.errorText, "", false, false);
        fView.RequestClose();
        return true;
    }
    fView.SetFileField(mode.action == TCmdLineAction::claBackup, mode.fileName);
    // "/verify" checks the file as tresorio-cli does, on the worker like an action.
    const bool started = mode.action == TCmdLineAction::claVerify
                             ? RunOnWorker([this, file = mode.fileName] { RunVerifyMode(fPresenter, file); })
                             : RunSelectedAction();
    if (!started) fRunState.CommandLineStartFailed();
    return true;
}

// The choosers are the presenter's (the fields handed over first), which put
// the chosen file into its field, as they do when "Spusť" finds the field
// empty; the fields are disabled while an action runs.
void TWindowController::ChooseFile(bool backupTarget) {
    if (Running()) return;
    TActionRequest request = fView.Snapshot();
    request.shiftHeld = fView.ShiftHeld();
    std::string chosen;
    if (backupTarget) ChooseBackupTargetFile(fPresenter, request, chosen);
    else ChooseRestoreSourceFile(fPresenter, request, chosen);
}

}  // namespace tresorio
