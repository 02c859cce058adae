#include "app/dead_leftovers.h"

#include <set>

#include "app/backup_rules.h"
#include "app/instance_objects.h"
#include "app/korvi_tresorio.h"
#include "files/staged_tree.h"
#include "framework/log.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/temp_names.h"

namespace tresorio {
namespace {

std::string WithDelimiter(std::string folder) {
    if (!folder.empty() && folder.back() != kPathDelimiter && folder.back() != '/') folder += kPathDelimiter;
    return folder;
}

// The temporary files of TAtomicFile in `folder` (not below it): a name no
// one else gives a file, "." + a name + ".tresorio-tmp" + 8 hex digits.
void RemoveTempFilesIn(const std::string& folder, std::vector<std::string>& removed) {
    std::vector<std::string> found;
    {
        TDirReader dir(folder);
        std::string name;
        TDirEntryKind kind;
        while (dir.IsOpen() && dir.Next(name, kind))
            if (kind == TDirEntryKind::dekFile && temp_names::IsTempNameOf(name, "")) found.push_back(name);
    }
    for (const std::string& name : found)
        if (FsDeleteFile(folder + name)) removed.push_back(folder + name);
}

}  // namespace

std::vector<std::string> RemoveLeftoversIn(const std::string& programFolder, const std::string& dataFolder,
                                           const std::vector<std::string>& folders) {
    std::vector<std::string> removed;
    std::set<std::string> seen;
    std::vector<std::string> installation;
    for (const std::string& f : {programFolder, dataFolder})
        if (!f.empty()) installation.push_back(WithDelimiter(f));
    // The staging of an unpacking that did not end; while a swap journal
    // is there it is what the rollback puts back, and stays.
    if (!programFolder.empty() && !SwapJournalPresent(WithDelimiter(programFolder))) {
        for (const std::string& folder : installation) {
            if (!seen.insert(folder).second || !FsDirExists(folder + kRestoreStagingDirName)) continue;
            int sysError = 0;
            if (RemoveStagingDir(folder, kRestoreStagingDirName, sysError))
                removed.push_back(folder + kRestoreStagingDirName);
        }
    }
    seen.clear();
    std::vector<std::string> all = installation;
    all.insert(all.end(), folders.begin(), folders.end());
    for (const std::string& f : all)
        if (!f.empty() && seen.insert(WithDelimiter(f)).second) RemoveTempFilesIn(WithDelimiter(f), removed);
    return removed;
}

void RemoveDeadLeftovers(TKorviTresorio& presenter, const std::vector<std::string>& folders) {
    // Another copy may be writing them right now; without the instance
    // objects nobody can tell.
    if (!InstanceObjectsCreated() || OtherInstanceWasRunning()) return;
    for (const std::string& path :
         RemoveLeftoversIn(presenter.KorviDirName, presenter.KorviDirDATAName, folders)) {
        GlobalLog(nullptr, 0, "Odstraněn zbytek přerušené akce: " + path);
        presenter.AddLogLine("Odstraněn zbytek přerušené akce: " + path);
    }
}

}  // namespace tresorio
