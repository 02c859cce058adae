#include "platform/file_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tresorio {

bool SyncPathToDisk(const std::string& path, int& sysError) {
    sysError = 0;
    // fsync works on any descriptor of the file, so a read-only open is enough
    // (and is the only kind a folder allows).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        sysError = errno;
        return false;
    }
    bool ok = true;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        // EINVAL/EROFS: the file system has nothing to flush (pipes, tmpfs
        // special cases, read-only mounts); that is not a failure of the write.
        sysError = errno;
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool SyncTreeToDisk(const std::string& folder, int& sysError) {
    sysError = 0;
#ifdef __linux__
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        sysError = errno;
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    if (!ok) sysError = errno;
    ::close(fd);
    return ok;
#else
    (void)folder;
    ::sync();  // returns when the flush is under way on some systems, done on most
    return true;
#endif
}

}  // namespace tresorio
