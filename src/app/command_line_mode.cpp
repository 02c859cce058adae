#include "app/command_line_mode.h"

#include "framework/cmdline.h"

namespace tresorio {

TCmdLineMode ReadCmdLineMode() {
    TCmdLineMode mode;
    const TCmdLineQV& cmd = CmdLineQV();
    if (cmd.IsThereSwitch("BACKUP")) {
        mode.action = TCmdLineAction::claBackup;
        mode.actionIndex = 2;
        mode.missingFileText = kNoTargetFileText;
    } else if (cmd.IsThereSwitch("RESTORE")) {
        mode.action = TCmdLineAction::claRestore;
        mode.actionIndex = 3;
        mode.missingFileText = kNoSourceFileText;
    } else {
        return mode;
    }
    mode.fileName = cmd.GetCmdValue("FILENAME");
    return mode;
}

std::string CmdLineModeCaption(const std::string& caption) {
    return caption + " - " + CmdLineQV().GetCommandLineFull();
}

}  // namespace tresorio
