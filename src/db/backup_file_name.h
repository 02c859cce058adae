// The file name of a binary database backup named on the command line.
#pragma once
#include <string>

#include "framework/settings_locale.h"

namespace tresorio {

// "yyyymmdd_hhnnss" of a moment.
std::string BackupTimeStamp(const TDateTimeParts& now);

// `text` trimmed ("DUMMY" in any case counts as empty) with its path macros
// expanded: empty = the framework's backup folder, an existing folder = that
// folder, else its folder part and file name. The folder is made absolute
// against the current folder; an empty file name becomes prefix + time stamp +
// extension, a name without an extension gets the extension.
std::string ResolveBackupFileName(const std::string& text, const std::string& extension, const std::string& prefix,
                                  const TDateTimeParts& now);

}  // namespace tresorio
