// The main window: the Go command on the worker thread, closing while an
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

#include "app/close_query.h"
#include "app/command_line_mode.h"
#include "app/file_choosers.h"
#include "app/restore_job.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "gui/action_runner.h"
#include "gui/button_edit.h"
#include "gui/main_window.h"

namespace tresorio::gui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

bool ShiftHeld() { return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
bool ShiftAndCtrlHeld() {
    Qt::KeyboardModifiers m = QApplication::queryKeyboardModifiers();
    return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
}
}  // namespace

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

bool TMainWindow::RunSelectedAction() {
    if (ActionRunning()) return false;
    TActionRequest request = Snapshot();
    request.userRestoreMode = ReadUserRestoreMode(ShiftAndCtrlHeld());
    return RunOnWorker([this, request] {
        if (fHooks.runAction) fHooks.runAction(*fPresenter, request);
        else RunGoCommandWork(*fPresenter, request, fHooks.procedures);
    });
}

void TMainWindow::VerifySelectedBackup(bool database) {
    QString name = SelectedBackup();
    if (name.isEmpty()) return;
    RunOnWorker([this, folder = S(fListedBackupDir), name = S(name), database] {
        VerifyListedBackup(*fPresenter, folder, name, database);
    });
}

bool TMainWindow::ActionRunning() const { return fRunner->Running(); }

// The one driver of the window's jobs: the worker runs `work`, the window
// shows it running until the end comes back to its thread.
bool TMainWindow::RunOnWorker(std::function<void()> work) {
    if (ActionRunning()) return false;
    btnRefresh->setEnabled(false);
    btnGO->hide();
    btnGO->setEnabled(false);
    btnGO->show();
    SetActionControlsEnabled(false);
    fRunner->Start(std::move(work), [this] { ActionFinished(); });
    UpdateCancelButton();
    return true;
}

void TMainWindow::UpdateCancelButton() { btnCancel->setEnabled(fRunState.CancelEnabled(ActionRunning())); }

void TMainWindow::ActionFinished() {
    UpdateCancelButton();
    btnGO->setEnabled(true);
    SetActionControlsEnabled(true);
    GroupBox1Click();
    btnRefresh->setEnabled(true);
    // Closing was confirmed while the action ran: the window goes now.
    if (fRunState.ActionEnded()) close();
}

void TMainWindow::SessionEnding() {
    fRunState.SessionEnding();
    close();
}

void TMainWindow::closeEvent(QCloseEvent* e) {
    switch (fRunState.CloseRequested(ActionRunning())) {
    case TCloseStep::csCancelAndHide: hide(); [[fallthrough]];
    case TCloseStep::csKeep: e->ignore(); return;
    case TCloseStep::csClose: break;
    }
    SaveSettings();  // FormDestroy
    e->accept();
}

void TMainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { RunCommandLineMode(); });
}

bool TMainWindow::RunCommandLineMode() {
    TCmdLineStart mode = fRunState.FirstActivation(GroupBox1->isEnabled(), ActionRunning(), S(windowTitle()));
    if (!mode.start) return false;
    setWindowTitle(Q(mode.caption));
    if (QAbstractButton* action = fActions->button(mode.actionIndex)) action->setChecked(true);
    GroupBox1Click();
    if (!mode.errorText.empty()) {
        MsgError(nullptr, 0, mode.errorText, "", false, false);
        close();
        return true;
    }
    (mode.action == TCmdLineAction::claBackup ? e3BackupFileName : e4BackupFileName)->setText(Q(mode.fileName));
    // "/verify" checks the file as tresorio-cli does, on the worker like an action.
    const bool started = mode.action == TCmdLineAction::claVerify
                             ? RunOnWorker([this, file = mode.fileName] { RunVerifyMode(*fPresenter, file); })
                             : RunSelectedAction();
    if (!started) fRunState.CommandLineStartFailed();
    return true;
}

// The choosers of the two file fields are the presenter's (the fields
// handed over first), which put the chosen file into its field, as they do
// when "Spusť" finds the field empty; the fields are disabled while an
// action runs.
void TMainWindow::TargetFileChooser() {
    if (ActionRunning()) return;
    TActionRequest request = Snapshot();
    request.shiftHeld = ShiftHeld();
    std::string chosen;
    ChooseBackupTargetFile(*fPresenter, request, chosen);
}

void TMainWindow::SourceFileChooser() {
    if (ActionRunning()) return;
    TActionRequest request = Snapshot();
    request.shiftHeld = ShiftHeld();
    std::string chosen;
    ChooseRestoreSourceFile(*fPresenter, request, chosen);
}

}  // namespace tresorio::gui
