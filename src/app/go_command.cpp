#include "app/go_command.h"

#include "app/korvi_tresorio.h"
#include "files/file_utils.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "platform/file_system.h"

namespace tresorio {

std::string BackupTempDir() { return IncludeTrailingDelimiter(TempDir()) + "BackupTemp/"; }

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
    p.DiscoverInstallation(true, true);
    const std::string work = BackupTempDir();
    DeleteFolderTree(work, true);
    FsCreateDirs(work);
    try {
        CheckDirWritable(work, true);
        RunProcedure(p, r, procedures);
    } catch (...) {
        // A procedure reports into the TErr; nothing may skip the clean-up.
    }
    DeleteFilesByMask(work, "*.7z", true);
    p.ErrLink().HandleError();
}

}  // namespace tresorio
