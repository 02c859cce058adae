#include "platform/file_sync.h"

#include "platform/dir_walk.h"
#include "platform/win32/wide.h"

namespace tresorio {

bool SyncPathToDisk(const std::string& path, int& sysError) {
    sysError = 0;
    // FlushFileBuffers needs write access; a folder needs the backup flag.
    TWinHandle h(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid()) {
        sysError = static_cast<int>(GetLastError());
        // A folder's entries are flushed with the files by the file system;
        // one that cannot be opened for writing is no failure of the write.
        DWORD attr = GetFileAttributesW(WidePath(path).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
            sysError = 0;
            return true;
        }
        return false;
    }
    if (!FlushFileBuffers(h.Get())) {
        const DWORD e = GetLastError();
        // Folders and read-only media have nothing to flush.
        if (e != ERROR_INVALID_FUNCTION && e != ERROR_ACCESS_DENIED) {
            sysError = static_cast<int>(e);
            return false;
        }
    }
    return true;
}

bool SyncTreeToDisk(const std::string& folder, int& sysError) {
    sysError = 0;
    // No flush of a whole volume without administrator rights: each file.
    TDirReader reader(folder);
    if (!reader.IsOpen()) return SyncPathToDisk(folder, sysError);
    std::string name;
    TDirEntryKind kind;
    while (reader.Next(name, kind)) {
        const std::string path = folder + "\\" + name;
        if (kind == TDirEntryKind::dekDir && !SyncTreeToDisk(path, sysError)) return false;
        if (kind == TDirEntryKind::dekFile && !SyncPathToDisk(path, sysError)) return false;
    }
    return true;
}

}  // namespace tresorio
