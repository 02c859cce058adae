// The questions an action's file needs before it runs: the backup prefix,
// and the file choosers of the two file fields, which the window's field
// buttons and an action started without a file both use.
#pragma once
#include <string>

#include "app/window_action.h"
#include "framework/sender.h"

namespace tresorio {

class TKorviTresorio;

// The prefix prompt; `prefix` gets "_" appended when not empty. True when
// confirmed. What the box leaves is stored, even when it is cancelled.
bool AskBackupPrefix(Sender owner, std::string& prefix);

// Where the file choosers of backups open: the remembered folder, else the
// default backup folder of `request`'s settings (made when missing).
std::string InitialBackupFolder(const TActionRequest& request);

// The target of a backup: the prefix prompt first (nothing more when it is
// not confirmed), the generated name for the installed version proposed.
// True with `chosen` set, which `installation`'s view puts into its field
// and whose folder is remembered.
bool ChooseBackupTargetFile(TKorviTresorio& installation, const TActionRequest& request, std::string& chosen);
// The source of a restore. True with `chosen` set, which the view puts into
// its field (not for a restore from the list) and whose folder is remembered.
bool ChooseRestoreSourceFile(TKorviTresorio& installation, const TActionRequest& request, std::string& chosen);

}  // namespace tresorio
