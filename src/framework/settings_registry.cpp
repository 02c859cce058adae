/*
 * Reads and writes settings as registry values, and chooses the store that holds them. The section
 * functions turn a section into a key below the program's root in HKEY_CURRENT_USER and exchange
 * whole sections as text through the settings_lines functions; the others take a full key path, or
 * a root and a sub-key. They reach the store through GetRegistry(), and InitRegistryFromSettings
 * builds and installs that store at start. The value functions turn registry exceptions into the
 * default or false, and those of TRegistryQV also log them.
 */
#include "framework/settings_registry.h"

#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/folders.h"
#include "framework/log.h"
#include "framework/settings.h"
#include "framework/settings_lines.h"
#include "platform/system_info.h"
#include "platform/file_registry.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// The root parsed from either path is dropped, since the callers work under HKEY_CURRENT_USER. An
// empty section gives the program's own key.
std::string SectionKey(const std::string& section) {
    TRegRoot root;
    std::string rootKey, sub;
    ParseRegPath(ProgramRegistryRoot(), root, rootKey);
    ParseRegPath(section, root, sub);
    return sub.empty() ? rootKey : rootKey + "\\" + sub;
}

// The values of a key as "name=value" lines, or by their numbers for a list.
std::string KeyAsText(Registry& reg, const std::string& key, bool asList) {
    std::vector<TRegValue> values;
    reg.EnumValues(TRegRoot::HKEY_CURRENT_USER, key, values);
    std::vector<std::pair<std::string, std::string>> named;
    named.reserve(values.size());
    for (const TRegValue& v : values) named.emplace_back(v.name, v.AsString());
    return SettingValuesAsText(named, asList);
}

bool WriteKeyLines(Registry& reg, const std::string& key, const std::string& text, bool asList) {
    std::vector<Registry::Change> changes;
    // The deletion must come first in the batch: it removes old values that the new text lacks,
    // and after the writes it would remove the new ones. With an empty text it is the only change.
    Registry::Change del;
    del.kind = Registry::Change::ckDeleteKey;
    del.subKey = key;
    changes.push_back(del);
    std::vector<std::string> lines = SplitSettingLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        Registry::Change c;
        c.kind = Registry::Change::ckWriteValue;
        c.subKey = key;
        if (asList) {
            // Empty lines are stored too, so that the lines after them keep their numbers.
            c.value = TRegValue::String(std::to_string(i), lines[i]);
        } else {
            size_t eq = lines[i].find('=');
            // Lines without a "=" or with a blank name are skipped. The split is at the first "=",
            // so "path=a=b" stores "a=b" under "path".
            if (eq == std::string::npos || Trim(lines[i].substr(0, eq)).empty()) continue;
            c.value = TRegValue::String(Trim(lines[i].substr(0, eq)), Trim(lines[i].substr(eq + 1)));
        }
        changes.push_back(c);
    }
    return reg.Apply(changes);
}

}  // namespace

std::string ProgramRegistryRoot() { return "HKEY_CURRENT_USER\\SOFTWARE\\QVAPPS\\" + ProgramName() + "\\"; }

std::string ReadRegIniString(const std::string& section, const std::string& key, const std::string& def,
                             unsigned flags) {
    try {
        Registry& reg = GetRegistry();
        std::string k = SectionKey(section);
        // Here the section's key takes the place of the file that iniWriteDefaultIfFileExists asks
        // for.
        bool writeDefault = (flags & iniWriteDefault) ||
                            ((flags & iniWriteDefaultIfFileExists) && reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, k));
        bool whole = key == kIniWholeSection, list = key == kIniSectionList;
        if (whole || list) {
            if (reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, k)) return KeyAsText(reg, k, list);
            if (writeDefault && !def.empty()) WriteKeyLines(reg, k, def, list);
            return def;
        }
        TRegValue v;
        // A stored empty value is returned as it is, not replaced by the default.
        if (reg.ReadValue(TRegRoot::HKEY_CURRENT_USER, k, key, v)) return v.AsString();
        // The result is not checked: the caller gets the default whether or not it could be
        // stored.
        if (writeDefault) reg.WriteValue(TRegRoot::HKEY_CURRENT_USER, k, TRegValue::String(key, def));
    } catch (const std::exception&) {
        // A registry that cannot be opened reads as empty.
    }
    return def;
}

// Tells a missing value from one that merely equals the default, which the text from
// ReadRegIniString cannot show.
bool RegIniValueStored(const std::string& section, const std::string& key) {
    try {
        TRegValue v;
        return GetRegistry().ReadValue(TRegRoot::HKEY_CURRENT_USER, SectionKey(section), key, v);
    } catch (const std::exception&) {
        return false;  // as ReadRegIniString: a registry that cannot be opened holds nothing
    }
}

bool WriteRegIniValue(const std::string& section, const std::string& key, const std::string& value,
                      unsigned /*flags*/) {
    try {
        Registry& reg = GetRegistry();
        std::string k = SectionKey(section);
        bool whole = key == kIniWholeSection, list = key == kIniSectionList;
        if (whole || list) {
            bool exists = reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, k);
            // Splitting and joining brings the new text to the line form KeyAsText returns:
            // "a=1\r\nb=2\r\n" becomes "a=1\nb=2". An empty text skips the comparison, so it
            // always reaches WriteKeyLines, which then deletes the key.
            if (!value.empty() && exists && KeyAsText(reg, k, list) == JoinSettingLines(SplitSettingLines(value))) return true;
            return WriteKeyLines(reg, k, value, list);
        }
        TRegValue v;
        bool found = reg.ReadValue(TRegRoot::HKEY_CURRENT_USER, k, key, v);
        // Testing found lets an empty text be stored where there was no value. Only the texts are
        // compared, so a stored value of another type with the same text keeps its type.
        if (found && v.AsString() == value) return true;
        return reg.WriteValue(TRegRoot::HKEY_CURRENT_USER, k, TRegValue::String(key, value));
    } catch (const std::exception&) {
        return false;
    }
}

std::string ReadRegString(const std::string& fullKeyPath, const std::string& valueName, const std::string& def,
                          TRegView view) {
    try {
        TRegRoot root;
        std::string sub;
        ParseRegPath(fullKeyPath, root, sub);
        TRegValue v;
        if (!GetRegistry().ReadValue(root, sub, valueName, v, view)) return def;
        return v.AsString();
    } catch (const std::exception&) {
        return def;
    }
}

bool TRegistryQV::SetRegString(const std::string& fullKeyPath, const std::string& valueName, TRegView view,
                               const std::string& value) {
    try {
        TRegRoot root;
        std::string sub;
        ParseRegPath(fullKeyPath, root, sub);
        return GetRegistry().WriteValue(root, sub, TRegValue::String(valueName, value), view);
    } catch (const std::exception& e) {
        GlobalLogException(e, "SRSTR", 0);
        return false;
    }
}

bool TRegistryQV::SetRegData(TRegRoot root, const std::string& subKey, TRegView view, int dataType,
                             const std::string& value, const std::string& valueName) {
    try {
        Registry& reg = GetRegistry();
        uint32_t type = REG_SZ;
        if (dataType == 0) {
            TRegValue old;
            if (reg.ReadValue(root, subKey, valueName, old, view)) type = old.type;
        } else if (dataType == 1 || dataType == 2) {
            type = dataType == 1 ? REG_SZ : REG_EXPAND_SZ;
        } else if (dataType == 3) {
            type = REG_DWORD;
        } else {
            return false;
        }
        if (type == REG_DWORD || type == REG_QWORD) {
            std::string t = Trim(value);
            int64_t n = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            // The whole trimmed text must be a number: " 42 " is stored as 42, while "42 kg", "+5"
            // and an empty text write nothing.
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return false;
            TRegValue v = type == REG_DWORD ? TRegValue::Dword(valueName, uint32_t(n))
                                            : TRegValue::Qword(valueName, uint64_t(n));
            return reg.WriteValue(root, subKey, v, view);
        }
        // Reached with dataType 0 when the old value is neither a text nor one of the two integer
        // types; it is then replaced by a plain string.
        if (type != REG_SZ && type != REG_EXPAND_SZ) type = REG_SZ;
        return reg.WriteValue(root, subKey, TRegValue::String(valueName, value, type), view);
    } catch (const std::exception& e) {
        GlobalLogException(e, "SRSTR", 0);
        return false;
    }
}

bool TRegistryQV::CreateRegKeyIfNotExist(const std::string& fullKeyPath, bool /*setFullRights*/, TRegView view) {
    try {
        TRegRoot root;
        std::string sub;
        ParseRegPath(fullKeyPath, root, sub);
        Registry& reg = GetRegistry();
        // An existing key counts as success, and CreateKey is not called for it.
        return reg.KeyExists(root, sub, view) || reg.CreateKey(root, sub, view);
    } catch (const std::exception& e) {
        GlobalLogException(e, "CRREGKEY", 0);
        return false;
    }
}

void RouteRegistryReportsToLog() {
    // The lambda captures nothing, so it may stay installed for the whole run.
    SetRegistryReport([](const std::string& text) { GlobalLog(nullptr, 135, text); });
}

std::string RegistryDirectoryFromSettings() {
    // The variable is used exactly as given, neither trimmed nor resolved against the program
    // folder, and the ini file is then not read.
    if (std::string env = EnvironmentValue("TRESORIO_REGISTRY_DIR"); !env.empty()) return env;
    std::string dir = Trim(ReadIniString("Registry", "Directory", ""));
    if (dir.empty()) return DefaultRegistryDirectory();
    std::string resolved = ResolveRelativeDir(dir, ProgramDir());
    // Takes off the last character, relying on ResolveRelativeDir to end its result with a
    // separator: "/srv/reg/" becomes "/srv/reg", while a lone "/" stays.
    return resolved.size() > 1 ? resolved.substr(0, resolved.size() - 1) : resolved;
}

void InitRegistryFromSettings() {
    static std::mutex mutex;
    // Owns the installed store, as SetRegistry is given only a raw pointer.
    static std::unique_ptr<Registry> registry;
    std::lock_guard<std::mutex> lock(mutex);
    auto next = CreateRegistryStore(RegistryDirectoryFromSettings());
    // The new store is installed before the old one is destroyed, so the installed pointer never
    // refers to a destroyed store. A Registry reference kept from before this call must not be
    // used after it.
    SetRegistry(next.get());
    registry = std::move(next);  // the previous store is no longer installed
    RouteRegistryReportsToLog();
}

}  // namespace tresorio
