// The main window: its handlers, the log pane and the Go command.
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/backup_list.h"
#include "app/close_query.h"
#include "app/command_line_mode.h"
#include "app/guide.h"
#include "app/window_folders.h"
#include "framework/dialogs.h"
#include "gui/button_edit.h"
#include "gui/gui_thread.h"
#include "gui/main_window.h"
#include "gui/qt_form_placement.h"
#include "gui/qt_messages.h"
#include "gui/visual_styles.h"

namespace tresorio::gui {

namespace {
// Qt converts both ways through UTF-8, so Czech letters in paths and captions survive the trip
// between the widgets and the std::string code.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

// Wires the widgets to their handlers. fActions reports clicks by the user through idClicked, but
// not setChecked() calls, so code that changes the action itself has to call GroupBox1Click()
// afterwards, as ShowAction does.
void TMainWindow::ConnectHandlers() {
    connect(fActions, &QButtonGroup::idClicked, this, [this] { GroupBox1Click(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SessionEnding(); });
    connect(btnGO, &QPushButton::clicked, this, [this] { RunSelectedAction(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { Discover(true, true); });
    connect(btnSetting, &QPushButton::clicked, this, [this] { ShowSettingsPage(); });
    connect(btnSettingsBack, &QPushButton::clicked, this, [this] { SettingsBackClick(); });
    connect(e1BackupDir, &TButtonEdit::Exited, this, [this] { BackupDirExit(); });
    connect(eDefaultBackupDir, &TButtonEdit::Exited, this, [this] { DefaultBackupDirExit(); });
    connect(e1BackupDir, &TButtonEdit::RightButtonClicked, this, [this] { BackupDirChooser(); });
    connect(eDefaultBackupDir, &TButtonEdit::RightButtonClicked, this, [this] { DefaultBackupDirChooser(); });
    connect(e3BackupFileName, &TButtonEdit::RightButtonClicked, this, [this] { TargetFileChooser(); });
    connect(e4BackupFileName, &TButtonEdit::RightButtonClicked, this, [this] { SourceFileChooser(); });
    connect(BackupList, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { BackupListContextMenu(pos); });
    // The menu's actions are found by position: 0 deletes, 1 verifies with false, 2 verifies with
    // true. BackupListContextMenu enables them by the same positions, so a reordered menu needs
    // both places changed, and the three actions must exist before this runs.
    connect(pmBacklist->actions().at(0), &QAction::triggered, this, [this] { DeleteSelectedBackup(); });
    connect(pmBacklist->actions().at(1), &QAction::triggered, this, [this] { VerifySelectedBackup(false); });
    connect(pmBacklist->actions().at(2), &QAction::triggered, this, [this] { VerifySelectedBackup(true); });
    connect(ThemeBut, &QToolButton::clicked, this, [this] { ThemeButClick(); });
    // F1 anywhere in the window: the technician's guide.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { OpenGuide(*fPresenter, fHooks.openDocument); });
}

void TMainWindow::AddLogLine(const QString& text) { fPresenter->AddLogLine(S(text)); }

void TMainWindow::AppendToLastLogLine(const QString& word) { fPresenter->AppendToLastLogLine(S(word)); }

// A discover hook, when set, replaces the presenter's own discovery completely and gets the same
// two flags.
void TMainWindow::Discover(bool clearLog, bool logInfo) {
    if (fHooks.discover) fHooks.discover(*fPresenter, clearLog, logInfo);
    else fPresenter->DiscoverInstallation(clearLog, logInfo);
}

QString TMainWindow::LogText() const { return mmLog->toPlainText(); }

// Reads the controls afresh on each call, so LoadSettings, SaveSettings and Snapshot work with
// what is on screen, including edits not yet saved.
TWindowSettings TMainWindow::ShownSettings() const {
    TWindowSettings s;
    s.DefaultDir = S(eDefaultBackupDir->text());
    s.GBAKBefore = chDoGBAK->isChecked();
    s.IncLOG = cbInsLOG->isChecked();
    s.IncSQL = cbInsSQL->isChecked();
    s.IncERR = cbInsERR->isChecked();
    s.IncFBK = cbInsFBK->isChecked();
    return s;
}

// The values on screen go into LoadWindowSettings, and its result is written back over all six
// controls. The folder field e1BackupDir is not set here.
void TMainWindow::LoadSettings() {
    fFormLoader.LoadForm(*fPlacement, lfAllowCommandLinePos);
    TWindowSettings s = LoadWindowSettings(ShownSettings());
    eDefaultBackupDir->setText(Q(s.DefaultDir));
    chDoGBAK->setChecked(s.GBAKBefore);
    cbInsLOG->setChecked(s.IncLOG);
    cbInsSQL->setChecked(s.IncSQL);
    cbInsERR->setChecked(s.IncERR);
    cbInsFBK->setChecked(s.IncFBK);
}

void TMainWindow::SaveSettings() {
    fFormLoader.SaveForm(*fPlacement);
    SaveWindowSettings(ShownSettings());
}

// lblInfo, Bevel1 and btnSetting exist once and travel to the page of the chosen action. fSharedOn
// holds the page they are on, negative before the first placement, when there is nothing to
// remove. Going from page 0 to 2 takes them out of slots 0, adds them to slots 2 and stores 2; a
// second call with 2 returns at once.
void TMainWindow::MoveSharedControls(int page) {
    if (fSharedOn == page) return;
    if (fSharedOn >= 0) {
        fHeaderSlots[fSharedOn]->removeWidget(lblInfo);
        fHeaderSlots[fSharedOn]->removeWidget(Bevel1);
        fFooterSlots[fSharedOn]->removeWidget(btnSetting);
    }
    fHeaderSlots[page]->addWidget(lblInfo);
    fHeaderSlots[page]->addWidget(Bevel1);
    fFooterSlots[page]->addWidget(btnSetting);
    // Qt hides a widget when its parent changes, so each one is shown again after the move.
    lblInfo->show();
    Bevel1->show();
    btnSetting->show();
    fSharedOn = page;
}

// Brings the page into line with the checked action. Besides clicks it serves as a refresh after
// the settings page, after ShowAction and when the controls are enabled after a run. A button's id
// doubles as the page index and the slot index, so the three must keep the same order.
void TMainWindow::GroupBox1Click() {
    int action = fActions->checkedId();
    // checkedId() is -1 while no action is checked, which would be no valid page.
    if (action < 0) return;
    pcSettings->setCurrentIndex(action);
    lblInfo->setText(QString::fromUtf8(WindowActionText(action)));
    MoveSharedControls(action);
    if (action == waRestoreFromList) FillBackupList();
    // Covers a list that has rows but no current one, for instance when BackupToSelect gave a
    // negative index.
    if (BackupList->topLevelItemCount() > 0 && !BackupList->currentItem())
        BackupList->setCurrentItem(BackupList->topLevelItem(0));
}

// In Qt the current row can be unselected, so both are checked. An empty string means no backup is
// selected, and callers test for that.
QString TMainWindow::SelectedBackup() const {
    QTreeWidgetItem* item = BackupList->currentItem();
    return item && item->isSelected() ? item->text(0) : QString();
}

void TMainWindow::FillBackupList() {
    // Read before clear(), which deletes the rows and the selection with them.
    std::string remembered = S(SelectedBackup());
    BackupList->clear();
    // The folder is kept with the rows because the operator can edit e1BackupDir afterwards.
    // Restoring from the list, deleting and verifying use this copy, so a name is not joined to a
    // folder it was not listed from.
    fListedBackupDir = e1BackupDir->text();
    std::vector<TBackupEntry> entries = ListBackups(S(fListedBackupDir));
    for (const TBackupEntry& e : entries)
        BackupList->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(e.name), Q(BackupEntryDetails(e))}));
    // The index refers to entries and is used as a row number below, so rows have to stay in the
    // order of entries.
    int select = BackupToSelect(entries, remembered);
    if (select >= 0) BackupList->setCurrentItem(BackupList->topLevelItem(select));
}

// Leaves out btnGO and btnRefresh, which SetRunControlsEnabled switches itself.
void TMainWindow::SetActionControlsEnabled(bool enabled) {
    GroupBox1->setEnabled(enabled);
    pcSettings->setEnabled(enabled);
    GroupBox2->setEnabled(enabled);
    btnSetting->setEnabled(enabled);
}

// The checked action stays as it is, and so does the place of the shared controls, so Back can
// return to the same page.
void TMainWindow::ShowSettingsPage() { pcSettings->setCurrentIndex(kSettingsPage); }

void TMainWindow::SettingsBackClick() {
    // Leaving the page with Back writes the settings; there is no separate confirmation.
    // GroupBox1Click then refills the backup list if that action is checked, using a folder that
    // may have changed meanwhile.
    SaveSettings();
    GroupBox1Click();
}

void TMainWindow::BackupDirExit() { e1BackupDir->setText(Q(FolderFieldOnExit(S(e1BackupDir->text())))); }

// The default folder also becomes the current backup folder, replacing what e1BackupDir held. It
// is copied after FolderFieldOnExit, so both fields show the same text.
void TMainWindow::DefaultBackupDirExit() {
    eDefaultBackupDir->setText(Q(FolderFieldOnExit(S(eDefaultBackupDir->text()))));
    e1BackupDir->setText(eDefaultBackupDir->text());
}

void TMainWindow::BackupDirChooser() {
    std::string start = FolderChooserStart(S(e1BackupDir->text()), S(eDefaultBackupDir->text()));
    std::string dir;
    // dir is used only after a true result, so a cancelled dialog leaves the field as it was.
    if (FolderDialog(this, kChooseBackupFolderTitle, start, dir)) e1BackupDir->setText(Q(dir));
}

void TMainWindow::DefaultBackupDirChooser() {
    std::string dir;
    if (!FolderDialog(this, kChooseBackupFolderTitle, FolderChooserStart(S(eDefaultBackupDir->text())), dir)) return;
    eDefaultBackupDir->setText(Q(dir));
    e1BackupDir->setText(Q(dir));
}

void TMainWindow::BackupListContextMenu(const QPoint& pos) {
    const std::vector<TBackupListMenuItem> items = BackupListMenuItems(!SelectedBackup().isEmpty());
    // Entry i sets action i, so BackupListMenuItems must not return more entries than the menu has
    // actions.
    for (size_t i = 0; i < items.size(); ++i) pmBacklist->actions().at(static_cast<int>(i))->setEnabled(items[i].enabled);
    // popup() returns at once; the chosen action's handler reads the selection later by itself.
    // The position is relative to the viewport, not to the whole tree with its header.
    pmBacklist->popup(BackupList->viewport()->mapToGlobal(pos));
}

void TMainWindow::DeleteSelectedBackup() {
    QString name = SelectedBackup();
    if (name.isEmpty()) return;
    // The row goes only when DeleteBackupAsked returns true. Deleting a QTreeWidgetItem also takes
    // it out of the tree, and the check for an empty name has already ensured that there is a
    // current item.
    if (DeleteBackupAsked(S(fListedBackupDir), S(name))) delete BackupList->currentItem();
}

void TMainWindow::ThemeButClick() {
    QStringList styles = AvailableStyleNames();
    if (styles.size() < 2) return;
    QMenu menu(this);
    auto* group = new QActionGroup(&menu);
    for (const QString& name : styles) {
        QAction* item = menu.addAction(Q(StyleMenuCaption(S(name))));
        item->setCheckable(true);
        item->setChecked(name == CurrentVisualStyle());
        // The caption can differ from the style's name, so the name itself travels in the action's
        // data.
        item->setData(name);
        group->addAction(item);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) return;
    // The choice is stored only if the style could be applied, so an unknown name does not reach
    // the settings.
    if (ApplyVisualStyle(chosen->data().toString())) WriteThemeSetting(S(chosen->data().toString()));
    MsgInfo(nullptr, kRestartForStyleText);
}

}  // namespace tresorio::gui
