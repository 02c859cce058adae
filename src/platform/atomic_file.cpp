// What writing under a temporary name does alike on every system: the
// folder and name of a target, the options of the finished file, and the
// whole-file write.
#include "platform/atomic_file.h"

#include "platform/path.h"

namespace tresorio {
namespace {

// The folder (with its delimiter, "." for none) and the name of `path`.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    std::string p = path;
    while (p.size() > PathRootLength(p) && NameOfPath(p).empty()) p.pop_back();
    dir = FolderOfPath(p);
    name = NameOfPath(p);
    if (dir.empty()) dir = ".";
}

}  // namespace

int TAtomicFile::RemoveLeftoversOf(const std::string& target) {
    std::string dir, name;
    SplitPath(target, dir, name);
    int err = 0;
    TDirHandle h = TDirHandle::Open(dir, err);
    return h.Valid() ? h.RemoveLeftovers(name) : 0;
}

bool TAtomicFile::Create(const std::string& target, int& sysError) {
    std::string dir, name;
    SplitPath(target, dir, name);
    fOwnDir = TDirHandle::Open(dir, sysError);
    if (!fOwnDir.Valid()) return false;
    return Create(fOwnDir, name, sysError);
}

void TAtomicFile::SetTime(int64_t sec, uint32_t nsec) {
    fHasTime = true;
    fSec = sec;
    fNsec = nsec;
}

// Where the system has no numeric owners (Windows), the folder's inherited
// access serves and the owner is not used.
void TAtomicFile::SetOwner(uint32_t uid, uint32_t gid) {
    fHasOwner = true;
    fUid = uid;
    fGid = gid;
}

bool FsWriteFileWhole(const std::string& path, const std::string& data, int& sysError, bool sync) {
    TAtomicFile out(0);
    return out.Create(path, sysError) && out.Write(data.data(), data.size(), sysError) &&
           out.Commit(sync, true, sysError);
}

}  // namespace tresorio
