// The computer's name, the environment block and the known folders.
#include "platform/system_info.h"
#include "platform/win32/wide.h"

#include <shlobj.h>

namespace tresorio {
namespace {

// Lets callers append a file name directly; an empty text stays empty, so a missing folder does
// not turn into the root "\".
std::string WithDelimiter(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = WithDelimiter(Narrow(path));
    // The buffer is to be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(path);
    return out;
}

std::string WindowsFolder(bool system) {
    wchar_t buf[MAX_PATH];
    const UINT n = system ? GetSystemDirectoryW(buf, MAX_PATH) : GetWindowsDirectoryW(buf, MAX_PATH);
    // n is the length without the zero when the path fits, but the size needed when it does not,
    // so n has to be below MAX_PATH before buf is read.
    return n > 0 && n < MAX_PATH ? WithDelimiter(Narrow(std::wstring_view(buf, n))) : "C:\\Windows\\";
}

}  // namespace

std::string ComputerName() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buf, &size)) return {};
    // On success size has become the length without the terminating zero.
    return Narrow(std::wstring_view(buf, size));
}

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
    std::vector<std::pair<std::string, std::string>> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return out;
    // The block is a run of zero-terminated "name=value" texts closed by an empty one, which ends
    // the loop.
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
        const std::string s = Narrow(e);
        // Names beginning with "=" are the drives' current folders.
        const size_t eq = s.find('=', 1);
        // The first "=" after the name splits the entry, so "A=b=c" gives "A" and "b=c";
        // "=C:=C:\work" is skipped.
        if (eq == std::string::npos || s[0] == '=') continue;
        out.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    FreeEnvironmentStringsW(block);
    return out;
}

std::string SpecialFolder(TSpecialFolder folder) {
    switch (folder) {
        case TSpecialFolder::sfWindows: return WindowsFolder(false);
        case TSpecialFolder::sfSystem: return WindowsFolder(true);
        case TSpecialFolder::sfAppData: return KnownFolder(FOLDERID_RoamingAppData);
        case TSpecialFolder::sfLocalAppData: return KnownFolder(FOLDERID_LocalAppData);
        case TSpecialFolder::sfCommonAppData: return KnownFolder(FOLDERID_ProgramData);
        case TSpecialFolder::sfDesktop: return KnownFolder(FOLDERID_Desktop);
        case TSpecialFolder::sfDocuments: return KnownFolder(FOLDERID_Documents);
        case TSpecialFolder::sfPictures: return KnownFolder(FOLDERID_Pictures);
        // Korvi is a 32-bit program: its folder is where a 32-bit program installs
        // ("Program Files (x86)" on a 64-bit Windows, "Program Files" on a 32-bit one).
        case TSpecialFolder::sfProgramFiles: return KnownFolder(FOLDERID_ProgramFilesX86);
    }
    return WindowsFolder(false);
}

std::string UserLocaleName() {
    wchar_t buf[LOCALE_NAME_MAX_LENGTH];
    const int n = GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH);
    // n counts the terminating zero: "cs-CZ" gives 6, of which 5 are kept. Failure gives 0.
    return n > 1 ? Narrow(std::wstring_view(buf, n - 1)) : std::string();
}

std::string EnvironmentValue(const std::string& name) {
    const std::wstring w = Wide(name);
    const DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    // An unset variable and an empty one both come out as an empty text.
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(w.c_str(), value.data(), n);
    // The first call counted the zero, the second does not. If the variable grew between the two
    // calls, got is no longer below n and the result is empty.
    value.resize(got < n ? got : 0);
    return Narrow(value);
}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
    const std::wstring w = Wide(value);
    // A null value removes the variable, so setting an empty text deletes it.
    return SetEnvironmentVariableW(Wide(name).c_str(), value.empty() ? nullptr : w.c_str()) != 0;
}

// The self-extractor module of a 7-Zip installation.
std::string SfxModuleCandidates() {
    // KnownFolder ends a path it finds with a backslash, so the names are joined directly; the two
    // candidates are separated by ";".
    const std::string pf = KnownFolder(FOLDERID_ProgramFiles);
    const std::string pf86 = KnownFolder(FOLDERID_ProgramFilesX86);
    return pf + "7-Zip\\7zCon.sfx;" + pf86 + "7-Zip\\7zCon.sfx";
}

}  // namespace tresorio
