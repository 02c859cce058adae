// The main window: its settings, pages, fields, backup list and style menu.
#include <windows.h>

#include "app/backup_list.h"
#include "app/guide.h"
#include "app/window_folders.h"
#include "framework/dialogs.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/main_window.h"
#include "gui/win32/styles.h"
#include "platform/win32/wide.h"

namespace tresorio::win32ui {

// Returns true when the message is dealt with. The action items come first, since they are a range
// of ids and not single cases. A menu choice arrives with code 0, which is also the value of
// BN_CLICKED, so the entries of BackupListMenu go through the same switch as the buttons.
bool TWin32MainWindow::Command(int id, int code) {
    if (id >= idAction0 && id < idAction0 + kWindowActionCount) {
        if (code == BN_CLICKED) GroupBox1Click();
        return true;
    }
    if (code == EN_KILLFOCUS) {
        if (id == idBackupDir) BackupDirExit();
        if (id == idDefaultDir) DefaultBackupDirExit();
        return true;
    }
    if (code != BN_CLICKED) return false;
    // A style id is only swallowed here: ThemeButClick takes the choice from the return value of
    // TrackPopupMenu.
    if (id >= idMenuStyle0 && id < idMenuStyle0 + static_cast<int>(StyleNames().size())) return true;
    switch (id) {
    case idGo: RunSelectedAction(); return true;
    case idCancel:
        // The handler is tested before the call, so a click with none set does nothing.
        if (auto click = fCancelView->OnClick()) click();
        return true;
    case idRefresh: Discover(true, true); return true;
    case idSetting: ShowPage(kSettingsPage); return true;
    case idSettingsBack: SettingsBackClick(); return true;
    case idBackupDirBrowse: BackupDirChooser(); return true;
    case idDefaultDirBrowse: DefaultBackupDirChooser(); return true;
    case idTargetFileBrowse: TargetFileChooser(); return true;
    case idSourceFileBrowse: SourceFileChooser(); return true;
    case idMenuDelete: DeleteSelectedBackup(); return true;
    case idMenuVerify: VerifySelectedBackup(false); return true;
    case idMenuVerifyDatabase: VerifySelectedBackup(true); return true;
    case idTheme: ThemeButClick(); return true;
    }
    return false;
}

// Read from the controls each time, so Snapshot hands a run the settings as shown, even if they
// were not saved yet.
TWindowSettings TWin32MainWindow::ShownSettings() const {
    TWindowSettings s;
    s.DefaultDir = eDefaultBackupDir.Text();
    s.GBAKBefore = chDoGBAK.Checked();
    s.IncLOG = cbInsLOG.Checked();
    s.IncSQL = cbInsSQL.Checked();
    s.IncERR = cbInsERR.Checked();
    s.IncFBK = cbInsFBK.Checked();
    return s;
}

void TWin32MainWindow::LoadSettings() {
    fFormLoader.LoadForm(*fPlacement, lfAllowCommandLinePos);
    TWindowSettings s = LoadWindowSettings(ShownSettings());
    eDefaultBackupDir.SetText(s.DefaultDir);
    chDoGBAK.SetChecked(s.GBAKBefore);
    cbInsLOG.SetChecked(s.IncLOG);
    cbInsSQL.SetChecked(s.IncSQL);
    cbInsERR.SetChecked(s.IncERR);
    cbInsFBK.SetChecked(s.IncFBK);
}

void TWin32MainWindow::SaveSettings() {
    fFormLoader.SaveForm(*fPlacement);
    SaveWindowSettings(ShownSettings());
}

// The index of the first checked item, or -1 when none is; GroupBox1Click relies on the -1 to
// leave the page alone.
int TWin32MainWindow::SelectedAction() const {
    for (int i = 0; i < kWindowActionCount; ++i)
        if (fActionItems[i].Checked()) return i;
    return -1;
}

// An index outside the range, such as -1, unchecks them all.
void TWin32MainWindow::SelectAction(int index) {
    for (int i = 0; i < kWindowActionCount; ++i) fActionItems[i].SetChecked(i == index);
}

// The page `page` shown in the middle column, every other page's controls hidden.
void TWin32MainWindow::ShowPage(int page) {
    fPage = page;
    // Hiding comes before showing, so a control listed on two pages ends up visible when either of
    // them is shown.
    for (int p = 0; p <= kSettingsPage; ++p)
        for (TControl* c : fPageControls[p])
            if (p != page) c->SetVisible(false);
    for (TControl* c : fPageControls[page]) c->SetVisible(true);
    Layout();
}

// Brings the middle column in line with the checked action. It also serves as the way back from
// the settings page and as the refresh after a run, when SetRunControlsEnabled(true) calls it and
// the list, if its action is selected, is read again.
void TWin32MainWindow::GroupBox1Click() {
    const int action = SelectedAction();
    if (action < 0) return;
    lblInfo.SetText(WindowActionText(action));
    ShowPage(action);
    if (action == waRestoreFromList) FillBackupList();
    if (BackupList.Count() > 0 && BackupList.Selected() < 0) BackupList.Select(0);
}

std::string TWin32MainWindow::SelectedBackup() const {
    const int i = BackupList.Selected();
    return i < 0 ? std::string() : BackupList.ItemText(i);
}

void TWin32MainWindow::FillBackupList() {
    // Read before Clear, which takes the selection away with the rows.
    const std::string remembered = SelectedBackup();
    BackupList.Clear();
    fListedBackupDir = e1BackupDir.Text();
    std::vector<TBackupEntry> entries = ListBackups(fListedBackupDir);
    for (const TBackupEntry& e : entries) BackupList.Add(e.name, BackupEntryDetails(e));
    // The result is an index into `entries` and is used as a row number, so the rows must keep the
    // order in which they were added.
    const int select = BackupToSelect(entries, remembered);
    if (select >= 0) BackupList.Select(select);
    BackupList.FitColumns();
}

// Covers the settings page too. ActionSelectorEnabled reads its answer from the first action item,
// so the state set here is what it reports.
void TWin32MainWindow::SetActionControlsEnabled(bool enabled) {
    for (TCheck& item : fActionItems) item.SetEnabled(enabled);
    for (int p = 0; p <= kSettingsPage; ++p)
        for (TControl* c : fPageControls[p]) c->SetEnabled(enabled);
    for (TGroupBox* g : {&GroupBox1, &GroupBox2}) g->SetEnabled(enabled);
}

void TWin32MainWindow::SettingsBackClick() {
    SaveSettings();
    GroupBox1Click();
}

void TWin32MainWindow::BackupDirExit() { e1BackupDir.SetText(FolderFieldOnExit(e1BackupDir.Text())); }

void TWin32MainWindow::DefaultBackupDirExit() {
    eDefaultBackupDir.SetText(FolderFieldOnExit(eDefaultBackupDir.Text()));
    // Copied after the default field was rewritten, so both fields hold the same text. The list is
    // not refilled: it keeps showing fListedBackupDir until the next FillBackupList.
    e1BackupDir.SetText(eDefaultBackupDir.Text());
}

void TWin32MainWindow::BackupDirChooser() {
    std::string start = FolderChooserStart(e1BackupDir.Text(), eDefaultBackupDir.Text());
    std::string dir;
    if (FolderDialog(fHwnd, kChooseBackupFolderTitle, start, dir)) e1BackupDir.SetText(dir);
}

void TWin32MainWindow::DefaultBackupDirChooser() {
    std::string dir;
    if (!FolderDialog(fHwnd, kChooseBackupFolderTitle, FolderChooserStart(eDefaultBackupDir.Text()), dir)) return;
    eDefaultBackupDir.SetText(dir);
    e1BackupDir.SetText(dir);
}

void TWin32MainWindow::BackupListMenu(POINT at) {
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the list's corner
        RECT r;
        GetWindowRect(BackupList.hwnd, &r);
        at = {r.left + 8, r.top + 8};
    }
    // Indexed by the item's command, so the order here must match the values of that enum.
    const UINT ids[] = {idMenuDelete, idMenuVerify, idMenuVerifyDatabase};
    HMENU menu = CreatePopupMenu();
    for (const TBackupListMenuItem& item : BackupListMenuItems(!SelectedBackup().empty()))
        AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), ids[static_cast<int>(item.command)],
                    Wide(item.text).c_str());
    // Without TPM_RETURNCMD the choice comes to the window as WM_COMMAND and is handled in
    // Command. The position is in screen coordinates, as GetWindowRect gives them.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, fHwnd, nullptr);
    DestroyMenu(menu);
}

bool TWin32MainWindow::DialogMessage(MSG& msg) {
    // F1 reaches whichever control has the focus: taken here for the whole window.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && (msg.hwnd == fHwnd || IsChild(fHwnd, msg.hwnd))) {
        OpenGuide(*fPresenter);
        return true;
    }
    // True means the message was already processed and must not be translated or dispatched again.
    return IsDialogMessageW(fHwnd, &msg);
}

void TWin32MainWindow::DeleteSelectedBackup() {
    const int index = BackupList.Selected();
    if (index < 0) return;
    // The folder is the one the list was filled from, not the field's present text, which may name
    // another folder by now. The row goes only when the deletion reports success, so a refusal
    // leaves the list as it was.
    if (DeleteBackupAsked(fListedBackupDir, BackupList.ItemText(index))) BackupList.DeleteItem(index);
}

void TWin32MainWindow::ThemeButClick() {
    const std::vector<std::string> styles = StyleNames();
    if (styles.size() < 2) return;
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < styles.size(); ++i) {
        // The id carries the style's index: with two styles the second gets idMenuStyle0 + 1, and
        // subtracting idMenuStyle0 from the choice gives 1 again.
        AppendMenuW(menu, MF_STRING, idMenuStyle0 + i, Wide(StyleMenuCaption(styles[i])).c_str());
        if (styles[i] == CurrentStyleName())
            CheckMenuRadioItem(menu, idMenuStyle0, idMenuStyle0 + styles.size() - 1, idMenuStyle0 + i, MF_BYCOMMAND);
    }
    POINT at;
    GetCursorPos(&at);
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, fHwnd, nullptr);
    DestroyMenu(menu);
    // Closing the menu without a choice returns 0.
    if (chosen < idMenuStyle0) return;
    // The whole style at once: controls, colours and background.
    const std::string& name = styles[chosen - idMenuStyle0];
    // Selecting comes first because ApplyStyle draws by whatever style is current. A name that is
    // not known is neither applied nor stored.
    if (SelectStyle(name)) {
        ApplyStyle(fHwnd);
        WriteThemeSetting(name);
    }
    MsgInfo(nullptr, kRestartForStyleText);
}

void TWin32MainWindow::Discover(bool clearLog, bool logInfo) { fPresenter->DiscoverInstallation(clearLog, logInfo); }

}  // namespace tresorio::win32ui
