// Folder listings through FindFirstFileExW: the listing itself carries the
// kind, size, times and attributes of every entry, and reparse points
// (symbolic links, junctions) are reported as links without being entered.
#include "platform/dir_walk.h"

#include "platform/civil_date.h"
#include "platform/path.h"
#include "platform/win32/file_info_win32.h"
#include "platform/win32/wide.h"

namespace tresorio {

double DirTimeToDateTime(const TDirTime& dt) {
    if (dt.IsZero()) return 0;
    const FILETIME utc = FileTimeFromUnix(dt.sec, dt.nsec);
    SYSTEMTIME u, lt;
    if (!FileTimeToSystemTime(&utc, &u) || !SystemTimeToTzSpecificLocalTime(nullptr, &u, &lt)) return 0;
    const int64_t days = DaysFromCivil(lt.wYear, lt.wMonth, lt.wDay) + kDateTimeUnixEpochDays;
    const double secs = lt.wHour * 3600.0 + lt.wMinute * 60.0 + lt.wSecond + dt.nsec / 1e9;
    return static_cast<double>(days) + secs / 86400.0;
}

namespace {

struct FindState {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = true;  // `data` holds an entry not handed out yet
    std::string folder;
};

}  // namespace

TDirReader::TDirReader(const std::string& folder) {
    if (folder.empty()) return;
    auto* s = new FindState;
    s->folder = IncludeTrailingDelimiter(folder);
    s->find = FindFirstFileExW(WidePath(s->folder + "*").c_str(), FindExInfoBasic, &s->data, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (s->find == INVALID_HANDLE_VALUE) {
        // An empty folder still lists "." and ".."; a failure here is no folder.
        fError = static_cast<int>(GetLastError());
        delete s;
        return;
    }
    fHandle = s;
}

TDirReader::~TDirReader() {
    auto* s = static_cast<FindState*>(fHandle);
    if (!s) return;
    FindClose(s->find);
    delete s;
}

bool TDirReader::Next(std::string& name, TDirEntryKind& kind) {
    auto* s = static_cast<FindState*>(fHandle);
    if (!s) return false;
    for (;;) {
        if (!s->pending && !FindNextFileW(s->find, &s->data)) {
            if (const DWORD e = GetLastError(); e != ERROR_NO_MORE_FILES) fError = static_cast<int>(e);
            return false;
        }
        s->pending = false;
        const std::wstring_view n = s->data.cFileName;
        if (n == L"." || n == L"..") continue;
        name = Narrow(n);
        kind = KindOfAttributes(s->data.dwFileAttributes, s->data.dwReserved0);
        fHiddenSystem = s->data.dwFileAttributes & (faHidden | faSysFile);
        return true;
    }
}

bool TDirReader::Stat(const std::string& name, TDirEntryStat& st, bool followLinks) const {
    auto* s = static_cast<FindState*>(fHandle);
    return s && StatWinPath(s->folder + name, st, followLinks);
}

bool DirStatPath(const std::string& path, TDirEntryStat& st) { return StatWinPath(path, st, true); }

bool DirIsFolder(const std::string& path) {
    TDirEntryStat st;
    return !path.empty() && DirStatPath(path, st) && st.kind == TDirEntryKind::dekDir;
}

bool DirCurrentFolder(std::string& folder) {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::wstring buf(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buf.data());
    if (got == 0 || got >= n) return false;
    buf.resize(got);
    folder = Narrow(buf);
    // A drive's root keeps its delimiter ("C:\"); other folders have none.
    if (folder.size() > PathRootLength(folder) && IsPathDelimiter(folder.back())) folder.pop_back();
    return true;
}

std::string DirCurrentFolder() {
    std::string folder;
    return DirCurrentFolder(folder) ? folder : "C:\\";
}

bool DirNamesCaseSensitive() { return false; }
bool DirNamesFollowWindowsRules() { return true; }

}  // namespace tresorio
