// The file system as the rest of the program needs it: entry information,
// deleting, copying, attributes, "held open by another process",
// free space, temporary names and private folders.
//
// Paths are native (UTF-8, "/" on POSIX); callers convert "\" before calling.
// Every function reports failure by its result and leaves the system error
// number in GetLastErrorQV() (platform/last_error.h); nothing throws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tresorio {

// Attribute bits with the Windows values, so masks from settings and file
// lists (1 read-only, 2 hidden, 4 system, 16 folder, 32 archive) work the same
// everywhere. On POSIX: read-only = nobody may write, hidden = the name starts
// with ".", system = never, archive = every plain file.
enum TFileAttr : uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeId = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x400,
};

enum class TFileKind { fkNone, fkFile, fkDir, fkSymLink, fkOther };

// One file system entry as seen without following a symbolic link: a link is
// reported as fkSymLink (attribute faSymLink, never faDirectory), so a walk
// that enters only fkDir entries never leaves the tree it was given.
struct TFileInfo {
    std::string name;          // the entry's own name (no folder)
    TFileKind kind = TFileKind::fkNone;
    uint64_t size = 0;         // bytes, 0 for folders
    int64_t mtimeMs = 0;       // last write, milliseconds since 1970-01-01 UTC
    uint32_t attr = 0;         // TFileAttr bits
    bool IsDir() const { return kind == TFileKind::fkDir; }
    bool IsFile() const { return kind == TFileKind::fkFile; }
    bool IsSymLink() const { return kind == TFileKind::fkSymLink; }
};

// Entry information of `path` itself (links not followed). False when the path
// does not exist or cannot be examined (info.kind stays fkNone).
bool FsGetInfo(const std::string& path, TFileInfo& info);
bool FsExists(const std::string& path);      // anything, a dangling link included
bool FsIsDir(const std::string& path);       // a real folder, not a link to one
bool FsIsFile(const std::string& path);      // a plain file, not a link to one
// A folder or a file as the operator names it: links followed (an installation
// folder may well be a link to where the files are).
bool FsDirExists(const std::string& path);
bool FsFileExists(const std::string& path);

// Folder listings: TDirReader (platform/dir_walk.h).

// Folders. FsCreateDir makes one folder (true when it exists as a folder
// afterwards); FsCreateDirs makes the missing parents too. FsRemoveDir removes an
// empty folder only.
bool FsCreateDir(const std::string& dir);
bool FsCreateDirs(const std::string& dir);
bool FsRemoveDir(const std::string& dir);

// Files. FsDeleteFile removes a file or a symbolic link (never what it points
// to), never a folder; a missing file counts as deleted. FsRename replaces an
// existing target atomically. FsCopyFile copies contents, permissions and
// last-write time; with failIfExists an existing target is a failure and is
// left alone; the target appears complete or not at all (written to a
// temporary name beside it first).
bool FsDeleteFile(const std::string& path);
bool FsRename(const std::string& from, const std::string& to);
bool FsCopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Replaces the content of `path` with `data` so that a crash leaves the old
// file or the complete new one, never a torn one: the data goes to a temporary
// file beside it, is flushed to the disk and renamed over the file. The file
// keeps its permissions (a new one gets the usual ones); a symbolic link keeps
// pointing where it did and its target is replaced. Where no file can be made
// beside it (a folder we may not write), the file is rewritten in place.
bool FsWriteFileReplacing(const std::string& path, const std::string& data);

// Appends `data` to the file `path`, creating it (`createMode` less the
// umask; where permissions are inherited from the folder, as on Windows, the
// folder's) when missing. A symbolic link at `path` is refused (ELOOP), never
// written through: a log folder other users may write must not lead our
// writes elsewhere.
bool FsAppendToFile(const std::string& path, const std::string& data, uint32_t createMode = 0666);

// Proves that files can be made and used at `path`: creates it (never
// through a link, never over an existing entry), writes a few bytes, reads
// them back, appends and reads again. The file stays for the caller to delete.
bool FsProveNewFile(const std::string& path);

// Attributes. FsSetReadOnly(true) takes the write permission from everyone;
// (false) gives it back to the owner. FsSetFileTime sets the last-write time
// of a file or a folder (a link at `path` itself is not followed on POSIX),
// in milliseconds or to the nanosecond the system keeps.
bool FsSetReadOnly(const std::string& path, bool readOnly);
bool FsSetFileTime(const std::string& path, int64_t mtimeMs);
bool FsSetFileTime(const std::string& path, int64_t sec, uint32_t nsec);

// Share-mode opens, the way Windows answers them: the file is opened with the
// access asked for and closed again at once. The exclusive forms also fail while
// another descriptor has the file open (checked with a write lease, with a scan
// of the processes' open descriptors where leases are refused) or while another
// process holds a lock on it.
enum class TOpenMode {
    omReadShared,         // read, others may read and write
    omReadWriteShared,    // read and write, others too
    omReadExclusive,      // read, nobody else may have it open
    omReadWriteExclusive  // read and write, nobody else may have it open
};
bool FsCanOpen(const std::string& path, TOpenMode mode);
// 1 = another descriptor (any process, this one included) has the file open or
// another process holds a lock on it, 0 = nobody, -1 = cannot tell.
int FsHeldOpenByOther(const std::string& path);

// Free space of the file system holding `path`: bytes available to the calling
// user and all free bytes. False when the system cannot tell.
bool FsDiskFree(const std::string& path, uint64_t& availableToCaller, uint64_t& totalFree);
// The mount point of the file system holding `path` (the POSIX "drive"),
// "" when it cannot be found.
std::string FsVolumeOf(const std::string& path);

// The system's temporary folder ($TMPDIR, else /tmp), without a trailing "/".
std::string FsSystemTempDir();
// Creates a new empty file with a unique name "<dir>/<prefix>XXXXXX" readable
// only by the owner and returns its name ("" on failure).
std::string FsMakeTempFile(const std::string& dir, const std::string& prefix);
// Creates a new folder with a unique name "<dir>/<prefix>XXXXXX" that only the
// owner may enter and returns its name ("" on failure).
std::string FsMakeTempDir(const std::string& dir, const std::string& prefix);

// A folder only this user can reach: creates `dir` and the missing folders
// between `trustedBase` and it with owner-only permissions, then checks each
// folder below `trustedBase` down to `dir`: a real folder (not a symbolic
// link), owned by the calling user (an intermediate one may also belong to the
// super-user with the sticky bit, like /tmp); `dir` itself is made owner-only.
// A base that another user owns and others may write is refused unless it
// has the sticky bit.
// False when any check fails: the folder is then not safe to use.
bool FsMakePrivateDir(const std::string& dir, const std::string& trustedBase);

}  // namespace tresorio
