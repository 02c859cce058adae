/*
 * Wraps the job of a chosen action in the preparation and clean-up that all actions share.
 * RunGoCommand builds the table of procedures, RunGoCommandWork prepares the folders and
 * RunProcedure picks the entry by the action's index. The job's result comes back through a
 * pointer the procedures capture, while error reasons travel separately in the presenter's TErr.
 */
#include "app/go_command.h"

#include "app/backup_job.h"
#include "app/dead_leftovers.h"
#include "app/korvi_tresorio.h"
#include "app/recover_job.h"
#include "app/restore_job.h"
#include "files/file_utils.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "framework/operation.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tresorio {

std::string BackupTempDir() { return IncludeTrailingDelimiter(TempDir()) + "BackupTemp" + kPathDelimiter; }

std::string FreshBackupTempDir() {
    const std::string work = BackupTempDir();
    DeleteFolderTree(work, true);
    FsCreateDirs(work);
    return work;
}

std::string ActionNotAvailableText(int action) {
    return std::string("Akce „") + WindowActionText(action) + "“ zatím není k dispozici.";
}

namespace {

void RunProcedure(TKorviTresorio& p, const TActionRequest& r, const TActionProcedures& procedures) {
    // The index is checked before it reaches the array; an action outside the range ends without a
    // line in the pane.
    if (r.action < 0 || r.action >= kWindowActionCount) return;
    const TActionProcedure& procedure = procedures.run[r.action];
    if (!procedure) {
        p.AddLogLine(ActionNotAvailableText(r.action));
        return;
    }
    procedure(p, r);
    // A restore can change the installed version and data folder, so the presenter's fields are
    // read again; false keeps the lines the action wrote in the pane.
    if (r.action == waRestoreFromList || r.action == waRestoreFromFile) p.DiscoverInstallation(false, true);
}

}  // namespace

std::vector<std::string> LeftoverFolders(const TActionRequest& r) {
    // An empty or repeated folder does no harm here, as RemoveLeftoversIn skips both.
    std::vector<std::string> folders = {r.backupDir};
    if (!r.targetFile.empty()) folders.push_back(FolderOfPath(r.targetFile));
    if (StandardFoldersInitialized()) folders.push_back(DefaultBackupDir());
    return folders;
}

void RunGoCommandWork(TKorviTresorio& p, const TActionRequest& r, const TActionProcedures& procedures) {
    // Each job forgets a Zrušit of the last action when it starts.
    p.DiscoverInstallation(true, true);
    // The rollback comes before the leftovers are removed: staging folders stay while a swap
    // journal exists, so only a finished rollback lets the next step delete them. Both need the
    // folders discovery has just filled in.
    TRecoverJob(p).Run();
    RemoveDeadLeftovers(p, LeftoverFolders(r));
    const std::string work = FreshBackupTempDir();
    try {
        CheckDirWritable(work, true);
        RunProcedure(p, r, procedures);
    } catch (...) {
        // A procedure reports into the TErr; nothing may skip the clean-up.
    }
    DeleteFilesByMask(work, "*.7z", true);
    // Asked to close (or Ctrl+C): the program ends as it was asked to, with
    // no box to answer; what the cut action recorded is in the log.
    if (ProcessCancel().ClosingRaised()) p.ErrLink().ClearError();
    else p.ErrLink().HandleError();
}

// The procedures keep the bare pointer, so `result` must outlive them.
TActionProcedures ActionProcedures(TOpResult* result) {
    auto backup = [result](TKorviTresorio& p, const TActionRequest& r) {
        const TOpResult done = TBackupJob(p, r).Run();
        if (result) *result = done;
    };
    auto restore = [result](TKorviTresorio& p, const TActionRequest& r) {
        const TOpResult done = TRestoreJob(p, r).Run();
        if (result) *result = done;
    };
    TActionProcedures procedures;
    procedures.run[waBackupToDirectory] = backup;
    procedures.run[waBackupToFile] = backup;
    procedures.run[waRestoreFromList] = restore;
    procedures.run[waRestoreFromFile] = restore;
    return procedures;
}

TOpResult RunGoCommand(TKorviTresorio& presenter, const TActionRequest& request) {
    // Stays the answer when no job runs, for example for an action without a procedure.
    TOpResult result = TOpResult::orFailed;
    presenter.SetActionControlsEnabled(false);
    RunGoCommandWork(presenter, request, ActionProcedures(&result));
    presenter.SetActionControlsEnabled(true);
    return result;
}

}  // namespace tresorio
