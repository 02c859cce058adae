// Reading and writing single settings: a section, a key and a default, in the
// settings ini file or another ini file. Every call opens the file, does its
// work and closes it; nothing is cached between calls. A missing, unreadable or
// malformed file reads as empty, so every read then returns its default.
#pragma once
#include <cstdint>
#include <string>

#include "framework/folders.h"
#include "framework/settings_defaults.h"

namespace tresorio {

// Flags of the value helpers.
enum TIniFlags : unsigned {
    iniNone = 0,
    iniWriteDefault = 4,              // a missing key is written with the default
    iniWriteDefaultIfFileExists = 8,  // the same, only when the file already exists
};

// Special keys: "*" reads or writes the whole section as "name=value" lines;
// "**" reads or writes it as a list whose keys are the line numbers 0, 1, 2 ...
// Lines are separated by "\n" ("\r\n" is accepted when writing).
inline constexpr const char* kIniWholeSection = "*";
inline constexpr const char* kIniSectionList = "**";

// The full name of an ini file named by a caller: "" = the settings ini file;
// a relative name is taken against the program folder.
std::string IniFileFullName(const std::string& fileName);

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def,
                          const std::string& fileName = "", unsigned flags = 0);
// "1", "true", "ano", "yes" are true; "0", "false", "ne", "no", "not" are false
// (without case, blanks around ignored); anything else gives the default.
bool ReadIniBool(const std::string& section, const std::string& key, bool def,
                 const std::string& fileName = "", unsigned flags = 0);
// A text that is not a decimal number gives the default.
int ReadIniInteger(const std::string& section, const std::string& key, int def,
                   const std::string& fileName = "", unsigned flags = 0);
int64_t ReadIniInt64(const std::string& section, const std::string& key, int64_t def,
                     const std::string& fileName = "", unsigned flags = 0);

// Writes the value only when it differs from the stored one, so an unchanged
// setting never touches the file. A text that begins or ends with a blank is
// stored in double quotes. Creates the file's folder. False when the file
// cannot be written, or when the value holds a line break (the key a "=", the
// section a "]"), which the file could not keep on one line (`error`, when
// given, receives the reason).
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName = "", unsigned flags = 0, std::string* error = nullptr);
bool WriteIniValue(const std::string& section, const std::string& key, const char* value,
                   const std::string& fileName = "", unsigned flags = 0, std::string* error = nullptr);
bool WriteIniValue(const std::string& section, const std::string& key, int value,
                   const std::string& fileName = "", unsigned flags = 0, std::string* error = nullptr);
bool WriteIniValue(const std::string& section, const std::string& key, int64_t value,
                   const std::string& fileName = "", unsigned flags = 0, std::string* error = nullptr);
// Written as "1" or "0".
bool WriteIniValue(const std::string& section, const std::string& key, bool value,
                   const std::string& fileName = "", unsigned flags = 0, std::string* error = nullptr);

// The boolean words of ReadIniBool, for other readers of settings texts.
bool StrToBoolDef(const std::string& text, bool def);

}  // namespace tresorio
