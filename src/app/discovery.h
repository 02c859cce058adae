// Where the Korvi installation lives and which version it is: the pieces of
// the installation discovery that need no presenter.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// The product's uninstall entry under HKEY_LOCAL_MACHINE and its value.
inline const char* const kKorviUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1";
inline const char* const kKorviInstallLocationValue = "InstallLocation";
// The product's ini file in the program folder and its data folder key.
inline const char* const kKorviIniName = "korvi.ini";
inline const char* const kKorviIniSection = "Korvi";
inline const char* const kKorviUserDataKey = "UserDataDirectory";

// The executables whose version is the installation's, in the order they are tried.
const std::vector<std::string>& KorviVersionSources();

// The data folder named by a "UserDataDirectory" value: "" is the program
// folder; a value without a leading delimiter is taken inside it; the result
// is normalised and ends with the delimiter.
std::string ResolveKorviDataDir(const std::string& value, const std::string& programDir);
// The "UserDataDirectory" value of the ini file `iniFile`, in whatever
// encoding the file is (UTF-8 or UTF-16 with a byte-order mark, UTF-8, or
// windows-1250); "" when the key is missing.
std::string ReadKorviUserDataDirectory(const std::string& iniFile);
// Sets "UserDataDirectory" in the ini file `iniFile` to `value`, changing
// only that line and keeping the file's encoding; false (with `error`) when
// the file cannot be written or the value does not fit its encoding.
bool WriteKorviUserDataDirectory(const std::string& iniFile, const std::string& value, std::string* error);
// The version of the installation in `programDir`: the first version source
// there that yields a version text; "" when none does.
std::string ReadKorviVersion(const std::string& programDir);

}  // namespace tresorio
