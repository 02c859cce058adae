/*
 * Shortens a path for display by cutting the program folder out of its directory part and putting
 * the file name back unchanged.
 */
#include "db/short_display_name.h"

#include "framework/folders.h"

namespace tresorio {

// A path ending in '/' gives an empty name.
std::string FileNameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ShortDisplayName(const std::string& fileName, const std::string& programDir) {
    const size_t slash = fileName.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    // An empty programDir would match forever without erasing anything. With "/opt/app/",
    // "/opt/app/data/x.fdb" becomes "data/x.fdb".
    if (!programDir.empty()) {
        for (size_t at = folder.find(programDir); at != std::string::npos; at = folder.find(programDir, at))
            folder.erase(at, programDir.size());
    }
    return folder + FileNameOfPath(fileName);
}

std::string ShortDisplayName(const std::string& fileName) { return ShortDisplayName(fileName, ProgramDir()); }

}  // namespace tresorio
