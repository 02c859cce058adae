// What both views of the main window do when they run an action: the one
// job on the worker at a time (the Go command, "Ověřit zálohu", the
// command-line mode, the rollback of a cut restore at the start), the
// controls while it runs, the close while it runs, and the file choosers.
// A view implements TWindowView with its toolkit's calls and forwards its
// events here.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/job_thread.h"
#include "app/window_action.h"
#include "app/window_run_state.h"

namespace tresorio {

class TKorviTresorio;

// The toolkit calls of one view of the main window, all on its thread.
class TWindowView {
public:
    virtual ~TWindowView() = default;
    // The fields as shown now (the action, the folders, the files, the settings).
    virtual TActionRequest Snapshot() const = 0;
    // The controls of a new action (the action selector and fields, "Spusť",
    // "Obnovit") enabled or not; enabled again, the selected action's page shows anew.
    virtual void SetRunControlsEnabled(bool enabled) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    // Hides the window (a close confirmed while an action runs).
    virtual void HideWindow() = 0;
    // Asks the window to close, as the operator would.
    virtual void RequestClose() = 0;
    // The window is closing: its settings are saved.
    virtual void SaveSettings() = 0;
    // The command-line mode: the action selector, the caption, the file fields.
    virtual bool ActionSelectorEnabled() const = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // Selects the action `index` and shows its page.
    virtual void ShowAction(int index) = 0;
    virtual void SetFileField(bool backupTarget, const std::string& file) = 0;
    // The keys held now: Shift and Ctrl (the user restore mode), Shift (the
    // file choosers neither use nor remember a folder).
    virtual bool UserRestoreKeysHeld() const = 0;
    virtual bool ShiftHeld() const = 0;
};

class TWindowController {
public:
    // The Go work of one request on the worker.
    using TRunAction = std::function<void(TKorviTresorio&, const TActionRequest&)>;
    // `post` hands a call to the view's thread (TJobThread::TPost).
    TWindowController(TWindowView& view, TKorviTresorio& presenter, TRunAction runAction, TJobThread::TPost post);
    ~TWindowController();

    // Whether a job runs on the worker: the window's one running flag.
    bool Running() const { return fThread.Running(); }
    // The Go command; false when an action already runs.
    bool RunSelectedAction();
    // "Ověřit zálohu" of the selected entry of the list in `folder`.
    void VerifySelectedBackup(const std::string& folder, bool database);
    // The window's start: the services a dead job left stopped started
    // again and a cut restore rolled back, on the worker like an action;
    // false when nothing was left behind (nothing runs).
    bool RecoverAtStart();
    // Runs `work` on the worker with the run controls disabled; false when
    // an action already runs.
    bool RunOnWorker(std::function<void()> work);
    // "Zrušit" as the run state says; the view calls it whenever
    // CancelPossible changes.
    void UpdateCancelButton();

    // The window is asked to close: true when it closes now (its settings saved).
    bool CloseRequested();
    // The desktop session ends: the next close asks nothing.
    void SessionEnding() { fRunState.SessionEnding(); }
    // The window became active: the command-line mode, once; true when it
    // started an action or closed the window.
    bool RunCommandLineMode();
    // The file chooser of the backup's target (`backupTarget`) or the restore's source.
    void ChooseFile(bool backupTarget);

    // Waits for the worker (the view is going).
    void Wait() { fThread.Wait(); }

private:
    void ActionFinished();

    TWindowView& fView;
    TKorviTresorio& fPresenter;
    TRunAction fRunAction;
    TWindowRunState fRunState;
    bool fActivatedWhileRunning = false;  // the command-line mode waits for the job
    TJobThread fThread;
};

}  // namespace tresorio
