// Whether a backup can be written to its target, checked before the first
// service is stopped: a backup that cannot be written must not cost the
// shop an outage first.
#pragma once
#include <string>

namespace tresorio {

// Checks the target file `targetFile` (absolute): a name each part of which a
// file system takes, no folder and no symbolic link under that name, a
// folder that exists, a file that can be made beside the
// target and removed again, and, when the folder already holds backups (*.7z),
// free space for at least the newest of them. "" when it can be written;
// otherwise the operator's Czech line naming the file or folder.
std::string CheckBackupTarget(const std::string& targetFile);

// What the operator reads when the system stops the writing of a backup
// file `targetFile` part way, after the checks above passed: for a disk that
// filled, its folder and the file; otherwise the file and the system's
// reason. It is error 2's text, so it carries no leading "Chyba:".
std::string BackupWriteFailureText(const std::string& targetFile, int sysError);

}  // namespace tresorio
