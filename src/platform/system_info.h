// Small facts about the system: the computer's name, the environment and the
// user's standard folders. Folder names are absolute and end with "/".
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tresorio {

// The computer's (host) name, "" when the system does not tell.
std::string ComputerName();

// Where the system keeps the self-extractor module of 7z archives: the
// candidate files, ";"-separated, the first that exists serving.
std::string SfxModuleCandidates();

// The user's locale as the system names it ("cs_CZ.UTF-8", "cs-CZ"), "" when
// it names none.
std::string UserLocaleName();

// The value of one environment variable, "" when it is not set.
std::string EnvironmentValue(const std::string& name);

// Sets one environment variable of this process (and the programs it starts);
// an empty value removes it. False when the system refuses.
bool SetEnvironmentValue(const std::string& name, const std::string& value);

// The process's environment as name/value pairs, in the system's order.
std::vector<std::pair<std::string, std::string>> EnvironmentVariables();

enum class TSpecialFolder {
    sfWindows,        // the system's configuration folder (/etc/)
    sfSystem,         // the same on POSIX
    sfAppData,        // the user's roaming settings: $XDG_CONFIG_HOME or ~/.config/
    sfLocalAppData,   // the user's local data: $XDG_DATA_HOME or ~/.local/share/
    sfCommonAppData,  // data of every user: /var/lib/
    sfDesktop,        // ~/Desktop/ (or the XDG user folder setting)
    sfDocuments,      // ~/Documents/
    sfPictures,       // ~/Pictures/
    sfProgramFiles,   // where programs are installed: /opt/
};
std::string SpecialFolder(TSpecialFolder folder);

}  // namespace tresorio
