// The Go command's work, as the presenter runs it (on the window's worker
// thread, or on the main thread of tresorio-cli): the installation found
// again, the working folder made afresh, the chosen action, the clean-up and
// the errors shown once.
#pragma once
#include <functional>
#include <string>

#include "app/window_action.h"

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

// The procedures of the four actions: the two backups (backup.cpp) and the
// two restores (restore.cpp).
// `result`, when given, receives the answer of the action that ran.
TActionProcedures ActionProcedures(int* result = nullptr);

// The text of an action that is not available.
std::string ActionNotAvailableText(int action);

// Runs the Go command for `request`: DiscoverInstallation, the working folder
// deleted and made again and tested for writing, the procedure (after a
// restore the installation is discovered again), then whatever happened the
// "*.7z" files of the working folder deleted and the errors collected in the
// presenter's TErr shown.
void RunGoCommandWork(TKorviTresorio& presenter, const TActionRequest& request, const TActionProcedures& procedures);

}  // namespace tresorio
