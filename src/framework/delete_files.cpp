/*
 * Deletes files by mask, age and exclusion text, folder by folder. Each folder is listed
 * completely and closed before anything in it is deleted; then its files go, and afterwards its
 * sub-folders are walked the same way and, if asked, removed once empty. Options, age limit and
 * exclusions are members read throughout the walk, and the deletion count accumulates over all
 * levels, so one object should run one deletion at a time.
 */
#include "framework/delete_files.h"

#include <cstdlib>
#include <vector>

#include "framework/folders.h"
#include "framework/name_mask.h"
#include "platform/path.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace tresorio {
namespace {

bool MatchesAny(const std::string& name, const std::vector<TNameMask>& masks) {
    for (const auto& m : masks)
        if (m.Matches(name)) return true;
    return false;
}

// The last-write time of a listed entry, to the millisecond as the age
// limit has always compared it.
TDateTime WriteTimeOf(const TDirEntryStat& st) {
    return UnixMsToDateTime(st.writeTime.sec * 1000 + st.writeTime.nsec / 1000000);
}

// A folder that can be read and has no entries.
bool IsEmptyFolder(const std::string& dir) {
    TDirReader reader(dir);
    std::string name;
    TDirEntryKind kind;
    return reader.IsOpen() && !reader.Next(name, kind);
}

}  // namespace

void TDeleteFilesEx::Clear() {
    Options = 0;
    OnlyFileOlderThan = 0;
    ExcludeContainList.clear();
    OnDirLog = nullptr;
    LogPrefix.clear();
    DeletedCount = 0;
}

// Drops error lines; an override receives them together with the error number.
void TDeleteFilesEx::DoDirLog(bool isError, const std::string& text, int /*errNr*/) {
    if (!isError && OnDirLog) OnDirLog(text);
}

// The previous limit is dropped first, so an empty or unreadable text leaves no age limit. The
// limit is a fixed moment computed here, not at deletion time: "36" sets it to 1.5 days before
// this call.
void TDeleteFilesEx::SetOlderThanStr(const std::string& value) {
    OnlyFileOlderThan = 0;
    std::string v = Trim(value);
    if (v.empty()) return;
    if (StartsText("DB;", v)) {
        std::string days = Trim(v.substr(3));
        char* end = nullptr;
        long n = std::strtol(days.c_str(), &end, 10);
        if (!days.empty() && end && *end == '\0') OnlyFileOlderThan = StartOfDayDaysBack(static_cast<int>(n));
        return;
    }
    char* end = nullptr;
    double hours = std::strtod(v.c_str(), &end);
    if (end && *end == '\0') OnlyFileOlderThan = NowDateTime() - hours / 24.0;
}

bool TDeleteFilesEx::IsExcluded(const std::string& fullPath) const {
    if (ExcludeContainList.empty()) return false;
    // The list is brought to native path form because it is compared with native full paths.
    // Folders are passed in with their trailing delimiter, so an entry ending in one can match a
    // folder itself.
    for (const auto& text : SplitMaskText(ToNativePath(ExcludeContainList), false))
        if (ContainsText(fullPath, text)) return true;
    return false;
}

bool TDeleteFilesEx::DeleteFilesEx(const std::string& aPath, const std::string& aMask) {
    // Counts start anew with each call, while options and limits stay as set.
    DeletedCount = 0;
    std::string path = ResolveRelativeDir(aPath.empty() ? "." : aPath, IncludeTrailingDelimiter(DirCurrentFolder()));
    std::string line = "DeleteFileEx in " + path + aMask + " " + ((Options & dfeRecursive) ? "1" : "0");
    if (OnlyFileOlderThan != 0) line += " Older:" + FormatDateTimeQV("YYYYMMDDHHNNSSZZZ", OnlyFileOlderThan);
    DoDirLog(false, line, 0);
    bool result = DeleteInFolder(path, aMask, "./");
    // The outcome of removing the start folder replaces the result of the walk.
    if (Options & dfeDeleteMainDir) result = FsRemoveDir(path);
    return result;
}

// The folder must end with a delimiter, since names are appended to it directly. relName is the
// path from the start folder and serves the log only. An empty mask means all files.
bool TDeleteFilesEx::DeleteInFolder(const std::string& folder, const std::string& mask,
                                    const std::string& relName) {
    bool result = true;
    std::vector<TNameMask> masks;
    for (const auto& m : SplitMaskText(mask.empty() ? "*" : mask, false)) masks.emplace_back(m);
    // The folder is read once, before anything in it is deleted; links and
    // other entries are deleted like files, only real folders are entered.
    std::vector<std::string> files, subFolders;
    {
        TDirReader reader(folder);
        std::string name;
        TDirEntryKind kind;
        while (reader.Next(name, kind)) {
            if (kind == TDirEntryKind::dekDir) {
                subFolders.push_back(name);
                continue;
            }
            if (!MatchesAny(name, masks)) continue;
            if (OnlyFileOlderThan != 0) {
                TDirEntryStat st;
                // A file whose time cannot be read is kept, and so is one written exactly at the
                // limit: only strictly older files go.
                if (!reader.Stat(name, st, false) || !(WriteTimeOf(st) < OnlyFileOlderThan)) continue;
            }
            files.push_back(name);
        }
    }
    int deletedFirst = 0;
    for (const auto& fileName : files) {
        std::string full = folder + fileName;
        if (IsExcluded(full)) continue;
        // Success of the call is not enough: the name must also be gone before the file is
        // counted.
        if (FsDeleteFile(full) && !FsExists(full)) {
            ++DeletedCount;
            ++deletedFirst;
            continue;
        }
        // Second attempt without the file's read-only attribute. A folder
        // whose permissions keep its entries keeps them: changing a folder's
        // permissions is not ours to do.
        FsSetReadOnly(full, false);
        if (FsDeleteFile(full) && !FsExists(full)) {
            ++DeletedCount;
        } else {
            result = false;
        }
    }
    if ((Options & dfeLogAllDirs) || deletedFirst > 0) DoDirLog(false, LogPrefix + relName + mask, 0);
    if (!(Options & dfeRecursive)) return result;
    for (const auto& subName : subFolders) {
        std::string sub = IncludeTrailingDelimiter(folder + subName);
        if (!IsExcluded(sub)) {
            // A failure deeper down is remembered, but the remaining sub-folders are still
            // processed.
            if (!DeleteInFolder(sub, mask, relName + subName + "/")) result = false;
        }
        if (!(Options & dfeDeleteDirs)) continue;
        if (OnlyFileOlderThan != 0) {
            TFileInfo now;
            // The time is read after the walk, and deleting entries renews a folder's write time.
            // With a limit in the past, a folder emptied just now therefore normally stays until a
            // later run.
            if (!FsGetInfo(sub, now) || !(UnixMsToDateTime(now.mtimeMs) < OnlyFileOlderThan)) continue;
        }
        // Files kept by mask, age or exclusion keep their folder too, without this counting as a
        // failure.
        if (!IsEmptyFolder(sub)) continue;
        // A folder that is gone despite the failed call, for instance removed by someone else, is
        // no error.
        if (!FsRemoveDir(sub) && FsIsDir(sub)) {
            int err = GetLastErrorQV();
            result = false;
            DoDirLog(true,
                     "CannotDelete " + sub + " " + mask + " " + ((Options & dfeRecursive) ? "1" : "0"), err);
        }
    }
    return result;
}

}  // namespace tresorio
