/*
 * Turns what Windows reports about an entry into the program's own kinds, sizes and times.
 * WinAttributesOf examines the entry itself, and KindOfAttributes makes a kind of its attributes
 * and reparse tag. StatWinPath builds on both and opens the entry only when a link is to be
 * followed. TakeDetails then fills in the rest, and relies on the kind having been set before.
 */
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

// Size and times from either of the system's records of an entry (the
// attribute data of a path, the information of an open handle), which name
// these fields alike.
template <class Record>
void TakeDetails(const Record& d, TDirEntryStat& st) {
    // The two halves join into 64 bits: high 1 and low 5 give 4294967301. Folders count as 0.
    st.size = st.kind == TDirEntryKind::dekDir
                  ? 0
                  : static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
    st.writeTime = TimeOf(d.ftLastWriteTime);
    st.createTime = TimeOf(d.ftCreationTime);
    st.accessTime = TimeOf(d.ftLastAccessTime);
    st.readOnly = d.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
}

}  // namespace

std::string WithoutTrailingDelimiter(std::string p) {
    while (p.size() > PathRootLength(p) && IsPathDelimiter(p.back())) p.pop_back();
    return p;
}

TDirEntryKind KindOfAttributes(DWORD attributes, DWORD reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        return TDirEntryKind::dekLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TDirEntryKind::dekDir;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return TDirEntryKind::dekOther;
    return TDirEntryKind::dekFile;
}

TFileKind FileKindOf(TDirEntryKind k) {
    switch (k) {
        case TDirEntryKind::dekFile: return TFileKind::fkFile;
        case TDirEntryKind::dekDir: return TFileKind::fkDir;
        case TDirEntryKind::dekLink: return TFileKind::fkSymLink;
        case TDirEntryKind::dekOther: return TFileKind::fkOther;
    }
    return TFileKind::fkOther;
}

bool WinAttributesOf(const std::string& path, DWORD& attributes, DWORD& reparseTag, WIN32_FILE_ATTRIBUTE_DATA* data) {
    // With a delimiter at its end, a link's path would mean the folder it leads to, and
    // FindFirstFileExW below would not accept it.
    const std::string p = WithoutTrailingDelimiter(path);
    const std::wstring w = WidePath(p);
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) return false;
    attributes = a.dwFileAttributes;
    reparseTag = 0;
    if (data) *data = a;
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
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!WinAttributesOf(path, attributes, tag, &d)) return false;
    st.kind = KindOfAttributes(attributes, tag);
    if (st.kind != TDirEntryKind::dekLink || !followLinks) {
        TakeDetails(d, st);
        return true;
    }
    // CreateFileW follows the link because FILE_FLAG_OPEN_REPARSE_POINT is absent. An access of 0
    // is enough to read the details, and the backup flag allows the target to be a folder.
    TWinHandle h(CreateFileW(WidePath(WithoutTrailingDelimiter(path)).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION fi;
    if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &fi)) return false;  // a dangling link
    // The link has been followed, so the reparse bit is masked out and the result is a folder, a
    // device or a file.
    st.kind = KindOfAttributes(fi.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0);
    TakeDetails(fi, st);
    return true;
}

}  // namespace tresorio
