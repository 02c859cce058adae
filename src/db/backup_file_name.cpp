/*
 * Turns the text given for a backup into a full file name, filling in a folder, a time-stamped
 * name or an extension where the text has none.
 */
#include "db/backup_file_name.h"


#include <fmt/format.h>

#include "platform/dir_walk.h"
#include "files/path_macros.h"
#include "framework/folders.h"
#include "framework/path_names.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {

std::string BackupTimeStamp(const TDateTimeParts& now) {
    // Zero padding fixes the width, so names sort by time: 5 March 2024, 7:08:09 gives
    // "20240305_070809".
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", now.year, now.month, now.day, now.hour, now.minute,
                       now.second);
}

std::string ResolveBackupFileName(const std::string& text, const std::string& extension, const std::string& prefix,
                                  const TDateTimeParts& now) {
    std::string name = Trim(text);
    if (SameText(name, "DUMMY")) name.clear();
    ExpandPathMacros(name);
    std::string folder, file;
    if (name.empty()) {
        // `file` stays empty here and for an existing folder, which asks for a generated name
        // below.
        folder = DefaultBackupDir();
    } else if (FsIsDir(name)) {
        folder = name;
    } else {
        const std::string native = NormalizePath(name);
        folder = FolderOfPath(native);
        file = NameOfPath(native);
    }
    std::string current;
    folder = ResolveRelativeDir(folder, DirCurrentFolder(current) ? current : ProgramDir());
    // A dot anywhere counts as an extension: with ".fbk", "a" becomes "a.fbk" while "a.b" stays.
    if (file.empty())
        file = prefix + BackupTimeStamp(now) + extension;
    else if (file.find('.') == std::string::npos)
        file += extension;
    return folder + file;
}

}  // namespace tresorio
