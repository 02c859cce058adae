#include "files/backup_target.h"

#include <cstdint>

#include "files/file_utils.h"
#include "files/mask.h"
#include "files/sevenzip_paths.h"
#include "framework/err.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"

namespace tresorio {
namespace {

// The size of the newest backup in `folder` (links not followed); 0 when none.
uint64_t NewestBackupSize(const std::string& folder) {
    TDirReader dir(folder);
    std::string name, newest;
    TDirEntryKind kind;
    TDirEntryStat best, st;
    while (dir.IsOpen() && dir.Next(name, kind)) {
        // Stat comes last, so only matching files cost a query; one that cannot be queried is
        // skipped.
        if (kind != TDirEntryKind::dekFile || !MatchWild(name, "*.7z") || !dir.Stat(name, st, false)) continue;
        // Nanoseconds decide within the same second; on a full tie the first one met stays.
        if (newest.empty() || st.writeTime.sec > best.writeTime.sec ||
            (st.writeTime.sec == best.writeTime.sec && st.writeTime.nsec > best.writeTime.nsec)) {
            newest = name;
            best = st;
        }
    }
    // A negative size would turn huge in the unsigned cast, so it counts as 0.
    return newest.empty() || best.size < 0 ? 0 : static_cast<uint64_t>(best.size);
}

std::string Size(uint64_t bytes) {
    // Clamped because a larger value could turn negative in the signed cast.
    return FormatByteSize(kByteSizeFormat, static_cast<int64_t>(bytes > INT64_MAX ? INT64_MAX : bytes));
}

}  // namespace

std::string CheckBackupTarget(const std::string& targetFile) {
    const std::string name = NameOfPath(targetFile), folder = FolderOfPath(targetFile);
    bool partTooLong = false;
    for (size_t start = 0, end; start <= targetFile.size(); start = end + 1) {
        end = targetFile.find(kPathDelimiter, start);
        if (end == std::string::npos) end = targetFile.size();
        partTooLong |= end - start > kMaxItemNamePart;
    }
    if (name.empty() || partTooLong)
        return "Chyba: název cílového souboru " + targetFile + " není platný (prázdný nebo příliš dlouhý).";
    // "x.7z:stream" would be written into a data stream of x.7z, "NUL" to a device.
    if (DirNamesFollowWindowsRules()) {
        const std::string why = WindowsNameRefusal(name);
        if (!why.empty()) return "Chyba: název cílového souboru " + targetFile + " není platný (" + why + ").";
    }
    if (folder.empty()) return "Chyba: cílový soubor " + targetFile + " není zadán s celou cestou.";
    TFileInfo info;
    if (FsGetInfo(targetFile, info) && info.IsSymLink())
        return "Chyba: cílový soubor " + targetFile + " je symbolický odkaz; zálohu nelze zapsat místo něj.";
    if (FsDirExists(targetFile)) return "Chyba: cílový soubor " + targetFile + " je složka.";
    // A file named by the operator goes into a folder that is there (the
    // backup into a folder asks about making it before it comes here).
    if (!FsDirExists(folder)) return "Chyba: cílová složka " + folder + " neexistuje.";
    // A file made beside the target and removed again proves the folder writable.
    const std::string probe = FsMakeTempFile(folder, "." + std::string("tresorio-probe"));
    if (probe.empty())
        return "Chyba: do cílové složky " + folder + " nelze zapisovat (" + SysErrorText(GetLastErrorQV()) + ").";
    FsDeleteFile(probe);
    const uint64_t need = NewestBackupSize(folder);
    uint64_t free = 0;
    if (need > 0 && DiskFreeBytes(folder, true, free) && free < need)
        return "Chyba: na disku cílové složky " + folder + " není dost místa pro zálohu: volných " + Size(free) +
               ", poslední záloha má " + Size(need) + ".";
    return "";
}

std::string BackupWriteFailureText(const std::string& targetFile, int sysError) {
    if (IsNoRoomError(sysError))
        return "na disku složky " + FolderOfPath(targetFile) + " došlo místo, soubor zálohy " + targetFile +
               " nelze dopsat.";
    return "soubor zálohy " + targetFile + " nelze zapsat (" + SysErrorText(sysError) + ").";
}

}  // namespace tresorio
