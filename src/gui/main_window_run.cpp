// The main window as the view of its controller (TWindowController): the
// toolkit's side of the Go command on the worker thread, closing while an
// action runs, the command-line mode ("/backup", "/restore", "/verify") and
// the file choosers of the actions.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTimer>

#include "gui/button_edit.h"
#include "gui/main_window.h"

namespace tresorio::gui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

// Copies the controls into a plain value on the window's thread, so that the action's code need
// not read widgets. Fields of actions that are not chosen are filled too, action is -1 if none is
// checked, and selectedBackup is empty without a selected row.
TActionRequest TMainWindow::Snapshot() const {
    TActionRequest r;
    r.action = fActions->checkedId();
    // The list's entry is a file of the folder the list was filled from.
    r.backupDir = S(r.action == waRestoreFromList ? fListedBackupDir : e1BackupDir->text());
    r.selectedBackup = S(SelectedBackup());
    r.targetFile = S(e3BackupFileName->text());
    r.sourceFile = S(e4BackupFileName->text());
    r.settings = ShownSettings();
    return r;
}

bool TMainWindow::RunSelectedAction() { return fController->RunSelectedAction(); }

void TMainWindow::VerifySelectedBackup(bool database) {
    // Takes the folder the list was filled from, not the text now in e1BackupDir.
    fController->VerifySelectedBackup(S(fListedBackupDir), database);
}

// The window-picture program checks this right after clicking Go and gives up on false, then polls
// it every 50 ms. It therefore has to be true by the time the click handler returns.
bool TMainWindow::ActionRunning() const { return fController->Running(); }

void TMainWindow::SetRunControlsEnabled(bool enabled) {
    if (enabled) {
        btnGO->setEnabled(true);
        SetActionControlsEnabled(true);
        // Refreshes the page after a run; with the restore list checked, this rereads the folder,
        // so a backup just made appears.
        GroupBox1Click();
        btnRefresh->setEnabled(true);
        return;
    }
    btnRefresh->setEnabled(false);
    btnGO->hide();
    btnGO->setEnabled(false);
    btnGO->show();
    SetActionControlsEnabled(false);
}

void TMainWindow::SetCancelEnabled(bool enabled) { btnCancel->setEnabled(enabled); }

void TMainWindow::UpdateCancelButton() {
    // Tolerates a call before the controller exists; the other handlers here use fController
    // unchecked.
    if (fController) fController->UpdateCancelButton();
}

void TMainWindow::SessionEnding() {
    // The controller must hear of the session's end before close(), because close() delivers
    // closeEvent straight away and that asks CloseRequested.
    fController->SessionEnding();
    close();
}

// The controller decides: false from CloseRequested keeps the window open.
void TMainWindow::closeEvent(QCloseEvent* e) {
    if (fController->CloseRequested()) e->accept();
    else e->ignore();
}

void TMainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // ActivationChange also comes when the window loses activation, hence the second test. The
    // zero timer lets the event finish first, and with this as context the call is dropped if the
    // window is gone. Each activation posts a call, so the controller has to cope with repeats.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { RunCommandLineMode(); });
}

bool TMainWindow::RunCommandLineMode() { return fController->RunCommandLineMode(); }

bool TMainWindow::ActionSelectorEnabled() const { return GroupBox1->isEnabled(); }
std::string TMainWindow::Caption() const { return S(windowTitle()); }
void TMainWindow::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TMainWindow::ShowAction(int index) {
    // An unknown index has no button; the checked action then stays and its page is shown again.
    if (QAbstractButton* action = fActions->button(index)) action->setChecked(true);
    GroupBox1Click();
}

// True means e3BackupFileName, false e4BackupFileName, matching the flag the two choosers below
// pass to ChooseFile.
void TMainWindow::SetFileField(bool backupTarget, const std::string& file) {
    (backupTarget ? e3BackupFileName : e4BackupFileName)->setText(Q(file));
}

bool TMainWindow::UserRestoreKeysHeld() const {
    // Asks for the keys' state at this moment, while keyboardModifiers() would give the state as
    // of the last input event. Both Shift and Ctrl must be down; other modifiers do not matter.
    Qt::KeyboardModifiers m = QApplication::queryKeyboardModifiers();
    return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
}

bool TMainWindow::ShiftHeld() const { return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void TMainWindow::TargetFileChooser() { fController->ChooseFile(true); }
void TMainWindow::SourceFileChooser() { fController->ChooseFile(false); }

}  // namespace tresorio::gui
