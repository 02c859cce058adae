/*
 * Shortens a path for display by cutting the program folder out of its folder part and putting the
 * file name back unchanged.
 */
#include "framework/display_name.h"

#include "framework/folders.h"
#include "platform/path.h"

namespace tresorio {

std::string ShortDisplayName(const std::string& fileName, const std::string& programDir) {
    std::string folder = FolderOfPath(fileName);
    // An empty program folder would match at the same place forever and the loop would not end; a
    // bare delimiter would strip every delimiter from the folder.
    if (!programDir.empty() && programDir != std::string(1, kPathDelimiter)) {
        for (size_t at = folder.find(programDir); at != std::string::npos; at = folder.find(programDir, at))
            folder.erase(at, programDir.size());
    }
    return folder + NameOfPath(fileName);
}

std::string ShortDisplayName(const std::string& fileName) { return ShortDisplayName(fileName, ProgramDir()); }

}  // namespace tresorio
