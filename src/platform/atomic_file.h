// Writing a file so that it appears complete or not at all, and working in a
// folder without being led elsewhere by symbolic links.
//
// TAtomicFile is the one "write under a temporary name, flush, rename" of the
// program: the archive writer and reader, file copies, the registry store and
// the registry editor all write through it. The temporary file is created
// exclusively under a random name (never through a link someone planted at a
// predictable name), only its owner may read it while it is written, and it
// is held locked until it is renamed into place or removed. Its name,
// ".<target>.tresorio-tmp<random>", tells a later run which leftovers of a
// killed run are its own: RemoveLeftovers removes only such names, only files
// of the calling user, and only those nobody holds locked any more.
//
// TDirHandle is an open folder: every step below it is taken relative to the
// open handle and never through a symbolic link, so a folder that was checked
// is the folder that is written into, whatever is renamed meanwhile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tresorio {

class TDirHandle {
public:
    TDirHandle() = default;
    ~TDirHandle();
    TDirHandle(TDirHandle&& o) noexcept;
    TDirHandle& operator=(TDirHandle&& o) noexcept;
    TDirHandle(const TDirHandle&) = delete;
    TDirHandle& operator=(const TDirHandle&) = delete;

    // Opens the folder `path` (links in `path` itself are followed: the
    // caller chose it). Invalid on failure, with the reason in `sysError`.
    static TDirHandle Open(const std::string& path, int& sysError);
    // Opens the folder `rel` ("a/b/c", "" = this one) below this one, one
    // step at a time, never through a symbolic link (ELOOP) or a file
    // (ENOTDIR); with `create` missing folders are made on the way.
    TDirHandle OpenPath(const std::string& rel, bool create, int& sysError) const;

    bool Valid() const { return fFd != -1; }
    // The kind of the entry `name` directly inside, links not followed.
    TFileKind KindOf(const std::string& name) const;
    // Puts a symbolic link `name` -> `value` in place (replacing a file or a
    // link of that name, never a folder).
    bool MakeLink(const std::string& value, const std::string& name, int& sysError) const;
    // Removes the temporary files that a killed write of `name` left here
    // ("" = of any name); the number removed.
    int RemoveLeftovers(const std::string& name) const;
    // Removes everything inside this folder without following any link.
    bool RemoveContents(int& sysError) const;
    // Removes the entry `name` directly inside: a file or a link, or a folder
    // with everything in it (never following a link).
    bool RemoveEntry(const std::string& name, int& sysError) const;
    // The names directly inside ("." and ".." left out), in listing order.
    bool ListNames(std::vector<std::string>& names, int& sysError) const;
    // Renames the entry `name` of this folder to `toName` in the folder `to`
    // (the same file system) but never replaces: an entry of that name in
    // `to` is a failure (EEXIST) and stays as it is.
    bool MoveEntryNoReplace(const std::string& name, const TDirHandle& to, const std::string& toName,
                            int& sysError) const;
    // Flushes this folder's entries (the names made, moved and removed in
    // it) to the disk, so that a rename in it survives a power cut.
    bool Sync(int& sysError) const;
    // The folder `name` directly inside, made when missing, for the calling
    // user alone: refused (ELOOP, ENOTDIR, EPERM) when it is a link, no
    // folder, or another user's; its permissions are set to the owner's only.
    TDirHandle OpenPrivateDir(const std::string& name, int& sysError) const;

    intptr_t NativeHandle() const { return fFd; }

private:
    explicit TDirHandle(intptr_t fd) : fFd(fd) {}
    intptr_t fFd = -1;  // the system's descriptor, or its own record of the folder
};

class TAtomicFile {
public:
    explicit TAtomicFile(size_t bufferSize = 64u << 10);
    ~TAtomicFile();  // removes the temporary file unless committed
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file beside `target` (a path), or beside `name`
    // inside the open folder `dir`.
    bool Create(const std::string& target, int& sysError);
    bool Create(const TDirHandle& dir, const std::string& name, int& sysError);

    bool Write(const void* data, size_t size, int& sysError);
    // Hands what is written on to the disk as it goes (every few MiB, and the
    // rest at Commit), without waiting for it, for files that are flushed
    // together once all are written: that flush then finds little left to
    // write. Where the system has no such call nothing changes.
    void WriteBehind(bool on) { fWriteBehind = on; }
    // Writes at an absolute position of the file (after what is buffered).
    bool WriteAt(uint64_t pos, const void* data, size_t size, int& sysError);
    // The permission bits of the finished file (default: 0666 less the
    // umask) and its last-write time (default: now).
    void SetMode(uint32_t mode) { fMode = mode; }
    void SetTime(int64_t sec, uint32_t nsec);
    // The owner the finished file is given (where the system allows it).
    void SetOwner(uint32_t uid, uint32_t gid);
    // The attributes the finished file is given where the system keeps them
    // (TFileAttr: read-only, hidden, system on Windows; POSIX keeps read-only
    // in the mode and has no others).
    void SetAttributes(uint32_t attr) { fAttr = attr; }

    // Flushes, closes and renames the file over the target; with `sync` the
    // data and the rename reach the disk first. With `replace` false an
    // existing target is a failure (EEXIST) and is left alone.
    bool Commit(bool sync, bool replace, int& sysError);
    void Discard();
    const std::string& TempName() const { return fTempName; }

    // Removes what killed writes of `target` (a path) left beside it.
    static int RemoveLeftoversOf(const std::string& target);
    // `mode` less the process's umask.
    static uint32_t WithUmask(uint32_t mode);

private:
    bool Flush(int& sysError);
    // Writes `size` bytes at the file's end, handing them on to the disk as WriteBehind asks.
    bool WriteOut(const char* data, size_t size, int& sysError);

    TDirHandle fOwnDir;          // when created from a path
    const TDirHandle* fDir = nullptr;
    std::string fName, fTempName;
    intptr_t fFd = -1;  // the system's descriptor or handle
    std::vector<char> fBuf;
    size_t fUsed = 0;
    bool fWriteBehind = false;
    uint64_t fWritten = 0, fHandedOn = 0;  // bytes written out, and of those handed on to the disk
    uint32_t fMode;
    bool fHasTime = false, fHasOwner = false;
    int64_t fSec = 0;
    uint32_t fNsec = 0, fUid = 0, fGid = 0, fAttr = 0;
};

// Writes `data` as the whole new content of `path` through a TAtomicFile.
bool FsWriteFileWhole(const std::string& path, const std::string& data, int& sysError, bool sync = true);

}  // namespace tresorio
