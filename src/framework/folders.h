// The program's standard folders: the program folder, the user data folder
// with its sub-folders, the settings ini file and the redirect file that can
// move both. Resolved once at framework start (InitStandardFolders); the first
// use before that resolves them for the running executable.
//
// Every folder name is absolute and ends with the path delimiter ("/" here).
#pragma once
#include <string>

#include "platform/path.h"

namespace tresorio {

// Places a folder setting may name.
enum class TCustomDirPlace {
    cdpDefault,            // the program folder, unless the caller names a folder
    cdpAppDir,             // the program folder
    cdpUsrDatDir,          // the user data folder
    cdpDataDirInAppDir,    // program folder + "Data/"
    cdpSetDatDir,          // the settings folder
    cdpLogDirInAppDir,     // program folder + "Log/"
    cdpLogDirInUsrDatDir,  // user data folder + "Log/"
};

struct TStandardFolders {
    std::string ProgramFile;      // the running executable, full name
    std::string ProgramDir;       // its folder
    std::string ProgramName;      // base name without extension ("tresorio")
    std::string CallDir;          // the current folder when the program started
    std::string SystemTempDir;    // $TMPDIR or /tmp/
    std::string RedirectFile;     // ProgramDir + ProgramName + ".set.ini"
    std::string UserDataDir;      // redirected or the program folder
    std::string SettingsDir;      // the folder of the settings ini file
    std::string LocalDataDir;     // UserDataDir + "LocalData/" (Forms.ini)
    std::string TemplatesDir;     // UserDataDir + "Templates/"
    std::string TransformDir;     // UserDataDir + "Transform/"
    std::string DefaultBackupDir; // UserDataDir + "Backup/"
    std::string ExportDir;        // UserDataDir + "Export/"
    std::string ImportDir;        // UserDataDir + "Import/"
    std::string SettingsIniFile;  // the settings ini, full name
};

// Process-wide state: the resolved folders; set once by framework start (InitStandardFolders)
// or by a test, before anything reads them.
// What start-up (or a test) tells the resolver; empty fields mean "the
// process's own": ExecutablePath(), its base name, the current folder, $TMPDIR.
struct TFolderSetup {
    std::string ExecutablePath;
    std::string ProgramName;
    std::string CallDir;
    std::string SystemTempDir;
};

// Resolves every folder (reads the redirect file) and keeps the result for the
// life of the process; a second call resolves again.
void InitStandardFolders(const TFolderSetup& setup = {});
// Forgets the resolved folders (tests); the next use resolves them again.
void ResetStandardFolders();
bool StandardFoldersInitialized();
// The resolved folders (resolving for the running program on first use).
const TStandardFolders& StandardFolders();

// Shorthands.
std::string ProgramDir();
std::string ProgramName();
std::string UserDataDir();
std::string SettingsIniFile();
std::string DefaultBackupDir();
std::string LocalDataDir();

// The folder of a place; for cdpDefault a non-empty `callerDir` wins.
std::string CustomDirPlace(TCustomDirPlace place, const std::string& callerDir = "");

// The path helpers (ResolveRelativeDir, NormalizePath, ...) are in platform/path.h.

}  // namespace tresorio
