#include "app/command_line_mode.h"

#include "app/dead_leftovers.h"
#include "app/korvi_tresorio.h"
#include "app/recover_job.h"
#include "app/verify_job.h"
#include "framework/cmdline.h"
#include "framework/folders.h"

namespace tresorio {

TCmdLineMode ReadCmdLineMode() {
    TCmdLineMode mode;
    const TCmdLineQV& cmd = CmdLineQV();
    // A check never runs as a side of an action, nor an action as a side of a check.
    if (cmd.IsThereSwitch("VERIFY") && (cmd.IsThereSwitch("BACKUP") || cmd.IsThereSwitch("RESTORE")))
        mode.usageError = kVerifyWithActionText;
    if (cmd.IsThereSwitch("BACKUP")) {
        mode.action = TCmdLineAction::claBackup;
        mode.actionIndex = 2;
        mode.missingFileText = kNoTargetFileText;
    } else if (cmd.IsThereSwitch("RESTORE")) {
        mode.action = TCmdLineAction::claRestore;
        mode.actionIndex = 3;
        mode.missingFileText = kNoSourceFileText;
    } else if (cmd.IsThereSwitch("VERIFY")) {
        mode.action = TCmdLineAction::claVerify;
        mode.actionIndex = 3;
        mode.missingFileText = kNoSourceFileText;
    } else {
        return mode;
    }
    // The help text names "/file:", so that is taken as well.
    mode.fileName = cmd.GetCmdValue("FILENAME");
    if (mode.fileName.empty()) mode.fileName = cmd.GetCmdValue("FILE");
    return mode;
}

TOpResult RunVerifyMode(TKorviTresorio& presenter, const std::string& file) {
    // An installation left half restored fails the run whatever the check finds.
    const TOpResult recovered = TRecoverJob(presenter).Run();
    RemoveDeadLeftovers(presenter, {StandardFoldersInitialized() ? DefaultBackupDir() : std::string()});
    // "/verify /database" looks into the backed-up database as well.
    const bool database = CmdLineQV().IsThereSwitch("DATABASE");
    const TOpResult result = TVerifyJob(presenter, file, ProcessOperation(), database).Run();
    presenter.ErrLink().HandleError();
    return recovered == TOpResult::orFailed ? TOpResult::orFailed : result;
}

std::string CmdLineModeCaption(const std::string& caption) {
    return caption + " - " + CmdLineQV().GetCommandLineFull();
}

}  // namespace tresorio
