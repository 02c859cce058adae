// The file system through the ...W calls. Files are opened with share modes
// that let others read (and, for reading, write and rename) them; folder
// walks never enter a reparse point; failures leave GetLastError set.
#include "platform/file_system.h"

#include <algorithm>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/text.h"
#include "platform/win32/file_info_win32.h"
#include "platform/win32/wide.h"

namespace tresorio {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sets the error again before returning, since calls made after the failure may have overwritten
// it.
bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

// Empty for a root, which is what ends the climb in FsCreateDirs and FsDiskFree.
std::string Parent(const std::string& path) {
    const std::string p = WithoutTrailingDelimiter(path);
    return p.size() > PathRootLength(p) ? FolderOfPath(p) : std::string();
}

// Makes a name likely to be unused, not one known to be: callers create the entry in a way that
// fails if it exists, and try again. The interlocked counter gives threads that call in the same
// tick different inputs.
std::string RandomName(const std::string& prefix) {
    static LONG counter = 0;
    const LONG n = InterlockedIncrement(&counter);
    const uint64_t t = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20) ^ (uint64_t(n) * 7919);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = prefix;
    uint64_t v = t * 6364136223846793005ULL + 1442695040888963407ULL;
    // Six base-36 digits, lowest first: a value of 37 would give "bb" and then "aaaa".
    for (int i = 0; i < 6; ++i) {
        out += kChars[v % 36];
        v /= 36;
    }
    return out;
}

// `path` absolute (against the current folder) and normalised, with the
// native delimiter.
std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    if (IsAbsolutePath(path)) return NormalizePath(path);
    const std::wstring w = WidePath(path);
    // The first call returns the size with the terminating zero, the second the length without it:
    // 6 and then 5 for "C:\ab". Resizing to the second drops the zero.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return NormalizePath(path);
    std::wstring full(n, L'\0');
    const DWORD m = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(m);
    return NormalizePath(Narrow(full));
}

}  // namespace

std::string DriveCurrentFolder(char drive) {
    // What Windows makes of the bare drive: its current folder there.
    const wchar_t bare[] = {static_cast<wchar_t>(drive), L':', L'\0'};
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(bare, MAX_PATH * 4, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return std::string(1, drive) + ":\\";
    return IncludeTrailingDelimiter(Narrow(std::wstring_view(full, n)));
}

// Describes the entry itself, so a link is reported as a link. `info` is reset first and holds
// only defaults when the result is false.
bool FsGetInfo(const std::string& path, TFileInfo& info) {
    info = TFileInfo{};
    DWORD attributes = 0, tag = 0;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (path.empty() || !WinAttributesOf(path, attributes, tag, &d)) return false;
    info.name = NameOfPath(WithoutTrailingDelimiter(path));
    info.kind = FileKindOf(KindOfAttributes(attributes, tag));
    info.size = info.kind == TFileKind::fkFile ? (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow : 0;
    int64_t sec = 0;
    uint32_t nsec = 0;
    UnixFromFileTime(d.ftLastWriteTime, sec, nsec);
    // The nanoseconds count forward from the second also before 1970: -1 s and 500000000 ns give
    // -500 ms.
    info.mtimeMs = sec * 1000 + nsec / 1000000;
    info.attr = attributes & (faReadOnly | faHidden | faSysFile | faArchive);
    if (info.kind == TFileKind::fkDir) info.attr |= faDirectory;
    if (info.kind == TFileKind::fkSymLink) info.attr |= faSymLink;
    return true;
}

bool FsExists(const std::string& path) {
    TFileInfo i;
    return FsGetInfo(path, i);
}
// A link to a folder is not a folder here, and FsIsFile treats links to files likewise;
// FsDirExists and FsFileExists follow links and accept them.
bool FsIsDir(const std::string& path) {
    TFileInfo i;
    return FsGetInfo(path, i) && i.IsDir();
}
bool FsIsFile(const std::string& path) {
    TFileInfo i;
    return FsGetInfo(path, i) && i.IsFile();
}
bool FsDirExists(const std::string& path) {
    TDirEntryStat st;
    return !path.empty() && DirStatPath(path, st) && st.kind == TDirEntryKind::dekDir;
}
bool FsFileExists(const std::string& path) {
    TDirEntryStat st;
    return !path.empty() && DirStatPath(path, st) && st.kind == TDirEntryKind::dekFile;
}

bool FsCreateDir(const std::string& dir) {
    if (CreateDirectoryW(WidePath(dir).c_str(), nullptr)) return true;
    const DWORD e = GetLastError();
    // A folder already there is success, also when another process made it a moment ago. A file or
    // a link of that name keeps the error.
    if (e == ERROR_ALREADY_EXISTS && FsIsDir(dir)) return true;
    return Fail(e);
}

bool FsCreateDirs(const std::string& dir) {
    if (dir.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (FsIsDir(dir)) return true;
    const std::string parent = Parent(dir);
    // Climbs until a parent exists and creates on the way back: with only "C:\a" present,
    // "C:\a\b\c" makes "b" first and then "c". A parent may be a link to a folder, as FsDirExists
    // follows links.
    if (!parent.empty() && parent != dir && !FsDirExists(parent) && !FsCreateDirs(parent)) return false;
    return FsCreateDir(dir);
}

bool FsRemoveDir(const std::string& dir) { return RemoveDirectoryW(WidePath(dir).c_str()) != 0; }

bool FsDeleteFile(const std::string& path) {
    TFileInfo i;
    if (!FsGetInfo(path, i)) return true;  // missing counts as deleted
    if (i.IsDir()) return Fail(ERROR_ACCESS_DENIED);
    const std::wstring w = WidePath(path);
    if (i.IsSymLink() && (GetFileAttributesW(w.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
        return RemoveDirectoryW(w.c_str()) != 0;  // a link to a folder goes as a folder entry
    if (DeleteFileW(w.c_str())) return true;
    const DWORD e = GetLastError();
    // The file may have vanished since it was examined, which is the outcome asked for.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
    return Fail(e);
}

// Replaces an existing file, but MoveFileExW does not replace a folder. Write-through holds the
// return back until the move has reached the disk.
bool FsRename(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Copies into a temporary file beside the target, so a failed copy leaves an existing target as it
// was; each early return lets the destructor of `out` remove the temporary file.
bool FsCopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    TReadFile in;
    int err = 0;
    if (!in.Open(from, err)) return Fail(static_cast<DWORD>(err));
    TReadInfo ri;
    if (!in.Info(ri, err)) return Fail(static_cast<DWORD>(err));
    if (!ri.regular) return Fail(ERROR_INVALID_PARAMETER);
    // Saves copying in vain. The binding test is Commit with `replace` false, which also fails if
    // the target appeared during the copy.
    if (failIfExists && FsExists(to)) return Fail(ERROR_FILE_EXISTS);
    TAtomicFile out(1 << 16);
    if (!out.Create(to, err)) return Fail(static_cast<DWORD>(err));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const int64_t n = in.Read(buf.data(), buf.size(), err);
        if (n < 0) return Fail(static_cast<DWORD>(err));
        if (n == 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(n), err)) return Fail(static_cast<DWORD>(err));
    }
    out.SetMode(ri.mode);
    out.SetTime(ri.mtimeSec, ri.mtimeNsec);
    return out.Commit(false, !failIfExists, err) || Fail(static_cast<DWORD>(err));
}

bool FsWriteFileReplacing(const std::string& path, const std::string& data) {
    if (path.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    TFileInfo i;
    const bool existed = FsGetInfo(path, i);
    if (existed && i.IsDir()) return Fail(ERROR_ACCESS_DENIED);
    if (existed && (i.attr & faReadOnly)) return Fail(ERROR_ACCESS_DENIED);
    // Renaming over a link would replace the link by a file, so the new contents are placed where
    // the link points.
    const std::string target = existed && i.IsSymLink() ? FsResolvedPath(path) : path;
    TAtomicFile out(0);
    int err = 0;
    if (!out.Create(target.empty() ? path : target, err)) {
        // Only refused access leads to rewriting in place, which has no rename to make it all or
        // nothing; other errors go back to the caller.
        if (err != ERROR_ACCESS_DENIED) return Fail(static_cast<DWORD>(err));
        // No file may be made beside it: rewrite it in place.
        TWinHandle h(CreateFileW(WidePath(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return h.Valid() && WriteAllToHandle(h.Get(), data.data(), data.size());
    }
    return (out.Write(data.data(), data.size(), err) && out.Commit(true, true, err)) || Fail(static_cast<DWORD>(err));
}

// The mode is POSIX's: a new file on Windows takes the access its folder passes on.
bool FsAppendToFile(const std::string& path, const std::string& data, uint32_t) {
    TFileInfo i;
    if (FsGetInfo(path, i) && !i.IsFile()) return Fail(i.IsSymLink() ? ERROR_CANT_ACCESS_FILE : ERROR_ACCESS_DENIED);
    // With FILE_APPEND_DATA and no general write access, Windows puts each write at the end of the
    // file, also when others append at the same time. The reparse flag keeps a link created after
    // the check above from being followed.
    TWinHandle h(CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return h.Valid() && WriteAllToHandle(h.Get(), data.data(), data.size());
}

// Shows that a file can be created, written, read back and extended at `path`. An existing file
// makes it fail, and the file it makes is left there for the caller.
bool FsProveNewFile(const std::string& path) {
    TWinHandle h(CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return false;
    auto readBack = [&](const std::string& want) {
        char buf[100];
        DWORD n = 0;
        // The zeroed OVERLAPPED makes each read start at offset 0 wherever the pointer stands. The
        // buffer is longer than the 8 bytes expected, so surplus contents would show as a
        // difference.
        OVERLAPPED at{};
        return ReadFile(h.Get(), buf, sizeof buf, &n, &at) && std::string(buf, n) == want;
    };
    return WriteAllToHandle(h.Get(), "WROK", 4) && readBack("WROK") && SetFilePointer(h.Get(), 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
           WriteAllToHandle(h.Get(), "OKW2", 4) && readBack("WROKOKW2");
}

bool FsSetReadOnly(const std::string& path, bool readOnly) {
    const std::wstring w = WidePath(path);
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    DWORD n = readOnly ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
    // If read-only was the sole attribute, clearing it leaves 0; FILE_ATTRIBUTE_NORMAL is how
    // Windows states that there are none.
    if (n == 0) n = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(w.c_str(), n) != 0;
}

bool FsSetFileTime(const std::string& path, int64_t mtimeMs) {
    int64_t sec = mtimeMs / 1000, ms = mtimeMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --sec;
    }
    return FsSetFileTime(path, sec, static_cast<uint32_t>(ms) * 1000000u);
}

bool FsSetFileTime(const std::string& path, int64_t sec, uint32_t nsec) {
    // The backup semantics open folders as well as files.
    TWinHandle h(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid()) return false;
    const FILETIME ft = FileTimeFromUnix(sec, nsec);
    return SetFileTime(h.Get(), nullptr, nullptr, &ft) != 0;
}

// The share modes answer "held open by another process" themselves: an
// exclusive open fails with ERROR_SHARING_VIOLATION while anyone has the file.
bool FsCanOpen(const std::string& path, TOpenMode mode) {
    DWORD access = GENERIC_READ, share = 0;
    switch (mode) {
        case TOpenMode::omReadShared: share = kShareAll; break;
        case TOpenMode::omReadWriteShared: access |= GENERIC_WRITE; share = kShareAll; break;
        case TOpenMode::omReadExclusive: break;
        case TOpenMode::omReadWriteExclusive: access |= GENERIC_WRITE; break;
    }
    // The handle closes again on return, so the answer holds for that moment only and reserves
    // nothing. A folder fails in each mode, as the backup flag is absent.
    TWinHandle h(CreateFileW(WidePath(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    return h.Valid();
}

// Returns 1 when the file is in use, 0 when it is not and -1 when that cannot be told, with the
// last error set. A share mode of 0 conflicts with any open handle to the data, so one held by
// this process counts too.
int FsHeldOpenByOther(const std::string& path) {
    TWinHandle h(CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (h.Valid()) return 0;
    const DWORD e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) return 1;
    SetLastError(e);
    return -1;
}

bool FsDiskFree(const std::string& path, uint64_t& availableToCaller, uint64_t& totalFree) {
    ULARGE_INTEGER avail, total, free;
    std::string p = path;
    while (!p.empty() && !FsDirExists(p)) p = Parent(p);  // the nearest existing folder
    // No folder on the way exists, so the system is asked about the path as given and supplies the
    // error.
    if (p.empty()) p = path;
    if (!GetDiskFreeSpaceExW(WidePath(IncludeTrailingDelimiter(p)).c_str(), &avail, &total, &free)) return false;
    // The first figure respects the user's disk quota; the second is the free space of the whole
    // volume.
    availableToCaller = avail.QuadPart;
    totalFree = free.QuadPart;
    return true;
}

std::string FsVolumeOf(const std::string& path) {
    wchar_t buf[MAX_PATH + 1];
    if (!GetVolumePathNameW(WidePath(path).c_str(), buf, MAX_PATH + 1)) return "";
    return Narrow(buf);
}

std::string FsSystemTempDir() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    // A result larger than the buffer is the size needed, not a length, and nothing usable was
    // written.
    if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
    std::string dir = Narrow(std::wstring_view(buf, n));
    while (dir.size() > PathRootLength(dir) && IsPathDelimiter(dir.back())) dir.pop_back();
    return dir;
}

// The empty file stays behind to hold the name, and the caller has to delete it. An empty result
// means failure.
std::string FsMakeTempFile(const std::string& dir, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = JoinPath(dir, RandomName(prefix));
        TWinHandle h(CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.Valid()) return name;
        if (GetLastError() != ERROR_FILE_EXISTS) return "";
    }
    return "";
}

std::string FsMakeTempDir(const std::string& dir, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = JoinPath(dir, RandomName(prefix));
        if (CreateDirectoryW(WidePath(name).c_str(), nullptr)) return name;
        // CreateDirectoryW reports a taken name with this code, whereas CREATE_NEW in
        // FsMakeTempFile gives ERROR_FILE_EXISTS.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

// A folder below the user's own profile or temporary folder inherits access
// for the user alone. The folder must lie below `trustedBase` (or be it), and
// each step below the base is made or checked in turn to be a real folder,
// never a reparse point that could lead elsewhere, before the next is made
// inside it.
bool FsMakePrivateDir(const std::string& dir, const std::string& trustedBase) {
    const std::string base = WithoutTrailingDelimiter(FullPath(trustedBase));
    const std::string target = WithoutTrailingDelimiter(FullPath(dir));
    if (base.empty() || target.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // Windows names compare without regard to case.
    const bool below = target.size() > base.size() && SameText(std::string_view(target).substr(0, base.size()), base) &&
                       (IsPathDelimiter(target[base.size()]) || IsPathDelimiter(base.back()));
    if (!below && !SameText(target, base)) return Fail(ERROR_INVALID_PARAMETER);
    // The base has to exist already and may be reached through a link; the strict check applies to
    // the steps below it.
    if (!FsDirExists(base)) return Fail(ERROR_PATH_NOT_FOUND);
    std::string cur = base;
    for (size_t at = base.size(); at < target.size();) {
        while (at < target.size() && IsPathDelimiter(target[at])) ++at;
        if (at == target.size()) break;
        const size_t end = std::min(target.find(kPathDelimiter, at), target.size());
        cur = JoinPath(cur, target.substr(at, end - at));
        at = end;
        TFileInfo i;
        if (!FsGetInfo(cur, i) && !FsCreateDir(cur)) return false;
        // Examined again after the creation, because FsGetInfo also succeeds for a file or a link
        // that was there before.
        if (!FsGetInfo(cur, i) || !i.IsDir()) return Fail(ERROR_CANT_ACCESS_FILE);
    }
    return true;
}


}  // namespace tresorio
