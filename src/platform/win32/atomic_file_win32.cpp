// Writing under a temporary name and renaming into place, on Windows: the
// temporary file is created new (never over an existing name), shared with
// nobody while it is written, flushed with FlushFileBuffers and moved over
// the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
//
// An open folder (TDirHandle) is the folder's handle, held without delete
// sharing so that the folder cannot be renamed or removed while it is used,
// and its path; every step below it refuses reparse points.
#include "platform/atomic_file.h"
#include "platform/temp_names.h"

#include "platform/file_sync.h"

#include <cstring>

#include "platform/path.h"
#include "platform/win32/file_info_win32.h"
#include "platform/win32/wide.h"

namespace tresorio {
namespace {

using temp_names::IsTempNameOf;
using temp_names::RandomSuffix;
using temp_names::TempPrefix;
// The entries refused on the way: a link where a folder should be, and a
// file where a folder should be.
constexpr int kErrLink = ERROR_CANT_RESOLVE_FILENAME;
constexpr int kErrNotFolder = ERROR_DIRECTORY;

struct DirRecord {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string path;  // with a trailing delimiter
};

// Both helpers take the same integer type, so the compiler cannot catch a mix-up: TDirHandle keeps
// a DirRecord pointer in fFd, TAtomicFile a bare file HANDLE. In both classes -1 means "nothing
// open", which is also the value of INVALID_HANDLE_VALUE.
DirRecord* Rec(intptr_t fd) { return reinterpret_cast<DirRecord*>(fd); }
HANDLE H(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }
int LastErr() { return static_cast<int>(GetLastError()); }

// The record returned belongs to the TDirHandle that takes the number; its destructor closes the
// handle and frees the record.
intptr_t OpenRecord(const std::string& path, int& sysError) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Adding FILE_SHARE_DELETE
    // here would let the folder be renamed away while its stored path is still in use.
    HANDLE h = CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        sysError = LastErr();
        return -1;
    }
    auto* r = new DirRecord{h, IncludeTrailingDelimiter(path)};
    return reinterpret_cast<intptr_t>(r);
}

// Removes `path` and, for a folder, everything in it, never entering a link.
bool RemoveTree(const std::string& path, int& sysError) {
    DWORD attributes = 0, tag = 0;
    if (!WinAttributesOf(path, attributes, tag)) return true;
    const std::wstring w = WidePath(path);
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(w.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const TDirEntryKind kind = KindOfAttributes(attributes, tag);
    if (kind == TDirEntryKind::dekDir) {
        // The reader must close before RemoveDirectoryW below, since a listing still open would
        // keep the folder in place; this block's end does that.
        TDirReader r(path);
        std::string name;
        TDirEntryKind k;
        while (r.Next(name, k))
            if (!RemoveTree(IncludeTrailingDelimiter(path) + name, sysError)) return false;
    }
    // The attribute decides here, not the kind: a junction or a symbolic link to a folder has kind
    // dekLink but carries the directory attribute, and RemoveDirectoryW then removes the link and
    // leaves its target alone.
    const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
    if (!ok) sysError = LastErr();
    return ok;
}

}  // namespace

TDirHandle::~TDirHandle() {
    if (fFd == -1) return;
    CloseHandle(Rec(fFd)->handle);
    delete Rec(fFd);
}

TDirHandle::TDirHandle(TDirHandle&& o) noexcept : fFd(o.fFd) { o.fFd = -1; }

TDirHandle& TDirHandle::operator=(TDirHandle&& o) noexcept {
    // Moving a handle onto itself must do nothing, or the record would be freed and then lost.
    if (this != &o) {
        this->~TDirHandle();
        fFd = o.fFd;
        o.fFd = -1;
    }
    return *this;
}

TDirHandle TDirHandle::Open(const std::string& path, int& sysError) { return TDirHandle(OpenRecord(path, sysError)); }

// Walks `rel` one step at a time from this folder, checking that each step is a real folder before
// going below it. Both delimiters separate, and empty parts and "." are skipped, so "a//./b"
// visits "a" and then "a\b". An empty `rel` opens this folder again as a second, independent
// handle.
TDirHandle TDirHandle::OpenPath(const std::string& rel, bool create, int& sysError) const {
    std::string cur = Rec(fFd)->path;
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t e = rel.find_first_of("\\/", pos);
        if (e == std::string::npos) e = rel.size();
        const std::string part = rel.substr(pos, e - pos);
        // At the last part e is rel.size(), so pos becomes one more than that and ends the loop.
        pos = e + 1;
        if (part.empty() || part == ".") continue;
        const std::string next = cur + part;
        // ERROR_ALREADY_EXISTS is let through whatever the entry is, a file or a link included;
        // the kind check below sorts those out.
        if (create && !CreateDirectoryW(WidePath(next).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            sysError = LastErr();
            return TDirHandle();
        }
        DWORD attributes = 0, tag = 0;
        if (!WinAttributesOf(next, attributes, tag)) {
            sysError = LastErr();
            return TDirHandle();
        }
        const TDirEntryKind kind = KindOfAttributes(attributes, tag);
        if (kind != TDirEntryKind::dekDir) {
            sysError = kind == TDirEntryKind::dekLink ? kErrLink : kErrNotFolder;
            return TDirHandle();
        }
        cur = next + kPathDelimiter;
    }
    return Open(cur, sysError);
}

TFileKind TDirHandle::KindOf(const std::string& name) const {
    DWORD attributes = 0, tag = 0;
    if (!WinAttributesOf(Rec(fFd)->path + name, attributes, tag)) return TFileKind::fkNone;
    return FileKindOf(KindOfAttributes(attributes, tag));
}

// Symbolic links need a privilege on Windows that ordinary users lack; the
// archive reader reports the refusal for the item.
bool TDirHandle::MakeLink(const std::string& value, const std::string& name, int& sysError) const {
    const std::string target = Rec(fFd)->path + name;
    // CreateSymbolicLinkW does not replace an existing entry, so an old file or file link goes
    // first. A real folder of that name is not removed by DeleteFileW, and the creation then
    // fails.
    DeleteFileW(WidePath(target).c_str());
    if (CreateSymbolicLinkW(WidePath(target).c_str(), Wide(value).c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return true;
    sysError = LastErr();
    return false;
}

int TDirHandle::RemoveLeftovers(const std::string& name) const {
    // The names are gathered before the first deletion, so the folder does not change under its
    // own listing. A folder that cannot be listed gives 0.
    std::vector<std::string> names;
    int err = 0;
    if (!ListNames(names, err)) return 0;
    int removed = 0;
    for (const std::string& n : names) {
        if (!IsTempNameOf(n, name)) continue;
        // A file still being written is shared with nobody: deleting it fails.
        if (DeleteFileW(WidePath(Rec(fFd)->path + n).c_str())) ++removed;
    }
    return removed;
}

// Empties the folder but keeps the folder itself. The first entry that cannot be removed ends the
// work, with the entries after it untouched.
bool TDirHandle::RemoveContents(int& sysError) const {
    std::vector<std::string> names;
    if (!ListNames(names, sysError)) return false;
    for (const std::string& n : names)
        if (!RemoveTree(Rec(fFd)->path + n, sysError)) return false;
    return true;
}

bool TDirHandle::RemoveEntry(const std::string& name, int& sysError) const {
    return RemoveTree(Rec(fFd)->path + name, sysError);
}

bool TDirHandle::ListNames(std::vector<std::string>& names, int& sysError) const {
    names.clear();
    TDirReader r(Rec(fFd)->path);
    if (!r.IsOpen()) {
        sysError = LastErr();
        return false;
    }
    std::string name;
    TDirEntryKind kind;
    while (r.Next(name, kind)) names.push_back(name);
    return true;
}

// SyncPathToDisk counts a folder that cannot be opened for writing as success, so true does not
// prove that a flush took place.
bool TDirHandle::Sync(int& sysError) const { return SyncPathToDisk(Rec(fFd)->path, sysError); }

bool TDirHandle::MoveEntryNoReplace(const std::string& name, const TDirHandle& to, const std::string& toName,
                                    int& sysError) const {
    // Without MOVEFILE_REPLACE_EXISTING an existing entry of that name is
    // ERROR_ALREADY_EXISTS and stays as it is.
    if (MoveFileExW(WidePath(Rec(fFd)->path + name).c_str(), WidePath(Rec(to.fFd)->path + toName).c_str(), 0))
        return true;
    sysError = LastErr();
    return false;
}

// A folder made here inherits the access of the folder it is made in (the
// program's own folder), as the private folders of FsMakePrivateDir do; what
// is refused is a reparse point or a file where the folder should be.
TDirHandle TDirHandle::OpenPrivateDir(const std::string& name, int& sysError) const {
    if (!CreateDirectoryW(WidePath(Rec(fFd)->path + name).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        sysError = LastErr();
        return TDirHandle();
    }
    // New or already there, the folder passes OpenPath's check for links and files before a handle
    // is given out.
    return OpenPath(name, false, sysError);
}

// The buffer has at least one byte. With a size of 0, a write of two bytes or more goes straight
// to the file, as Write sends on whatever does not fit.
TAtomicFile::TAtomicFile(size_t bufferSize) : fBuf(bufferSize ? bufferSize : 1), fMode(0666) {}

TAtomicFile::~TAtomicFile() { Discard(); }

// No umask is applied on Windows; of the mode, Commit looks only at the owner's write bit.
uint32_t TAtomicFile::WithUmask(uint32_t mode) { return mode; }

bool TAtomicFile::Create(const TDirHandle& dir, const std::string& name, int& sysError) {
    Discard();
    // The name is appended to the folder's path as it stands, so a delimiter in it would place the
    // file in another folder.
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
        sysError = ERROR_INVALID_NAME;
        return false;
    }
    // Only the address is kept: `dir` must stay alive and in place until Commit or Discard is
    // done, as both build their paths from it.
    fDir = &dir;
    fName = name;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = TempPrefix(name) + RandomSuffix();
        HANDLE h = CreateFileW(WidePath(Rec(dir.NativeHandle())->path + temp).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fFd = reinterpret_cast<intptr_t>(h);
            fTempName = temp;
            fUsed = 0;
            return true;
        }
        // Only a name already taken is worth another random suffix; any other error would come
        // back on each attempt.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    sysError = LastErr();
    return false;
}

// Writes the buffered bytes at the file's current position, so it must run before anything that
// moves that position or closes the file.
bool TAtomicFile::Flush(int& sysError) {
    if (fUsed && !WriteAllToHandle(H(fFd), fBuf.data(), fUsed)) {
        sysError = LastErr();
        return false;
    }
    fUsed = 0;
    return true;
}

bool TAtomicFile::Write(const void* data, size_t size, int& sysError) {
    if (fFd == -1) {
        sysError = ERROR_INVALID_HANDLE;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    // With a buffer of 8 bytes holding 5, a write of 4 makes 9: the 5 are flushed and the 4 are
    // buffered. A write of 8 or more would go directly to the file after the flush, keeping the
    // order of the bytes.
    if (fUsed + size > fBuf.size()) {
        if (!Flush(sysError)) return false;
        if (size >= fBuf.size()) {
            if (!WriteAllToHandle(H(fFd), p, size)) {
                sysError = LastErr();
                return false;
            }
            return true;
        }
    }
    std::memcpy(fBuf.data() + fUsed, p, size);
    fUsed += size;
    return true;
}

bool TAtomicFile::WriteAt(uint64_t pos, const void* data, size_t size, int& sysError) {
    if (fFd == -1) {
        sysError = ERROR_INVALID_HANDLE;
        return false;
    }
    // The buffered bytes belong at the present position and have to reach the file before the
    // pointer moves.
    if (!Flush(sysError)) return false;
    LARGE_INTEGER here{}, at{};
    at.QuadPart = static_cast<LONGLONG>(pos);
    LARGE_INTEGER zero{};
    // The old position is remembered and restored, so that a later Write goes on where the last
    // one ended, as when a header is filled in afterwards.
    if (!SetFilePointerEx(H(fFd), zero, &here, FILE_CURRENT) || !SetFilePointerEx(H(fFd), at, nullptr, FILE_BEGIN) ||
        !WriteAllToHandle(H(fFd), static_cast<const char*>(data), size) ||
        !SetFilePointerEx(H(fFd), here, nullptr, FILE_BEGIN)) {
        sysError = LastErr();
        return false;
    }
    return true;
}

bool TAtomicFile::Commit(bool sync, bool replace, int& sysError) {
    if (fFd == -1) {
        sysError = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!Flush(sysError)) return false;
    // Set after the last write, because writing would change the time again. A failure to set it
    // does not fail the commit.
    if (fHasTime) {
        const FILETIME ft = FileTimeFromUnix(fSec, fNsec);
        SetFileTime(H(fFd), nullptr, nullptr, &ft);
    }
    // The contents are flushed before the rename, so that the target name does not come to stand
    // for data still in memory.
    if (sync && !FlushFileBuffers(H(fFd))) {
        sysError = LastErr();
        return false;
    }
    HANDLE h = H(fFd);
    // Cleared before the result of CloseHandle is known, so that Discard cannot close the handle a
    // second time. fTempName stays set, and Discard can still delete the file.
    fFd = -1;
    if (!CloseHandle(h)) {
        sysError = LastErr();
        return false;
    }
    // The move comes after the close because the file was opened without sharing, and its own open
    // handle would block the rename.
    const std::string& dir = Rec(fDir->NativeHandle())->path;
    const std::wstring from = WidePath(dir + fTempName), to = WidePath(dir + fName);
    const DWORD flags = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | (sync ? MOVEFILE_WRITE_THROUGH : 0);
    // With `replace` false an existing target makes the move fail and stays as it was; only the
    // temporary file is deleted.
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) {
        sysError = LastErr();
        DeleteFileW(from.c_str());
        fTempName.clear();
        return false;
    }
    fTempName.clear();
    // Attributes go on after the move: a read-only temporary file could not be deleted if the move
    // failed.
    DWORD attr = fAttr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // A mode of 0444 lacks the bit 0200 and gives a read-only file; 0644 has it and adds nothing.
    if (!(fMode & 0200)) attr |= FILE_ATTRIBUTE_READONLY;
    if (attr) SetFileAttributesW(to.c_str(), attr);
    return true;
}

// Drops whatever was not committed. After a successful Commit the handle is -1 and the temporary
// name empty, so the destructor's call deletes nothing.
void TAtomicFile::Discard() {
    if (fFd != -1) {
        CloseHandle(H(fFd));
        fFd = -1;
    }
    if (!fTempName.empty() && fDir) {
        // Callers such as FsCopyFile set the last error and return while their TAtomicFile is
        // still to be destroyed; the deletion here must not overwrite that code.
        const DWORD saved = GetLastError();
        DeleteFileW(WidePath(Rec(fDir->NativeHandle())->path + fTempName).c_str());
        SetLastError(saved);
    }
    fTempName.clear();
    fUsed = 0;
}

}  // namespace tresorio
