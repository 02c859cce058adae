/*
 * Reads and writes single values or whole sections of ini files, opening the file anew on each
 * call. The typed readers and writers convert to and from text and go through ReadIniString and
 * the string form of WriteIniValue, so default writing, quoting and checks stay in one place. Two
 * special keys address a complete section, as key=value lines or as a plain list.
 */
#include "framework/settings.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "framework/ini_file.h"
#include "framework/settings_lines.h"
#include "platform/text.h"

namespace tresorio {

namespace {

bool WritesDefault(unsigned flags, const TIniFileQV& ini) {
    return (flags & iniWriteDefault) || ((flags & iniWriteDefaultIfFileExists) && ini.FileExisted());
}

// A value that begins or ends with a blank keeps it only inside quotes.
std::string QuoteIfNeeded(const std::string& value) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!value.empty() && (blank(value.front()) || blank(value.back()))) return "\"" + value + "\"";
    return value;
}

// Replaces the section's lines; an empty text leaves no section.
void WriteSectionLines(TIniText& ini, const std::string& section, const std::string& text, bool asList) {
    // Erased first, so keys missing from the new text do not survive.
    ini.EraseSection(section);
    std::vector<std::string> lines = SplitSettingLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        // List items are stored under the keys 0, 1, 2 and so on, in the order of the lines.
        if (asList) {
            ini.WriteString(section, std::to_string(i), QuoteIfNeeded(lines[i]));
            continue;
        }
        // Splits at the first "=", so "a=b=c" stores "b=c" under "a". Lines without "=" or with a
        // blank key are skipped.
        size_t eq = lines[i].find('=');
        if (eq == std::string::npos || Trim(lines[i].substr(0, eq)).empty()) continue;
        ini.WriteString(section, lines[i].substr(0, eq), QuoteIfNeeded(Trim(lines[i].substr(eq + 1))));
    }
}

bool SaveIni(TIniFileQV& ini, std::string* error) {
    ini.AutoCreateDir = true;
    return ini.Save(error);
}

}  // namespace

// An empty name means the program's settings file; a relative one is resolved against the
// program's directory.
std::string IniFileFullName(const std::string& fileName) {
    if (fileName.empty()) return SettingsIniFile();
    return ResolveRelativeFile(fileName, ProgramDir());
}

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def,
                          const std::string& fileName, unsigned flags) {
    TIniFileQV ini(IniFileFullName(fileName));
    bool writeDefault = WritesDefault(flags, ini);
    bool whole = key == kIniWholeSection, list = key == kIniSectionList;
    if (whole || list) {
        // An existing section wins over the default, even when it holds no values.
        if (ini.Ini().SectionExists(section))
            return SettingValuesAsText(ini.Ini().ReadSection(section), list);
        if (writeDefault && !def.empty()) {
            WriteSectionLines(ini.Ini(), section, def, list);
            SaveIni(ini, nullptr);
        }
        return def;
    }
    // Existence is tested separately, so a key with an empty value returns that value and is not
    // overwritten by the default.
    if (ini.Ini().KeyExists(section, key)) return ini.Ini().ReadString(section, key, def);
    if (writeDefault) {
        ini.Ini().WriteString(section, key, QuoteIfNeeded(def));
        // A failed save is ignored: the caller gets the default either way.
        SaveIni(ini, nullptr);
    }
    return def;
}

// Ignores case and surrounding blanks, so " ANO " is true. Any other text, including an empty one,
// gives the default.
bool StrToBoolDef(const std::string& text, bool def) {
    std::string t = Utf8Lower(Trim(text));
    if (t == "1" || t == "true" || t == "ano" || t == "yes") return true;
    if (t == "0" || t == "false" || t == "ne" || t == "no" || t == "not") return false;
    return def;
}

bool ReadIniBool(const std::string& section, const std::string& key, bool def, const std::string& fileName,
                 unsigned flags) {
    return StrToBoolDef(ReadIniString(section, key, def ? "1" : "0", fileName, flags), def);
}

int64_t ReadIniInt64(const std::string& section, const std::string& key, int64_t def,
                     const std::string& fileName, unsigned flags) {
    std::string t = Trim(ReadIniString(section, key, std::to_string(def), fileName, flags));
    const char* b = t.data();
    // std::from_chars does not accept a leading plus, so it is skipped here.
    if (!t.empty() && t[0] == '+') ++b;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    // The whole text must be a number that fits: "12abc", an empty value and an overflow all give
    // the default.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return def;
    return v;
}

int ReadIniInteger(const std::string& section, const std::string& key, int def, const std::string& fileName,
                   unsigned flags) {
    int64_t v = ReadIniInt64(section, key, def, fileName, flags);
    // Checked before narrowing; 4294967297 would otherwise typically turn into 1.
    if (v < INT32_MIN || v > INT32_MAX) return def;
    return int(v);
}

// Returns true without saving when the file already holds the value. False means that a part was
// refused or the save failed.
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName, unsigned /*flags*/, std::string* error) {
    bool whole = key == kIniWholeSection, list = key == kIniSectionList;
    // A line break (or a "=" in a key, a "]" in a section) would end the line
    // early and let the rest of the text become lines of its own.
    if (section.find_first_of("]\r\n") != std::string::npos || key.find_first_of("=\r\n") != std::string::npos ||
        (!whole && !list && value.find_first_of("\r\n") != std::string::npos)) {
        if (error) *error = "Invalid ini value for [" + section + "] " + key;
        return false;
    }
    TIniFileQV ini(IniFileFullName(fileName));
    if (whole || list) {
        std::string current = SettingValuesAsText(ini.Ini().ReadSection(section), list);
        // The wanted text goes through the same split and join as stored lines, so differences in
        // line format alone need not cause a write.
        std::string wanted = JoinSettingLines(SplitSettingLines(value));
        // An empty value never stops here; it goes on to erase the section.
        if (!value.empty() && current == wanted && ini.Ini().SectionExists(section)) return true;
        WriteSectionLines(ini.Ini(), section, value, list);
        return SaveIni(ini, error);
    }
    // The fallback must differ from the value, so that a missing key does not look unchanged.
    // Writing "" compares with "!" and creates the key; writing "x" compares with "".
    std::string current = ini.Ini().ReadString(section, key, value.empty() ? "!" : "");
    if (current == value) return true;
    ini.Ini().WriteString(section, key, QuoteIfNeeded(value));
    return SaveIni(ini, error);
}

// Without this overload a string literal would choose the bool version, because pointer to bool is
// a built-in conversion and is preferred over building a std::string. A null pointer is written as
// an empty value.
bool WriteIniValue(const std::string& section, const std::string& key, const char* value,
                   const std::string& fileName, unsigned flags, std::string* error) {
    return WriteIniValue(section, key, std::string(value ? value : ""), fileName, flags, error);
}

bool WriteIniValue(const std::string& section, const std::string& key, int value, const std::string& fileName,
                   unsigned flags, std::string* error) {
    return WriteIniValue(section, key, std::to_string(value), fileName, flags, error);
}

bool WriteIniValue(const std::string& section, const std::string& key, int64_t value,
                   const std::string& fileName, unsigned flags, std::string* error) {
    return WriteIniValue(section, key, std::to_string(value), fileName, flags, error);
}

bool WriteIniValue(const std::string& section, const std::string& key, bool value, const std::string& fileName,
                   unsigned flags, std::string* error) {
    // Writes the same "1" and "0" that StrToBoolDef reads back.
    return WriteIniValue(section, key, std::string(value ? "1" : "0"), fileName, flags, error);
}

}  // namespace tresorio
