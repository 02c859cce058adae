#include "app/go_command.h"

#include "app/korvi_tresorio.h"
#include "files/file_utils.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "framework/operation.h"
#include "platform/file_system.h"

namespace tresorio {

std::string BackupTempDir() { return IncludeTrailingDelimiter(TempDir()) + "BackupTemp/"; }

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
    if (r.action < 0 || r.action >= kWindowActionCount) return;
    const TActionProcedure& procedure = procedures.run[r.action];
    if (!procedure) {
        p.AddLogLine(ActionNotAvailableText(r.action));
        return;
    }
    procedure(p, r);
    if (r.action == waRestoreFromList || r.action == waRestoreFromFile) p.DiscoverInstallation(false, true);
}

}  // namespace

void RunGoCommandWork(TKorviTresorio& p, const TActionRequest& r, const TActionProcedures& procedures) {
    // A Zrušit of the last action does not stop this one; closing stays.
    ProcessCancel().ResetCancel();
    p.DiscoverInstallation(true, true);
    p.RecoverUnfinishedRestore();
    const std::string work = FreshBackupTempDir();
    try {
        CheckDirWritable(work, true);
        RunProcedure(p, r, procedures);
    } catch (...) {
        // A procedure reports into the TErr; nothing may skip the clean-up.
    }
    DeleteFilesByMask(work, "*.7z", true);
    p.ErrLink().HandleError();
}

TActionProcedures ActionProcedures(int* result) {
    auto backup = [result](TKorviTresorio& p, const TActionRequest& r) {
        int done = p.RunBackupAction(r);
        if (result) *result = done;
    };
    auto restore = [result](TKorviTresorio& p, const TActionRequest& r) {
        int done = p.RunRestoreAction(r);
        if (result) *result = done;
    };
    TActionProcedures procedures;
    procedures.run[waBackupToDirectory] = backup;
    procedures.run[waBackupToFile] = backup;
    procedures.run[waRestoreFromList] = restore;
    procedures.run[waRestoreFromFile] = restore;
    return procedures;
}

int TKorviTresorio::RunSelectedAction(const TActionRequest& request) {
    int result = 0;
    SetActionControlsEnabled(false);
    RunGoCommandWork(*this, request, ActionProcedures(&result));
    SetActionControlsEnabled(true);
    return result;
}

}  // namespace tresorio
