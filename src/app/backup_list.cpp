/*
 * Reads the backups in a folder afresh on each call and turns them into entries, texts and menu
 * items, keeping no state between calls but a constant name mask. An entry carries only the bare
 * file name, so its folder has to be joined on again before the file can be reached. Deleting
 * touches the disk alone: the caller drops the entry or lists the folder again. Dates travel as
 * whole milliseconds and become text in one function, so the list and the restore line show them
 * alike.
 */
#include "app/backup_list.h"

#include "app/korvi_tresorio.h"
#include "app/startup.h"
#include "files/file_utils.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/log_time.h"
#include "framework/name_mask.h"
#include "platform/dir_walk.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {

std::vector<TBackupEntry> ListBackups(const std::string& folder) {
    std::vector<TBackupEntry> entries;
    if (folder.empty()) return entries;
    TDirReader reader(IncludeTrailingDelimiter(folder));
    if (!reader.IsOpen()) return entries;
    static const TNameMask mask("*.7z");
    std::string name;
    TDirEntryKind kind;
    while (reader.Next(name, kind)) {
        // The name is tested before the file's details are fetched, so files that don't match cost
        // no further query.
        if (kind == TDirEntryKind::dekDir || !mask.Accepts(name)) continue;
        TDirEntryStat st;
        // A link counts by what it points to; a dangling one or a folder is no backup.
        if (!reader.Stat(name, st) || st.kind != TDirEntryKind::dekFile) continue;
        // Seconds and nanoseconds join into milliseconds, the rest cut off: 12 s and 345678901 ns
        // give 12345.
        entries.push_back({name, st.size, st.writeTime.sec * 1000 + st.writeTime.nsec / 1000000});
    }
    return entries;
}

int BackupToSelect(const std::vector<TBackupEntry>& entries, const std::string& remembered) {
    if (entries.empty()) return -1;
    // With nothing remembered, or a remembered file now gone, the first entry is taken.
    if (!remembered.empty())
        for (size_t i = 0; i < entries.size(); ++i)
            if (SameText(entries[i].name, remembered)) return static_cast<int>(i);
    return 0;
}

std::string BackupFilePath(const std::string& folder, const std::string& name) {
    return IncludeTrailingDelimiter(folder) + name;
}

std::string DeleteBackupQuestion(const std::string& name) {
    return "Vymazat zálohu " + name + " nenávratně z disku?";
}

bool DeleteBackupAsked(const std::string& folder, const std::string& name) {
    if (!MsgBoxYN(nullptr, DeleteBackupQuestion(name), false)) return false;
    DeleteFileChecked(BackupFilePath(folder, name));
    return true;
}

std::string BackupDateText(int64_t mtimeMs) {
    // NN stands for minutes, as MM is already the month.
    return FormatDateTimeQV("DD.MM.YYYY HH:NN", UnixMsToDateTime(mtimeMs));
}

std::string BackupEntryDetails(const TBackupEntry& entry) {
    return FormatDiskSize(static_cast<uint64_t>(entry.size)) + "  " + BackupDateText(entry.mtimeMs);
}

std::string RestoreSourceLine(const std::string& file) {
    // A name given relative (on the command line) opens against the current folder.
    const std::string full = IsAbsolutePath(file) ? file : IncludeTrailingDelimiter(DirCurrentFolder()) + file;
    const std::string line = "Záloha k obnovení: " + full;
    // A link to a backup file is dated as the file it names.
    TDirEntryStat st;
    // A zero time counts as unknown, which keeps a false 1970 date off the line.
    if (!DirStatPath(file, st) || st.writeTime.IsZero()) return line;
    return line + " (" + BackupDateText(st.writeTime.sec * 1000 + st.writeTime.nsec / 1000000) + ")";
}

std::vector<TBackupListMenuItem> BackupListMenuItems(bool entrySelected) {
    return {{TBackupListCommand::blcDelete, "&Odstranit zálohu (i z disku)", entrySelected},
            {TBackupListCommand::blcVerify, kVerifyBackupMenuText, entrySelected},
            {TBackupListCommand::blcVerifyDatabase, kVerifyDatabaseMenuText, entrySelected}};
}

}  // namespace tresorio
