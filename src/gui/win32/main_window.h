// The main window "Tresorio pro Korvi" in the system's own controls: the
// four actions on the left, their pages and the settings page in the
// middle, "Spusť", "Zrušit", the log pane and the progress on the right. It
// shows and forwards, as the Qt window does, over the same presenter, jobs
// and run state; the action runs on a worker thread and reaches the window
// through posted messages.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/window_action.h"
#include "app/window_controller.h"
#include "app/window_settings.h"
#include "framework/form_loader.h"
#include "gui/win32/controls.h"
#include "gui/win32/layout.h"
#include "gui/win32/shell_win32.h"
#include "gui/win32/views_win32.h"

namespace tresorio {
class TProgressBase;
}

namespace tresorio::win32ui {

inline const wchar_t* const kMainWindowClass = L"TresorioMainWindow";

class TWin32MainWindow : private TWindowView {
public:
    static constexpr int kSettingsPage = 4;

    explicit TWin32MainWindow(TActionProcedures procedures);
    ~TWin32MainWindow();
    TWin32MainWindow(const TWin32MainWindow&) = delete;
    TWin32MainWindow& operator=(const TWin32MainWindow&) = delete;

    HWND Hwnd() const { return fHwnd; }
    // Shows the window in its loaded state.
    void Show();
    // Whether a message is the window's own key (F1: the guide) or its
    // dialog navigation (Tab, Enter).
    bool DialogMessage(MSG& msg);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    bool Command(int id, int code);
    LRESULT Notify(const NMHDR& hdr);

    // Construction (main_window.cpp).
    void CreateFrame();
    void CreateControls();
    void CreateActionColumn();
    void CreatePages();
    void CreateSettingsPage();
    void CreateRunColumn();
    void BuildLayout();
    std::shared_ptr<TBox> ActionPageBox(int index);
    void StyleControls();
    void BindProgress();
    void Layout();
    // The fonts at the window's dpi, handed to every control (the caption of
    // the action's page in bold).
    void MakeFonts();
    // The window moved to a screen of another dpi: it takes the suggested
    // rectangle, its fonts are made again and everything is laid out anew.
    void DpiChanged(int dpi, const RECT& suggested);

    // The handlers (main_window_handlers.cpp).
    void LoadSettings();
    void SaveSettings() override;
    TWindowSettings ShownSettings() const;
    int SelectedAction() const;
    void SelectAction(int index);
    void GroupBox1Click();
    void ShowPage(int page);
    void FillBackupList();
    std::string SelectedBackup() const;
    void SetActionControlsEnabled(bool enabled);
    void SettingsBackClick();
    void BackupDirExit();
    void DefaultBackupDirExit();
    void BackupDirChooser();
    void DefaultBackupDirChooser();
    void BackupListMenu(POINT at);
    void DeleteSelectedBackup();
    void ThemeButClick();
    void Discover(bool clearLog, bool logInfo);

    // The Go command, closing, the command line: the view of the
    // controller (main_window_run.cpp).
    TActionRequest Snapshot() const override;
    bool RunSelectedAction();
    // "Ověřit zálohu", with `database` "Ověřit i databázi".
    void VerifySelectedBackup(bool database);
    // "Zrušit" enabled as the run state says (TWindowRunState::CancelEnabled).
    void UpdateCancelButton();
    void CloseAsked();
    void RunCommandLineMode();
    void TargetFileChooser();
    void SourceFileChooser();
    void SetRunControlsEnabled(bool enabled) override;
    void SetCancelEnabled(bool enabled) override;
    void HideWindow() override;
    void RequestClose() override { CloseAsked(); }
    bool ActionSelectorEnabled() const override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void ShowAction(int index) override;
    void SetFileField(bool backupTarget, const std::string& file) override;
    bool UserRestoreKeysHeld() const override;
    bool ShiftHeld() const override;

    HWND fHwnd = nullptr;
    HFONT fFont = nullptr, fBold = nullptr;
    TActionProcedures fProcedures;
    // Made once the presenter is; waited for first when the window goes.
    std::unique_ptr<TWindowController> fController;
    std::shared_ptr<TBox> fColumns;
    std::shared_ptr<TBox> fPages[5];
    std::vector<TControl*> fPageControls[5];
    int fPage = 0;

    TGroupBox GroupBox1, GroupBox2, GroupBox3, gbInclude;
    TCheck fActionItems[kWindowActionCount];
    TLabel lblInfo, fPageLabels[kWindowActionCount], lblDefaultDir;
    TBevel Bevel1;
    TButton btnSetting, btnSettingsBack, btnGO, btnCancel, btnRefresh, ThemeBut;
    TButtonEdit e1BackupDir, e3BackupFileName, e4BackupFileName, eDefaultBackupDir;
    TListView BackupList;
    // The folder whose files BackupList shows: what a list entry names,
    // whatever the backup folder field says by now.
    std::string fListedBackupDir;
    TCheck cbInsLOG, cbInsERR, cbInsSQL, cbInsFBK, chDoGBAK;
    TLogEdit mmLog;
    TProgress ProgressBar2;
    TLabel lblMainInfo;
    TToolTips fTips;

    std::unique_ptr<TWin32LogPane> fLogPane;
    std::unique_ptr<TKorviTresorio> fPresenter;
    std::unique_ptr<TWin32ProgressBar> fBarView;
    std::unique_ptr<TWin32ProgressButton> fCancelView;
    std::unique_ptr<TWin32ProgressText> fTextView;
    std::unique_ptr<TProgressBase> ProgressBase;
    std::unique_ptr<TWin32TaskBar> fTaskBar;
    TFormLoader fFormLoader;
    std::unique_ptr<TWin32Placement> fPlacement;
};

}  // namespace tresorio::win32ui
