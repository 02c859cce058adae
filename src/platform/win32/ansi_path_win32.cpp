#include "platform/ansi_path.h"

#include "platform/win32/wide.h"

namespace tresorio {
namespace {

// Whether a program reading its command line in the ANSI code page gets
// `name` back letter for letter (no best-fit stand-ins such as "o" for "ø").
bool FitsAnsiProgram(const std::wstring& name) {
    if (name.size() > kAnsiProgramPathMax) return false;
    if (name.empty() || GetACP() == CP_UTF8) return true;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), static_cast<int>(name.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

// The short form of an existing `name` (its long-path prefix dropped), ""
// when the system gives none.
std::wstring ShortForm(const std::wstring& name) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetShortPathNameW(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return L"";
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n);
    }
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + buf.substr(8);
    if (buf.rfind(L"\\\\?\\", 0) == 0) return buf.substr(4);
    return buf;
}

}  // namespace

std::string PathForAnsiProgram(const std::string& path) {
    std::wstring name = Wide(path);
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    if (FitsAnsiProgram(name)) return Narrow(name);
    const std::wstring full = WidePath(path);
    std::wstring shortName = ShortForm(full);
    if (shortName.empty() && GetLastError() == ERROR_FILE_NOT_FOUND) {
        // A file the program is to make: its folder exists.
        const size_t cut = full.find_last_of(L'\\');
        if (cut != std::wstring::npos && cut + 1 < full.size()) {
            const std::wstring folder = ShortForm(full.substr(0, cut));
            if (!folder.empty()) shortName = folder + L"\\" + full.substr(cut + 1);
        }
    }
    return !shortName.empty() && FitsAnsiProgram(shortName) ? Narrow(shortName) : "";
}

}  // namespace tresorio
