// The main window: the Go command on the worker thread, closing while an
// action runs, the command-line mode ("/backup", "/restore", "/verify") and
// the file choosers of the actions.
#include <windows.h>

#include "app/command_line_mode.h"
#include "app/file_choosers.h"
#include "app/restore_job.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "gui/win32/main_window.h"
#include "platform/win32/wide.h"

namespace tresorio::win32ui {

namespace {
bool KeyHeld(int key) { return GetKeyState(key) & 0x8000; }
}  // namespace

TActionRequest TWin32MainWindow::Snapshot() const {
    TActionRequest r;
    r.action = SelectedAction();
    // The list's entry is a file of the folder the list was filled from.
    r.backupDir = r.action == waRestoreFromList ? fListedBackupDir : e1BackupDir.Text();
    r.selectedBackup = SelectedBackup();
    r.targetFile = e3BackupFileName.Text();
    r.sourceFile = e4BackupFileName.Text();
    r.settings = ShownSettings();
    return r;
}

bool TWin32MainWindow::RunSelectedAction() {
    if (fRunner.Running()) return false;
    TActionRequest request = Snapshot();
    request.userRestoreMode = ReadUserRestoreMode(KeyHeld(VK_SHIFT) && KeyHeld(VK_CONTROL));
    return RunOnWorker([this, request] { RunGoCommandWork(*fPresenter, request, fProcedures); });
}

void TWin32MainWindow::VerifySelectedBackup(bool database) {
    const std::string name = SelectedBackup();
    if (name.empty()) return;
    RunOnWorker([this, folder = fListedBackupDir, name, database] {
        VerifyListedBackup(*fPresenter, folder, name, database);
    });
}

// The one driver of the window's jobs: the worker runs `work`, the window
// shows it running until the end comes back to its thread.
bool TWin32MainWindow::RunOnWorker(std::function<void()> work) {
    if (fRunner.Running()) return false;
    btnRefresh.SetEnabled(false);
    btnGO.SetEnabled(false);
    SetActionControlsEnabled(false);
    fRunner.Start(std::move(work), [this] { ActionFinished(); });
    UpdateCancelButton();
    return true;
}

void TWin32MainWindow::UpdateCancelButton() { btnCancel.SetEnabled(fRunState.CancelEnabled(fRunner.Running())); }

void TWin32MainWindow::ActionFinished() {
    UpdateCancelButton();
    btnGO.SetEnabled(true);
    SetActionControlsEnabled(true);
    GroupBox1Click();
    btnRefresh.SetEnabled(true);
    // Closing was confirmed while the action ran: the window goes now.
    if (fRunState.ActionEnded()) CloseAsked();
}

void TWin32MainWindow::CloseAsked() {
    switch (fRunState.CloseRequested(fRunner.Running())) {
    case TCloseStep::csCancelAndHide: ShowWindow(fHwnd, SW_HIDE); return;
    case TCloseStep::csKeep: return;
    case TCloseStep::csClose: break;
    }
    SaveSettings();  // FormDestroy
    DestroyWindow(fHwnd);
    fHwnd = nullptr;
}

void TWin32MainWindow::RunCommandLineMode() {
    if (!fHwnd) return;
    wchar_t caption[512] = {};
    GetWindowTextW(fHwnd, caption, 512);
    TCmdLineStart mode = fRunState.FirstActivation(IsWindowEnabled(fActionItems[0].hwnd), fRunner.Running(),
                                                   Narrow(caption));
    if (!mode.start) return;
    SetWindowTextW(fHwnd, Wide(mode.caption).c_str());
    SelectAction(mode.actionIndex);
    GroupBox1Click();
    if (!mode.errorText.empty()) {
        MsgError(nullptr, 0, mode.errorText, "", false, false);
        CloseAsked();
        return;
    }
    (mode.action == TCmdLineAction::claBackup ? e3BackupFileName : e4BackupFileName).SetText(mode.fileName);
    // "/verify" checks the file as tresorio-cli does, on the worker like an action.
    const bool started = mode.action == TCmdLineAction::claVerify
                             ? RunOnWorker([this, file = mode.fileName] { RunVerifyMode(*fPresenter, file); })
                             : RunSelectedAction();
    if (!started) fRunState.CommandLineStartFailed();
}

// The choosers of the two file fields are the presenter's, which put the
// chosen file into its field; the fields are disabled while an action runs.
void TWin32MainWindow::TargetFileChooser() {
    if (fRunner.Running()) return;
    TActionRequest request = Snapshot();
    request.shiftHeld = KeyHeld(VK_SHIFT);
    std::string chosen;
    ChooseBackupTargetFile(*fPresenter, request, chosen);
}

void TWin32MainWindow::SourceFileChooser() {
    if (fRunner.Running()) return;
    TActionRequest request = Snapshot();
    request.shiftHeld = KeyHeld(VK_SHIFT);
    std::string chosen;
    ChooseRestoreSourceFile(*fPresenter, request, chosen);
}

}  // namespace tresorio::win32ui
