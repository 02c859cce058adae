// The Go command, as both front ends run it (on the window's worker thread,
// or on the main thread of tresorio-cli): the installation found again, an
// unfinished restore rolled back, the working folder made afresh, the job of
// the chosen action, the clean-up and the errors shown once.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/window_action.h"
#include "framework/operation.h"

namespace tresorio {

class TKorviTresorio;

// The working folder of the backup and the restore: TempDir + "BackupTemp/".
std::string BackupTempDir();
// The working folder deleted with all it held and made again; its path.
std::string FreshBackupTempDir();

// One procedure per action (index TWindowActionIndex); an empty one says in
// the pane that the action is not available yet.
using TActionProcedure = std::function<void(TKorviTresorio& presenter, const TActionRequest& request)>;
struct TActionProcedures {
    TActionProcedure run[kWindowActionCount];
};

// The procedures of the four actions: each makes its job (TBackupJob for the
// two backups, TRestoreJob for the two restores) and runs it. `result`,
// when given, receives the result of the job that ran.
TActionProcedures ActionProcedures(TOpResult* result = nullptr);

// The text of an action that is not available.
std::string ActionNotAvailableText(int action);

// The folders where a killed action of `request` may have left temporary
// files: the backup folder, the named file's folder, the default backup folder.
std::vector<std::string> LeftoverFolders(const TActionRequest& request);

// Runs the Go command for `request`: DiscoverInstallation, an unfinished
// restore rolled back (TRecoverJob), what a killed copy left removed
// (RemoveDeadLeftovers), the working folder deleted and made
// again and tested for writing, the procedure (after a restore the
// installation is discovered again), then whatever happened the "*.7z" files
// of the working folder deleted and the errors collected in the presenter's
// TErr shown (dropped, being in the log, once closing was confirmed).
void RunGoCommandWork(TKorviTresorio& presenter, const TActionRequest& request, const TActionProcedures& procedures);

// The Go command with the action's own job, the action controls disabled
// while it runs: its result.
TOpResult RunGoCommand(TKorviTresorio& presenter, const TActionRequest& request);

}  // namespace tresorio
