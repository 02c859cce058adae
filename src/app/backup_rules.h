// The rules of a backup that need no installation: which files stay out of
// it, whether the data folder lies in the program folder, the generated file
// names and the registry keys exported with it.
#pragma once
#include <string>
#include <vector>

#include "app/window_settings.h"
#include "files/staged_tree.h"
#include "framework/log_time.h"
#include "platform/path.h"

namespace tresorio {

// The names inside a backup file.
inline const char* const kBackupBinArchive = "KorviBin.7z";
inline const char* const kBackupDataArchive = "KorviData.7z";

// The folder a restore unpacks into before it puts the parts back. Whatever
// the include options say, a folder of this name is never packed, at any depth.
inline const char* const kRestoreStagingDirName = kSwapDirName;
// The name mask that keeps that folder out, wherever it stands.
inline std::string RestoreStagingMask() {
    return kPathDelimiter + std::string(kRestoreStagingDirName) + kPathDelimiter;
}

// The exclusion masks, ";"-separated: the full list with the entries of each
// checked include option (IncLOG, IncERR, IncSQL, IncFBK) removed, one trailing ";" dropped. "*.7z" always stays.
std::string BackupExcludeMasks(const TWindowSettings& includes);
// Appended to the masks when the data folder lies in the program folder.
inline const char* const kDataInsideProgramMask = ";.\\KorviData\\*.*";
// True when the data folder begins with the program folder, case counting.
bool DataInsideProgram(const std::string& programDir, const std::string& dataDir);

// prefix part (the prefix with "_" appended, or "") + version + "_" + the
// local time `at` as "yyyymmdd_hhnnss" + ".7z".
std::string GeneratedBackupName(const std::string& prefixPart, const std::string& version, TDateTime at);

// The registry keys a backup exports, and the files they go to.
std::string KorviRegKeyLocalMachine();
std::string KorviRegKeyCurrentUser();
struct TRegistryExport {
    std::string key;
    std::string file;  // name in the program folder
};
const std::vector<TRegistryExport>& BackupRegistryExports();
// The registry editor's parameters for one export.
std::string RegistryExportParams(const std::string& key, const std::string& file);

}  // namespace tresorio
