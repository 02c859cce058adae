#include "platform/win32/file_info_win32.h"

#include "platform/path.h"
#include "platform/win32/wide.h"

namespace tresorio {
namespace {

TDirTime TimeOf(const FILETIME& ft) {
    TDirTime t;
    UnixFromFileTime(ft, t.sec, t.nsec);
    return t;
}

std::string WithoutTrailingDelimiter(std::string p) {
    while (p.size() > PathRootLength(p) && IsPathDelimiter(p.back())) p.pop_back();
    return p;
}

}  // namespace

TDirEntryKind KindOfAttributes(DWORD attributes, DWORD reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        return TDirEntryKind::dekLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TDirEntryKind::dekDir;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return TDirEntryKind::dekOther;
    return TDirEntryKind::dekFile;
}

bool WinAttributesOf(const std::string& path, DWORD& attributes, DWORD& reparseTag, WIN32_FIND_DATAW* data) {
    const std::string p = WithoutTrailingDelimiter(path);
    const std::wstring w = WidePath(p);
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) return false;
    attributes = a.dwFileAttributes;
    reparseTag = 0;
    if (data) {
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = a.dwFileAttributes;
        data->ftCreationTime = a.ftCreationTime;
        data->ftLastAccessTime = a.ftLastAccessTime;
        data->ftLastWriteTime = a.ftLastWriteTime;
        data->nFileSizeHigh = a.nFileSizeHigh;
        data->nFileSizeLow = a.nFileSizeLow;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Only a listing tells the reparse tag without opening the entry.
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
        if (h != INVALID_HANDLE_VALUE) {
            reparseTag = fd.dwReserved0;
            FindClose(h);
        }
    }
    return true;
}

bool StatWinPath(const std::string& path, TDirEntryStat& st, bool followLinks) {
    DWORD attributes = 0, tag = 0;
    WIN32_FIND_DATAW d;
    if (!WinAttributesOf(path, attributes, tag, &d)) return false;
    st.kind = KindOfAttributes(attributes, tag);
    if (st.kind == TDirEntryKind::dekLink && followLinks) {
        TWinHandle h(CreateFileW(WidePath(WithoutTrailingDelimiter(path)).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION fi;
        if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &fi)) return false;  // a dangling link
        d.dwFileAttributes = fi.dwFileAttributes;
        d.ftCreationTime = fi.ftCreationTime;
        d.ftLastAccessTime = fi.ftLastAccessTime;
        d.ftLastWriteTime = fi.ftLastWriteTime;
        d.nFileSizeHigh = fi.nFileSizeHigh;
        d.nFileSizeLow = fi.nFileSizeLow;
        st.kind = KindOfAttributes(fi.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0);
    }
    st.size = st.kind == TDirEntryKind::dekDir ? 0
                                               : static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) |
                                                                      d.nFileSizeLow);
    st.writeTime = TimeOf(d.ftLastWriteTime);
    st.createTime = TimeOf(d.ftCreationTime);
    st.accessTime = TimeOf(d.ftLastAccessTime);
    st.readOnly = d.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    return true;
}

}  // namespace tresorio
