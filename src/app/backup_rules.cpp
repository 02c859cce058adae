#include "app/backup_rules.h"

namespace tresorio {

namespace {
// `entry` must not be empty: an empty text is found at position 0 each time and the loop would not
// end.
void RemoveAll(std::string& text, const std::string& entry) {
    for (size_t pos; (pos = text.find(entry)) != std::string::npos;) text.erase(pos, entry.size());
}
}  // namespace

std::string BackupExcludeMasks(const TWindowSettings& includes) {
    // Each entry ends in ";" so that it can be cut out together with its separator. With IncLOG
    // and IncFBK checked, "*.sql;*.err;*.7z;" is left, and the last step makes it
    // "*.sql;*.err;*.7z".
    std::string masks = "*.log;*.sql;*.err;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK;";
    if (includes.IncLOG) {
        RemoveAll(masks, "*.log;");
        RemoveAll(masks, ".\\log\\*.*;");
    }
    if (includes.IncERR) RemoveAll(masks, "*.err;");
    if (includes.IncSQL) RemoveAll(masks, "*.sql;");
    if (includes.IncFBK) {
        RemoveAll(masks, "*.FDBBAK;");
        RemoveAll(masks, ".\\backup\\*.*;");
    }
    if (!masks.empty() && masks.back() == ';') masks.pop_back();
    return masks;
}

bool DataInsideProgram(const std::string& programDir, const std::string& dataDir) {
    return dataDir.compare(0, programDir.size(), programDir) == 0;
}

// Prefix part "shop_", version "3.2" and 5 January 2026, 14:07:09 give
// "shop_3.2_20260105_140709.7z".
std::string GeneratedBackupName(const std::string& prefixPart, const std::string& version, TDateTime at) {
    return prefixPart + version + "_" + FormatDateTimeQV("YYYYMMDD_HHNNSS", at) + ".7z";
}

std::string KorviRegKeyLocalMachine() { return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\"; }
std::string KorviRegKeyCurrentUser() { return "HKEY_CURRENT_USER\\SOFTWARE\\Olvemark\\Korvi\\"; }

const std::vector<TRegistryExport>& BackupRegistryExports() {
    static const std::vector<TRegistryExport> exports = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
         "{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1",
         "instregbackup.reg"},
        {KorviRegKeyLocalMachine(), "korviregbackup.reg"},
        {KorviRegKeyCurrentUser(), "korvireginibackup.reg"},
    };
    return exports;
}

namespace {
// In double quotes; backslashes just before the closing quote are doubled, so
// that the C runtime's rules give the text back ("...\Korvi\" would
// otherwise swallow its closing quote).
std::string Quoted(const std::string& text) {
    // For "C:\a\" the last other character is at 3 and the size is 5, so 5 - 3 - 1 = 1 backslash
    // is added. A text of backslashes alone has all of them doubled.
    size_t last = text.find_last_not_of('\\');
    size_t trailing = last == std::string::npos ? text.size() : text.size() - last - 1;
    return "\"" + text + std::string(trailing, '\\') + "\"";
}
}  // namespace

std::string RegistryExportParams(const std::string& key, const std::string& file) {
    // The editor exports a key named without its trailing delimiter just the
    // same; a delimiter doubled before the quote would reach Windows' regedit
    // as part of the name and double it in every nested key it writes.
    const size_t end = key.find_last_not_of('\\');
    return "/s /e " + Quoted(file) + " " + Quoted(end == std::string::npos ? key : key.substr(0, end + 1));
}

}  // namespace tresorio
