/*
 * Converts texts, file names, error numbers and times between the program's forms and those of
 * Windows. Both text conversions ask for the length first and then fill a buffer of that size;
 * path and error texts go through them.
 */
#include "platform/win32/wide.h"

#include "platform/path.h"

namespace tresorio {

std::wstring Wide(std::string_view utf8) {
    // The conversion call rejects a length of zero, so empty input is answered here.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring WidePath(std::string_view utf8) {
    std::wstring w = Wide(utf8);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // The classic limit counts the terminating zero; "\\?\" names are taken
    // as they are, so only a full, absolute name may get the prefix.
    if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0 || !IsAbsolutePath(utf8)) return w;
    // Reached by absolute names of 248 characters (260 - 12) or more that lack the prefix.
    w = Wide(NormalizePath(std::string(utf8)));
    // A share's two leading backslashes give way to the prefix: "\\srv\share\a" becomes
    // "\\?\UNC\srv\share\a".
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

std::string WindowsErrorText(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n == 0 || !buf) return {};
    std::wstring text(buf, n);
    // The system allocated buf, so it is released here, after the copy.
    LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return Narrow(text);
}

bool WriteAllToHandle(HANDLE h, const char* data, size_t size) {
    while (size > 0) {
        // WriteFile counts in 32 bits, so larger data goes out in pieces of up to 1 GiB.
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size), written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

namespace {
constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
}

FILETIME FileTimeFromUnix(int64_t sec, uint32_t nsec) {
    // FILETIME counts 100-ns units from 1601, so nsec 150 adds 1 unit and the remaining 50 ns are
    // lost.
    const uint64_t t = static_cast<uint64_t>(sec + kEpochDiff) * 10000000ULL + nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

void UnixFromFileTime(const FILETIME& ft, int64_t& sec, uint32_t& nsec) {
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // A zero FILETIME is reported as 0, not as the year 1601.
    if (t == 0) {
        sec = 0;
        nsec = 0;
        return;
    }
    // Dividing before the shift to 1970 keeps nsec non-negative for earlier dates too.
    // 116444736010000005 gives sec 1 and nsec 500.
    sec = static_cast<int64_t>(t / 10000000ULL) - kEpochDiff;
    nsec = static_cast<uint32_t>(t % 10000000ULL) * 100;
}

}  // namespace tresorio
