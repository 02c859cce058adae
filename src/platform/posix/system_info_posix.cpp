/*
 * Answers questions about the machine and user from the environment, the password database and
 * fixed Linux paths. SpecialFolder maps Windows-style folder kinds to XDG folders, which XdgDir
 * and UserDir look up and which fall back to a place under HomeDir. Its folder results end in "/",
 * so callers can append a file name directly. Nothing is cached, so a changed variable counts at
 * the next call.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace tresorio {

namespace {

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Takes HOME only when it is an absolute path, then the password entry of the real user id, and
// "/" as the last resort.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return WithSlash(home);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return WithSlash(found->pw_dir);
    return "/";
}

std::string XdgDir(const char* env, const std::string& fallback) {
    const char* v = std::getenv(env);
    // A relative value is ignored, as the XDG rules require.
    if (v && *v == '/') return WithSlash(v);
    return HomeDir() + fallback;
}

// A folder from the user's "user-dirs.dirs" (XDG_DESKTOP_DIR="$HOME/Desktop").
std::string UserDir(const char* key, const std::string& fallback) {
    std::ifstream in(XdgDir("XDG_CONFIG_HOME", ".config/") + "user-dirs.dirs");
    std::string line, prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        // Matches only at the start of the line, so commented-out entries are passed over.
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (!v.empty() && v.back() == '"') v.pop_back();
        // With HOME=/home/u, the line XDG_DESKTOP_DIR="$HOME/Desk" leaves $HOME/Desk after the
        // quote is cut, which gives /home/u/Desk/. A value that is neither below $HOME nor
        // absolute is skipped, and the search goes on.
        if (v.compare(0, 6, "$HOME/") == 0) return WithSlash(HomeDir() + v.substr(6));
        if (!v.empty() && v[0] == '/') return WithSlash(v);
    }
    return HomeDir() + fallback;
}

}  // namespace

std::string ComputerName() {
    char buf[256] = {};
    // One byte less than the buffer, so the zeroed last byte ends the text even if the name is
    // cut.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** e = environ; e && *e; ++e) {
        std::string s = *e;
        size_t eq = s.find('=');
        // Entries without "=" or with an empty name are left out. Only the first "=" splits, so
        // A=b=c gives A and b=c.
        if (eq == std::string::npos || eq == 0) continue;
        out.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    return out;
}

std::string SpecialFolder(TSpecialFolder folder) {
    switch (folder) {
        case TSpecialFolder::sfWindows:
        case TSpecialFolder::sfSystem: return "/etc/";
        case TSpecialFolder::sfAppData: return XdgDir("XDG_CONFIG_HOME", ".config/");
        case TSpecialFolder::sfLocalAppData: return XdgDir("XDG_DATA_HOME", ".local/share/");
        case TSpecialFolder::sfCommonAppData: return "/var/lib/";
        case TSpecialFolder::sfDesktop: return UserDir("XDG_DESKTOP_DIR", "Desktop/");
        case TSpecialFolder::sfDocuments: return UserDir("XDG_DOCUMENTS_DIR", "Documents/");
        case TSpecialFolder::sfPictures: return UserDir("XDG_PICTURES_DIR", "Pictures/");
        case TSpecialFolder::sfProgramFiles: return "/opt/";
    }
    return "/";
}

// LC_ALL wins over LANG, and an empty variable counts as unset. The value is returned raw, such as
// de_DE.UTF-8.
std::string UserLocaleName() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return {};
}

std::string EnvironmentValue(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
    // An empty value removes the variable, so a variable cannot be set to empty here.
    return (value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1)) == 0;
}

std::string SfxModuleCandidates() {
    return "/usr/lib/p7zip/7zCon.sfx;/usr/lib/7zip/7zCon.sfx;/usr/libexec/p7zip/7zCon.sfx;"
           "/usr/local/lib/p7zip/7zCon.sfx";
}

}  // namespace tresorio
