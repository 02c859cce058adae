#include "platform/posix/long_path_posix.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>

namespace tresorio {
namespace {

// The bytes of a name one call takes, its closing NUL left out.
constexpr size_t kOneCall = PATH_MAX - 1;

// Opens the folder `folder` (longer than one call) in pieces that each fit
// one call, each relative to the one before.
bool OpenFolderInPieces(const std::string& folder, UniqueFd& out) {
    UniqueFd cur;
    int fd = AT_FDCWD;
    size_t pos = 0;
    if (!folder.empty() && folder[0] == '/') {
        cur.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!cur.Valid()) return false;
        fd = cur.Get();
        pos = 1;
    }
    while (pos < folder.size()) {
        size_t end = folder.size();
        if (end - pos > kOneCall) {
            end = folder.rfind('/', pos + kOneCall);
            if (end == std::string::npos || end <= pos) {  // one name longer than any call takes
                errno = ENAMETOOLONG;
                return false;
            }
        }
        const std::string piece = folder.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty()) continue;
        UniqueFd next(::openat(fd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.Valid()) return false;
        cur = std::move(next);
        fd = cur.Get();
    }
    out = std::move(cur);
    return true;
}

}  // namespace

bool ResolvePathAt(const std::string& path, TPathAt& at) {
    at.holder.Reset();
    at.dirFd = AT_FDCWD;
    if (path.size() <= kOneCall) {
        at.name = path;
        return true;
    }
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || p.size() - slash - 1 > kOneCall) {
        errno = ENAMETOOLONG;
        return false;
    }
    at.name = p.substr(slash + 1);
    UniqueFd folder;
    if (!OpenFolderInPieces(slash == 0 ? std::string("/") : p.substr(0, slash), folder)) return false;
    // A relative folder short enough for one call stays relative to the current folder.
    at.dirFd = folder.Valid() ? folder.Get() : AT_FDCWD;
    at.holder = std::move(folder);
    return true;
}

int OpenLongPath(const std::string& path, int flags, unsigned mode) {
    if (path.size() <= kOneCall) return ::open(path.c_str(), flags, mode);
    TPathAt at;
    if (!ResolvePathAt(path, at)) return -1;
    return ::openat(at.dirFd, at.name.c_str(), flags, mode);
}

}  // namespace tresorio
