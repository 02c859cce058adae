/*
 * Asks the operator for the file of a backup or a restore. A backup passes through the prefix
 * prompt first, whose answer feeds the proposed file name; a restore goes straight to the open
 * dialog. A confirmed choice reaches the caller's string, the view's field and the remembered
 * folder, while a cancelled dialog leaves the field and the remembered folder alone.
 */
#include "app/file_choosers.h"

#include "app/backup_rules.h"
#include "app/korvi_tresorio.h"
#include "app/window_folders.h"
#include "files/file_utils.h"
#include "files/path_macros.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/path_names.h"
#include "framework/settings_registry.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// A control character in the computer's name makes it no proposal.
std::string ProposedPrefix() {
    std::string name = Trim(ComputerName());
    // Unsigned, so that bytes above 127, as in accented letters, do not compare as negative and
    // count as control characters.
    for (unsigned char c : name)
        if (c < 32) return "";
    return name;
}

}  // namespace

bool AskBackupPrefix(Sender owner, std::string& prefix) {
    const std::string section = "KorviBackup", key = "BackupPrefix";
    // An empty prefix the operator stored stays empty; only none at all
    // brings the computer's name.
    prefix = RegIniValueStored(section, key) ? ReadRegIniString(section, key, "") : ProposedPrefix();
    bool confirmed = InputQueryEx(owner, "Zadejte text", "Předpona zálohy (např. Hotel Horal)", "", prefix);
    // Stored before the "_" is appended: "Hotel" is kept and "Hotel_" returned, so the next prompt
    // does not start from "Hotel_" and grow to "Hotel__".
    WriteRegIniValue(section, key, prefix);
    if (!prefix.empty()) prefix += "_";
    return confirmed;
}

std::string InitialBackupFolder(const TActionRequest& request) {
    std::string dir = RememberedFolders::Lookup(RememberedFolders::kKorviBackup, request.shiftHeld);
    if (dir.empty()) {
        const std::string& field = request.settings.DefaultDir;
        // Macros are expanded before the result is resolved against the program folder. A
        // remembered folder skips this block and is returned without being created.
        dir = ResolveRelativeDir(PathMacrosExpanded(field.empty() ? DefaultBackupDir() : field), ProgramDir());
        CreateDirIfNotExists(dir);
    }
    return dir;
}

bool ChooseBackupTargetFile(TKorviTresorio& inst, const TActionRequest& request, std::string& chosen) {
    std::string prefix;
    if (!AskBackupPrefix(&inst, prefix)) return false;
    if (!SaveFileDialog(&inst, "7z", chosen, GeneratedBackupName(prefix, inst.KorviActualVerStr, NowDateTime()),
                        fdoOverwritePrompt | fdoPathMustExist, "Zálohovat do souboru...", InitialBackupFolder(request)))
        return false;
    inst.View().SetChosenFile(true, chosen);
    RememberedFolders::Remember(RememberedFolders::kKorviBackup, FolderOfPath(chosen), request.shiftHeld);
    return true;
}

bool ChooseRestoreSourceFile(TKorviTresorio& inst, const TActionRequest& request, std::string& chosen) {
    if (!OpenFileDialog(&inst, "7z", chosen, "", fdoMustExist, "Obnovit ze souboru", InitialBackupFolder(request)))
        return false;
    // A restore from the list leaves the source field as it was.
    if (request.action != waRestoreFromList) inst.View().SetChosenFile(false, chosen);
    // The same shiftHeld goes to Lookup in InitialBackupFolder, so a folder is stored and looked
    // up under the same Shift state.
    RememberedFolders::Remember(RememberedFolders::kKorviBackup, FolderOfPath(chosen), request.shiftHeld);
    return true;
}

}  // namespace tresorio
