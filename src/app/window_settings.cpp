/*
 * Moves the window's settings between a plain struct and two sections of the ini file, one key per
 * field. Load and save spell the key names separately, so a key renamed in one must be renamed in
 * the other. The restore mode, packing, portable copy and theme settings bypass the struct and are
 * read one by one.
 */
#include "app/window_settings.h"

#include "framework/folders.h"
#include "framework/settings.h"

namespace tresorio {

namespace {
constexpr const char* kGeneral = "General";
constexpr const char* kIncludeExt = "IncludeExt";
}  // namespace

TWindowSettings LoadWindowSettings(const TWindowSettings& design) {
    TWindowSettings s;
    s.GBAKBefore = ReadIniBool(kGeneral, "GBAKBefore", design.GBAKBefore);
    // The fallback is DefaultBackupDir(), not design.DefaultDir, so a folder set in the design has
    // no effect here.
    s.DefaultDir = ReadIniString(kGeneral, "DefaultDir", DefaultBackupDir());
    s.IncLOG = ReadIniBool(kIncludeExt, "LOG", design.IncLOG);
    s.IncSQL = ReadIniBool(kIncludeExt, "SQL", design.IncSQL);
    s.IncERR = ReadIniBool(kIncludeExt, "ERR", design.IncERR);
    s.IncFBK = ReadIniBool(kIncludeExt, "FBK", design.IncFBK);
    return s;
}

void SaveWindowSettings(const TWindowSettings& s) {
    if (s.DefaultDir != DefaultBackupDir()) WriteIniValue(kGeneral, "DefaultDir", s.DefaultDir);
    WriteIniValue(kGeneral, "GBAKBefore", s.GBAKBefore);
    WriteIniValue(kIncludeExt, "LOG", s.IncLOG);
    WriteIniValue(kIncludeExt, "SQL", s.IncSQL);
    WriteIniValue(kIncludeExt, "ERR", s.IncERR);
    WriteIniValue(kIncludeExt, "FBK", s.IncFBK);
}

bool ReadUserRestoreMode(bool shiftAndCtrlHeld) {
    // Read in its own statement, so the missing key is written even when Shift and Ctrl already
    // decide the answer.
    bool stored = ReadIniBool(kGeneral, "UserRestoreMode", false, "", iniWriteDefault);
    return stored || shiftAndCtrlHeld;
}

bool ReadLzma2BlocksSetting() { return ReadIniBool(kGeneral, "LZMA2Blocks", false); }

bool ReadPortableDatabaseSetting() { return ReadIniBool(kGeneral, "PortableDatabase", false); }

std::string ReadThemeSetting() { return ReadIniString(kGeneral, "Theme", kDefaultTheme); }

bool WriteThemeSetting(const std::string& name) { return WriteIniValue(kGeneral, "Theme", name); }

std::string StyleMenuCaption(const std::string& name) { return "Přepnout na [" + name + "]"; }

}  // namespace tresorio
