#include "files/staged_tree.h"

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"

namespace tresorio {
namespace {

std::string Joined(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

class TTreeMove {
public:
    TTreeMove(std::string& failed, int& sysError) : fFailed(failed), fSysError(sysError) {}

    // Moves the entries of `from` into `to`; `rel` is their path for messages,
    // `skip` a name at this level that stays where it is.
    bool Merge(const TDirHandle& from, const TDirHandle& to, const std::string& rel, const std::string& skip) {
        std::vector<std::string> names;
        if (!from.ListNames(names, fSysError)) return Fail(rel);
        for (const std::string& name : names) {
            if (name == skip) continue;
            if (!MoveEntry(from, to, name, Joined(rel, name))) return false;
        }
        return true;
    }

private:
    bool MoveEntry(const TDirHandle& from, const TDirHandle& to, const std::string& name, const std::string& rel) {
        const TFileKind staged = from.KindOf(name);
        const TFileKind present = to.KindOf(name);
        if (staged == TFileKind::fkDir && present == TFileKind::fkDir) {
            TDirHandle subFrom = from.OpenPath(name, false, fSysError);
            TDirHandle subTo = to.OpenPath(name, false, fSysError);
            if (!subFrom.Valid() || !subTo.Valid()) return Fail(rel);
            if (!Merge(subFrom, subTo, rel, "")) return false;
            return from.RemoveEntry(name, fSysError) || Fail(rel);
        }
        // A folder where a file goes, or a file where a folder goes: the
        // backup's shape wins. A rename replaces files and links by itself.
        const bool sameShape = (staged == TFileKind::fkDir) == (present == TFileKind::fkDir);
        if (present != TFileKind::fkNone && !sameShape && !to.RemoveEntry(name, fSysError)) return Fail(rel);
        return from.RenameEntry(name, to, name, fSysError) || Fail(rel);
    }

    bool Fail(const std::string& rel) {
        fFailed = rel;
        if (fSysError == 0) fSysError = EIO;
        return false;
    }

    std::string& fFailed;
    int& fSysError;
};

}  // namespace

bool RemoveStagingDir(const std::string& folder, const std::string& name, int& sysError) {
    TDirHandle dir = TDirHandle::Open(folder, sysError);
    if (!dir.Valid()) return sysError == ENOENT;
    return dir.RemoveEntry(name, sysError);
}

bool MoveStagedTree(const std::string& staging, const std::string& target, const std::string& keep,
                    std::string& failed, int& sysError) {
    failed.clear();
    TDirHandle from = TDirHandle::Open(staging, sysError);
    if (!from.Valid()) {
        failed = staging;
        return false;
    }
    TDirHandle to = TDirHandle::Open(target, sysError);
    if (!to.Valid()) {
        failed = target;
        return false;
    }
    TTreeMove move(failed, sysError);
    return move.Merge(from, to, "", keep);
}

}  // namespace tresorio
