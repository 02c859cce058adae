/*
 * Works out where the program keeps its files and serves the result from one pointer guarded by a
 * mutex. Resolve fills a whole TStandardFolders in a fixed order, because later steps build on
 * earlier fields: program folder, redirect file, user data folder, then settings folder.
 * InitStandardFolders replaces the stored result, StandardFolders resolves on first use, and the
 * shorthands copy single fields out of it. A reference from StandardFolders points into the stored
 * object, so it must not be kept across InitStandardFolders or ResetStandardFolders.
 */
#include "framework/folders.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "framework/ini_file.h"
#include "framework/path_names.h"
#include "framework/settings_defaults.h"
#include "platform/command_line.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"

namespace tresorio {

namespace {

std::mutex gMutex;
std::unique_ptr<TStandardFolders> gFolders;

// Cuts at the last dot only: "a.b.exe" gives "a.b". A dot in first place is part of the name, so
// ".tool" stays whole.
std::string BaseNameNoExt(const std::string& file) {
    std::string n = NameOfPath(file);
    size_t dot = n.rfind('.');
    return (dot == std::string::npos || dot == 0) ? n : n.substr(0, dot);
}

// The folder `name` inside `dir` (which ends with a delimiter), with its own.
std::string SubFolder(const std::string& dir, const char* name) { return dir + name + kPathDelimiter; }

// Also runs while Resolve is still filling `f`, so it reads only the record passed in, and an
// empty UserDataDir falls back to the program folder.
std::string PlaceFor(TCustomDirPlace place, const TStandardFolders& f, const std::string& callerDir) {
    switch (place) {
        case TCustomDirPlace::cdpDefault:
            return callerDir.empty() ? f.ProgramDir : ResolveRelativeDir(callerDir, f.ProgramDir);
        case TCustomDirPlace::cdpAppDir: return f.ProgramDir;
        case TCustomDirPlace::cdpUsrDatDir: return f.UserDataDir.empty() ? f.ProgramDir : f.UserDataDir;
        case TCustomDirPlace::cdpDataDirInAppDir: return SubFolder(f.ProgramDir, "Data");
        // SettingsDir is still empty when Resolve asks for the place of the ini file; "Settings/"
        // under the user data folder is used then.
        case TCustomDirPlace::cdpSetDatDir:
            return f.SettingsDir.empty() ? SubFolder(f.UserDataDir.empty() ? f.ProgramDir : f.UserDataDir, "Settings")
                                         : f.SettingsDir;
        case TCustomDirPlace::cdpLogDirInAppDir: return SubFolder(f.ProgramDir, "Log");
        case TCustomDirPlace::cdpLogDirInUsrDatDir:
            return SubFolder(f.UserDataDir.empty() ? f.ProgramDir : f.UserDataDir, "Log");
    }
    // Reached only by a value outside the enumeration.
    return f.ProgramDir;
}

TStandardFolders Resolve(const TFolderSetup& setup) {
    TStandardFolders f;
    const TApplicationQVDefaults& defs = ApplicationQVDefaults();
    f.ProgramFile = NormalizePath(setup.ExecutablePath.empty() ? ExecutablePath() : setup.ExecutablePath);
    f.ProgramDir = FolderOfPath(f.ProgramFile);
    // The folder names below are made by plain concatenation, so this one must never be empty.
    if (f.ProgramDir.empty()) f.ProgramDir.push_back('/');
    f.ProgramName = setup.ProgramName.empty() ? BaseNameNoExt(f.ProgramFile) : setup.ProgramName;
    if (!setup.CallDir.empty()) {
        f.CallDir = IncludeTrailingDelimiter(NormalizePath(setup.CallDir));
    } else {
        std::string cwd;
        f.CallDir = DirCurrentFolder(cwd) ? IncludeTrailingDelimiter(cwd) : f.ProgramDir;
    }
    if (!setup.SystemTempDir.empty()) {
        f.SystemTempDir = IncludeTrailingDelimiter(NormalizePath(setup.SystemTempDir));
    } else {
        f.SystemTempDir = IncludeTrailingDelimiter(NormalizePath(FsSystemTempDir()));
    }

    // The redirect file can move the user data folder and the settings ini.
    f.RedirectFile = f.ProgramDir + f.ProgramName + ".set.ini";
    // A missing redirect file reads as an empty ini: both values come back "" and the defaults
    // below apply.
    TIniFileQV redirect(f.RedirectFile);
    std::string usrDat = redirect.Ini().ReadString("Program", "UserDataDirectory", "");
    std::string iniName = redirect.Ini().ReadString("Program", "IniFileName", "");
    // Overrides from the program's defaults win over the redirect file.
    if (!defs.UsrDatDirDefaultOverride.empty()) usrDat = defs.UsrDatDirDefaultOverride;
    if (!defs.IniFileDefaultOverride.empty()) iniName = defs.IniFileDefaultOverride;

    f.UserDataDir = usrDat.empty() ? PlaceFor(defs.UsrDatDirDefaultLocation, f, "")
                                   : ResolveRelativeDir(usrDat, f.ProgramDir);
    f.LocalDataDir = SubFolder(f.UserDataDir, "LocalData");
    f.TemplatesDir = SubFolder(f.UserDataDir, "Templates");
    f.TransformDir = SubFolder(f.UserDataDir, "Transform");
    f.DefaultBackupDir = SubFolder(f.UserDataDir, "Backup");
    f.ExportDir = SubFolder(f.UserDataDir, "Export");
    f.ImportDir = SubFolder(f.UserDataDir, "Import");

    // Folder and name fall back separately: without a folder part the default location is used,
    // without a name part ProgramName + ".ini".
    std::string normIni = NormalizePath(iniName);
    std::string iniDir = FolderOfPath(normIni);
    std::string iniFile = NameOfPath(normIni);
    iniDir = iniDir.empty() ? PlaceFor(defs.IniFileDefaultLocation, f, "") : ResolveRelativeDir(iniDir, f.ProgramDir);
    if (iniFile.empty()) iniFile = f.ProgramName + ".ini";
    f.SettingsIniFile = iniDir + iniFile;
    // From here on the settings folder is the folder of the settings ini file.
    f.SettingsDir = iniDir;
    return f;
}

}  // namespace

void InitStandardFolders(const TFolderSetup& setup) {
    // Resolved before the lock is taken, so the file reading in Resolve doesn't hold up other
    // threads.
    auto f = std::make_unique<TStandardFolders>(Resolve(setup));
    std::lock_guard<std::mutex> lock(gMutex);
    gFolders = std::move(f);
}

void ResetStandardFolders() {
    std::lock_guard<std::mutex> lock(gMutex);
    gFolders.reset();
}

bool StandardFoldersInitialized() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gFolders != nullptr;
}

const TStandardFolders& StandardFolders() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gFolders) return *gFolders;
    }
    // Two threads may both get here and resolve. The second test under the lock keeps whichever
    // result was stored first, so a reference already handed out stays valid.
    auto f = std::make_unique<TStandardFolders>(Resolve({}));
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gFolders) gFolders = std::move(f);
    return *gFolders;
}

std::string ProgramDir() { return StandardFolders().ProgramDir; }
std::string ProgramName() { return StandardFolders().ProgramName; }
std::string UserDataDir() { return StandardFolders().UserDataDir; }
std::string SettingsIniFile() { return StandardFolders().SettingsIniFile; }
std::string DefaultBackupDir() { return StandardFolders().DefaultBackupDir; }
std::string LocalDataDir() { return StandardFolders().LocalDataDir; }

std::string CustomDirPlace(TCustomDirPlace place, const std::string& callerDir) {
    return PlaceFor(place, StandardFolders(), callerDir);
}

}  // namespace tresorio
