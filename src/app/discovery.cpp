// Installation discovery: the program folder from the product's uninstall
// entry (or the operator), the data folder from its ini file, the version from
// the first of its executables that has one.
#include "app/discovery.h"

#include "app/korvi_tresorio.h"
#include "framework/dialogs.h"
#include "framework/err.h"
#include "framework/file_ver.h"
#include "framework/folders.h"
#include "framework/ini_file.h"
#include "framework/settings.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace tresorio {

const std::vector<std::string>& KorviVersionSources() {
    static const std::vector<std::string> sources = {"KServerSvc.exe", "KServer.exe",    "Korvi.exe",
                                                     "Duvezododere.exe", "KorviOrmSvc.exe", "KorviOrm.exe",
                                                     "KPrnServerSvc.exe", "KPrnServer.exe"};
    return sources;
}

std::string ResolveKorviDataDir(const std::string& value, const std::string& programDir) {
    return ResolveRelativeDir(value.empty() ? "." : value, programDir);
}

// A missing key is no error: DiscoverInstallation hands the "" to ResolveKorviDataDir, which takes
// it for the program folder.
std::string ReadKorviUserDataDirectory(const std::string& iniFile) {
    return TIniFileQV(iniFile).Ini().ReadString(kKorviIniSection, kKorviUserDataKey, "");
}

bool WriteKorviUserDataDirectory(const std::string& iniFile, const std::string& value, std::string* error) {
    return WriteIniValue(kKorviIniSection, kKorviUserDataKey, value, iniFile, 0, error);
}

// Files that are absent and files whose version text is blank are passed over, and the first
// usable text ends the search. The file name is simply appended, so programDir must end with a
// delimiter.
std::string ReadKorviVersion(const std::string& programDir) {
    std::string version;
    for (const std::string& source : KorviVersionSources()) {
        std::string file = programDir + source;
        if (FsExists(file)) version = FileVersionText(file, false);
        if (!Trim(version).empty()) break;
    }
    return version;
}

std::string TKorviTresorio::GetKorviInstallLocation(bool reread) {
    // An empty result is cached as well, so a failed lookup is not repeated until reread is true.
    // A folder the operator picks later does not get into this cache.
    if (!fInstallLocation || reread) {
        std::string location;
        GetRegistry().ReadString(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey, kKorviInstallLocationValue,
                                 location);
        location = IncludeTrailingDelimiter(NormalizePath(Trim(location)));
        // An entry whose folder is gone counts as no entry, which makes DiscoverInstallation ask
        // the operator.
        if (!FsDirExists(location)) location.clear();
        fInstallLocation = location;
    }
    return *fInstallLocation;
}

// Fills the folder and version fields that later steps use, such as the proposed backup name.
// After a restore it is called with clearLog false, so the log of that restore stays in the pane.
void TKorviTresorio::DiscoverInstallation(bool clearLog, bool logInfo) {
    if (clearLog) fView.LogClear();
    KorviDirName = GetKorviInstallLocation(false);
    if (KorviDirName.empty()) {
        FolderDialog(nullptr, "Vyberte složku s instalací programu Korvi:",
                     SpecialFolder(TSpecialFolder::sfProgramFiles) + "Korvi", KorviDirName);
    }
    // Cancelled: the current folder of the process.
    KorviDirName = ResolveRelativeDir(KorviDirName.empty() ? "." : KorviDirName, StandardFolders().CallDir);
    std::string iniFile = KorviDirName + kKorviIniName;
    // For a folder picked by hand this is the one check here that it holds the program, and it
    // comes before the data folder is derived from the file.
    if (!FsFileExists(iniFile)) FatalAppExitQV("Nenalezen " + KorviDirName + kKorviIniName + " !");

    // KorviDirName must already be resolved at this point: it is the base for a relative data
    // folder and the prefix of the executables' paths.
    KorviDirDATAName = ResolveKorviDataDir(ReadKorviUserDataDirectory(iniFile), KorviDirName);
    KorviActualVerStr = ReadKorviVersion(KorviDirName);
    if (logInfo) {
        AddLogLine("Adresář aplikace Korvi je: " + KorviDirName);
        AddLogLine("Datový adresář aplikace Korvi je: " + KorviDirDATAName);
        AddLogLine("Instalovaná verze Korvi je : " + KorviActualVerStr);
        AddLogLine("");
    }
}

}  // namespace tresorio
