// Settings kept in the registry: the program's own values under
// ProgramRegistryRoot (a section is a sub-key, a key is a value name) and
// single values addressed by one full key path. Reads give the default on any
// failure; writes answer false.
#pragma once
#include <string>

#include "platform/registry.h"

namespace tresorio {

// "HKEY_CURRENT_USER\SOFTWARE\QVAPPS\" + program name + "\".
std::string ProgramRegistryRoot();

// The value helpers of settings.h on the program's registry values (the same
// flags, the same "*" and "**" keys, a value written only when it changes).
std::string ReadRegIniString(const std::string& section, const std::string& key, const std::string& def,
                             unsigned flags = 0);
bool WriteRegIniValue(const std::string& section, const std::string& key, const std::string& value,
                      unsigned flags = 0);
// Whether the program's registry holds the value at all (an empty one counts).
bool RegIniValueStored(const std::string& section, const std::string& key);

// One string value by its full key path ("HKLM\..." or a path below
// HKEY_CURRENT_USER); the default when the key or value is missing or unreadable.
std::string ReadRegString(const std::string& fullKeyPath, const std::string& valueName, const std::string& def,
                          TRegView view = TRegView::rvDefault);

// Writes through the registry the program uses (GetRegistry()).
class TRegistryQV {
public:
    // Writes a string value, creating the key.
    static bool SetRegString(const std::string& fullKeyPath, const std::string& valueName, TRegView view,
                             const std::string& value);
    // dataType 1 and 2 write text (REG_SZ, REG_EXPAND_SZ), 3 a 32-bit integer
    // (REG_DWORD; a text that is no number fails), 0 keeps the type of an
    // existing value (text when there is none).
    static bool SetRegData(TRegRoot root, const std::string& subKey, TRegView view, int dataType,
                           const std::string& value, const std::string& valueName);
    // Creates the key when missing. The rights flag asks that every local user
    // may change the key; the file store grants access by its folder's
    // permissions, so the flag changes nothing there.
    static bool CreateRegKeyIfNotExist(const std::string& fullKeyPath, bool setFullRights,
                                       TRegView view = TRegView::rvDefault);
};

// Sends the registry store's reports (a damaged hive file) to the log.
void RouteRegistryReportsToLog();

// The folder of the registry store: $TRESORIO_REGISTRY_DIR when set, else the
// settings ini's [Registry] "Directory" (relative to the program folder), else
// /var/lib/tresorio/registry.
std::string RegistryDirectoryFromSettings();
// Framework start: makes a FileRegistry in that folder the program's registry
// and routes its reports to the log. Process-wide state: the store it made,
// kept until the next call replaces it.
void InitRegistryFromSettings();

}  // namespace tresorio
