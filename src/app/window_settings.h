// The main window's own settings in the settings ini file: the default backup
// folder, the GBAK switch, the four include switches of the backup, the
// restore mode and the visual style.
#pragma once
#include <string>

namespace tresorio {

struct TWindowSettings {
    std::string DefaultDir;  // [General] DefaultDir (default: DefaultBackupDir)
    bool GBAKBefore = false; // [General] GBAKBefore
    bool IncLOG = true;      // [IncludeExt] LOG
    bool IncSQL = true;      // [IncludeExt] SQL
    bool IncERR = true;      // [IncludeExt] ERR
    bool IncFBK = false;     // [IncludeExt] FBK
    bool operator==(const TWindowSettings&) const = default;
};

// Reads the settings; each missing key takes its value from `design` (the
// window's design), "DefaultDir" taken as stored, without normalising.
// Reading writes nothing back.
TWindowSettings LoadWindowSettings(const TWindowSettings& design = {});
// Writes the settings. "DefaultDir" is written only when it differs from
// DefaultBackupDir (case counts): set back to the default, the value stored
// before stays.
void SaveWindowSettings(const TWindowSettings& settings);

// [General] UserRestoreMode, written as "0" when missing; Shift and Ctrl held
// together ask before each part of the restore whatever is stored.
bool ReadUserRestoreMode(bool shiftAndCtrlHeld);

// The visual style: [General] Theme, "Golden Graphite" unless set.
inline const char* const kDefaultTheme = "Golden Graphite";
std::string ReadThemeSetting();
// "LZMA2Blocks" of [General]: a backup packs its large files (the database)
// in LZMA2 blocks on every core instead of one LZMA stream. Off unless set.
bool ReadLzma2BlocksSetting();
// "PortableDatabase" of [General]: a backup also writes a gbak backup of the
// database (D/N.portable.fbk) that the data part carries, for a newer
// Firebird to restore with gbak -c. Off unless set.
bool ReadPortableDatabaseSetting();
bool WriteThemeSetting(const std::string& name);
// The caption of a style in the style menu: "Přepnout na [" + name + "]".
std::string StyleMenuCaption(const std::string& name);
inline const char* const kRestartForStyleText = "Pro dokončení změny restartujte aplikaci";

}  // namespace tresorio
