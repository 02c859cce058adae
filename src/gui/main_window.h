// The main window "Tresorio pro Korvi": the four actions on the left, their
// pages and the settings page in the middle, the Go and Cancel buttons, the
// log pane and the progress on the right. It shows and forwards; what an
// action does comes from the hooks it is given, and the action runs on a
// worker thread while the window stays responsive.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "app/go_command.h"
#include "app/guide.h"
#include "app/korvi_tresorio.h"
#include "app/window_action.h"
#include "app/window_controller.h"
#include "app/window_settings.h"
#include "framework/form_loader.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace tresorio {
class TProgressBase;
}

namespace tresorio::gui {

class TButtonEdit;
class TElidedLabel;
class TQtProgressBar;
class TQtProgressButton;
class TQtProgressText;
class TQtLogPane;
class TQtFormPlacement;

struct TWindowHooks {
    // The procedures of the four actions (RunGoCommandWork runs them).
    TActionProcedures procedures;
    // Replace the presenter's installation discovery and the whole Go work
    // (tests); empty: the presenter's own.
    std::function<void(TKorviTresorio& presenter, bool clearLog, bool logInfo)> discover;
    std::function<void(TKorviTresorio& presenter, const TActionRequest& request)> runAction;
    // Hands the guide to the system's handler (tests); empty: the system's own.
    TDocumentOpener openDocument;
};

class TMainWindow : public QWidget, private TWindowView {
    Q_OBJECT
public:
    static constexpr int kSettingsPage = 4;

    explicit TMainWindow(TWindowHooks hooks = {}, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The log pane; callable from any thread.
    void AddLogLine(const QString& text);
    void AppendToLastLogLine(const QString& word);
    QString LogText() const;
    TKorviTresorio& Presenter() { return *fPresenter; }

    void LoadSettings();
    void SaveSettings() override;
    // Shows the page of the selected action.
    void GroupBox1Click();
    void FillBackupList();
    void SetActionControlsEnabled(bool enabled);
    // The Go command; false when an action already runs.
    bool RunSelectedAction();
    // Whether a job runs on the worker: the window's one running flag.
    bool ActionRunning() const;
    // "Ověřit zálohu": the selected backup read through on the worker
    // thread like an action, its verdict in a message box.
    // "Ověřit zálohu", with `database` "Ověřit i databázi".
    void VerifySelectedBackup(bool database);
    // The command-line mode of the first activation; true when it started an
    // action or closed the window.
    bool RunCommandLineMode();
    // The desktop session ends (the session manager's commit request):
    // the window closes without asking, the line is logged, and a running
    // action is cancelled as on a confirmed close.
    void SessionEnding();
    // The settings as the settings page shows them.
    TWindowSettings ShownSettings() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void BuildLayout();
    QWidget* BuildActionColumn();
    QWidget* BuildSettingsColumn();
    QWidget* BuildRunColumn();
    QWidget* BuildActionPage(int index);
    QWidget* BuildSettingsPage();
    void ConnectHandlers();
    void BindProgress();
    void MoveSharedControls(int page);
    void ShowSettingsPage();
    void SettingsBackClick();
    void BackupDirExit();
    void DefaultBackupDirExit();
    void BackupDirChooser();
    void DefaultBackupDirChooser();
    void TargetFileChooser();
    void SourceFileChooser();
    void BackupListContextMenu(const QPoint& pos);
    void DeleteSelectedBackup();
    void ThemeButClick();
    void Discover(bool clearLog, bool logInfo);
    // "Zrušit" enabled as the run state says (TWindowRunState::CancelEnabled).
    void UpdateCancelButton();
    // The view of the controller: the toolkit's calls (main_window_run.cpp).
    TActionRequest Snapshot() const override;
    void SetRunControlsEnabled(bool enabled) override;
    void SetCancelEnabled(bool enabled) override;
    void HideWindow() override { hide(); }
    void RequestClose() override { close(); }
    bool ActionSelectorEnabled() const override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void ShowAction(int index) override;
    void SetFileField(bool backupTarget, const std::string& file) override;
    bool UserRestoreKeysHeld() const override;
    bool ShiftHeld() const override;
    QString SelectedBackup() const;
    // The folder whose files BackupList shows: what a list entry names,
    // whatever the backup folder field says by now.
    QString fListedBackupDir;

    TWindowHooks fHooks;
    // Made once the presenter is; reset first when the window goes.
    std::unique_ptr<TWindowController> fController;

    QGroupBox* GroupBox1 = nullptr;
    QButtonGroup* fActions = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QStackedWidget* pcSettings = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* lblInfo = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* btnSetting = nullptr;
    QVBoxLayout* fHeaderSlots[4] = {};
    QHBoxLayout* fFooterSlots[4] = {};
    int fSharedOn = -1;
    TButtonEdit* e1BackupDir = nullptr;
    QTreeWidget* BackupList = nullptr;
    QMenu* pmBacklist = nullptr;
    TButtonEdit* e3BackupFileName = nullptr;
    TButtonEdit* e4BackupFileName = nullptr;
    TButtonEdit* eDefaultBackupDir = nullptr;
    QCheckBox* cbInsLOG = nullptr;
    QCheckBox* cbInsERR = nullptr;
    QCheckBox* cbInsSQL = nullptr;
    QCheckBox* cbInsFBK = nullptr;
    QCheckBox* chDoGBAK = nullptr;
    QPushButton* btnSettingsBack = nullptr;
    QPushButton* btnGO = nullptr;
    QPushButton* btnCancel = nullptr;
    QPlainTextEdit* mmLog = nullptr;
    QToolButton* btnRefresh = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    TElidedLabel* lblMainInfo = nullptr;
    QToolButton* ThemeBut = nullptr;

    std::unique_ptr<TQtProgressBar> fBarView;
    std::unique_ptr<TQtProgressButton> fCancelView;
    std::unique_ptr<TQtProgressText> fTextView;
    std::unique_ptr<TProgressBase> ProgressBase;
    std::unique_ptr<TQtLogPane> fLogPane;
    std::unique_ptr<TKorviTresorio> fPresenter;
    // The window's position and size, stored with the settings.
    TFormLoader fFormLoader;
    std::unique_ptr<TQtFormPlacement> fPlacement;
};

}  // namespace tresorio::gui
