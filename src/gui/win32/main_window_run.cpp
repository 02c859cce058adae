// The main window as the view of its controller (TWindowController): the
// system's side of the Go command on the worker thread, closing while an
// action runs, the command-line mode ("/backup", "/restore", "/verify") and
// the file choosers of the actions.
#include <windows.h>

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

bool TWin32MainWindow::RunSelectedAction() { return fController->RunSelectedAction(); }

void TWin32MainWindow::VerifySelectedBackup(bool database) {
    fController->VerifySelectedBackup(fListedBackupDir, database);
}

void TWin32MainWindow::SetRunControlsEnabled(bool enabled) {
    if (enabled) {
        btnGO.SetEnabled(true);
        SetActionControlsEnabled(true);
        GroupBox1Click();
        btnRefresh.SetEnabled(true);
        return;
    }
    btnRefresh.SetEnabled(false);
    btnGO.SetEnabled(false);
    SetActionControlsEnabled(false);
}

void TWin32MainWindow::SetCancelEnabled(bool enabled) { btnCancel.SetEnabled(enabled); }

void TWin32MainWindow::UpdateCancelButton() {
    if (fController) fController->UpdateCancelButton();
}

void TWin32MainWindow::HideWindow() { ShowWindow(fHwnd, SW_HIDE); }

void TWin32MainWindow::CloseAsked() {
    if (!fHwnd || !fController->CloseRequested()) return;
    DestroyWindow(fHwnd);
    fHwnd = nullptr;
}

void TWin32MainWindow::RunCommandLineMode() {
    if (fHwnd) fController->RunCommandLineMode();
}

bool TWin32MainWindow::ActionSelectorEnabled() const { return IsWindowEnabled(fActionItems[0].hwnd); }

std::string TWin32MainWindow::Caption() const {
    wchar_t caption[512] = {};
    GetWindowTextW(fHwnd, caption, 512);
    return Narrow(caption);
}

void TWin32MainWindow::SetCaption(const std::string& caption) { SetWindowTextW(fHwnd, Wide(caption).c_str()); }

void TWin32MainWindow::ShowAction(int index) {
    SelectAction(index);
    GroupBox1Click();
}

void TWin32MainWindow::SetFileField(bool backupTarget, const std::string& file) {
    (backupTarget ? e3BackupFileName : e4BackupFileName).SetText(file);
}

bool TWin32MainWindow::UserRestoreKeysHeld() const { return KeyHeld(VK_SHIFT) && KeyHeld(VK_CONTROL); }
bool TWin32MainWindow::ShiftHeld() const { return KeyHeld(VK_SHIFT); }

void TWin32MainWindow::TargetFileChooser() { fController->ChooseFile(true); }
void TWin32MainWindow::SourceFileChooser() { fController->ChooseFile(false); }

}  // namespace tresorio::win32ui
