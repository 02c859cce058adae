// The list of backups on the page "Obnovit ze seznamu": the "*.7z" files
// directly in the backup folder, and deleting one of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tresorio {

struct TBackupEntry {
    std::string name;     // the file name: the entry's text
    int64_t size = 0;     // bytes
    int64_t mtimeMs = 0;  // last write, milliseconds since 1970-01-01 UTC
};

// Every file (hidden ones too, no folders) matching "*.7z" directly in
// `folder` (a trailing delimiter is added when missing), in the order the
// file system returns them. A folder that does not exist gives no entries.
std::vector<TBackupEntry> ListBackups(const std::string& folder);

// The entry to select after the list was filled again: the one whose text is
// `remembered` (case ignored), else the first, else -1 for an empty list.
int BackupToSelect(const std::vector<TBackupEntry>& entries, const std::string& remembered);

// The file a list entry names: the folder, a delimiter and the entry's name.
std::string BackupFilePath(const std::string& folder, const std::string& name);

// The question before deleting: "Vymazat zálohu " + name + " nenávratně z disku?".
std::string DeleteBackupQuestion(const std::string& name);
// Asks (default No) and deletes the file on Yes. True when the entry leaves
// the list (Yes), whether or not the file could be deleted; no message follows.
bool DeleteBackupAsked(const std::string& folder, const std::string& name);

// The backup list's context menu, in both windows: its items in order, each
// acting only on a selected entry.
enum class TBackupListCommand { blcDelete, blcVerify, blcVerifyDatabase };
struct TBackupListMenuItem {
    TBackupListCommand command;
    const char* text;  // the caption
    bool enabled;
};
std::vector<TBackupListMenuItem> BackupListMenuItems(bool entrySelected);

// "12,3 MB  15.12.2026 11:20": what the list shows beside a backup's name.
std::string BackupEntryDetails(const TBackupEntry& entry);

// "15.12.2026 11:20": a backup's date as the program shows it, from its
// file's last write (milliseconds since 1970-01-01 UTC).
std::string BackupDateText(int64_t mtimeMs);

// The line that names the backup a restore puts back, before the operator
// confirms it: "Záloha k obnovení: " + the file's full name + " (" + its
// date + ")"; without the date when the file's time cannot be read.
std::string RestoreSourceLine(const std::string& file);

}  // namespace tresorio
