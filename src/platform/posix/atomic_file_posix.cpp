// TAtomicFile and TDirHandle on POSIX: openat/mkdirat/renameat relative to
// folder descriptors opened with O_NOFOLLOW|O_DIRECTORY, temporary files made
// with O_EXCL|O_NOFOLLOW and held under flock until they are renamed.
#include "platform/atomic_file.h"
#include "platform/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/posix/unique_fd.h"

namespace tresorio {
namespace {

using temp_names::IsTempNameOf;
using temp_names::RandomSuffix;
using temp_names::TempPrefix;

// Keeps a failure from being reported as error 0, should errno not be set.
int ErrnoOr(int fallback) { return errno ? errno : fallback; }

// write may take only part of the data, so the loop moves on by what was taken. EINTR means a
// signal came first and the call is simply repeated.
bool WriteAllFd(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

// The names in the folder `fd` ("." and ".." left out), read through a
// duplicate so the caller's descriptor keeps its position.
bool ListEntries(int fd, std::vector<std::string>& names, int& sysError) {
    names.clear();
    int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) {
        sysError = ErrnoOr(EBADF);
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dup), ::closedir);
    if (!dir) {
        sysError = ErrnoOr(EIO);
        ::close(dup);
        return false;
    }
    ::rewinddir(dir.get());
    // readdir returns null both at the end and on an error. Only an errno cleared before each call
    // tells the two apart, so it is cleared again after the loop body, which may have changed it.
    errno = 0;
    while (dirent* e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    if (errno != 0) {
        sysError = errno;
        return false;
    }
    return true;
}

// Removes the entries of the folder `fd` (which it owns), recursing into
// folders by descriptor; links are removed, never followed.
bool RemoveEntries(int fd, int& sysError) {
    std::vector<std::string> names;
    if (!ListEntries(fd, names, sysError)) return false;
    // A failed entry does not stop the loop: the rest is still removed, the result is false and
    // sysError holds the latest failure.
    bool ok = true;
    for (const std::string& n : names) {
        struct stat st;
        // An entry that cannot be examined, for example because it has gone meanwhile, is passed
        // over without counting as a failure.
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the check
            // above, so the recursion stays inside the tree.
            UniqueFd sub(::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.Valid() || !RemoveEntries(sub.Get(), sysError)) {
                if (!sub.Valid()) sysError = ErrnoOr(EIO);
                ok = false;
                continue;
            }
            if (::unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0) {
                sysError = ErrnoOr(EIO);
                ok = false;
            }
        } else if (::unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
            sysError = ErrnoOr(EIO);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// ---------- TDirHandle ----------

TDirHandle::~TDirHandle() {
    if (fFd >= 0) ::close(fFd);
}

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
TDirHandle::TDirHandle(TDirHandle&& o) noexcept : fFd(o.fFd) { o.fFd = -1; }

TDirHandle& TDirHandle::operator=(TDirHandle&& o) noexcept {
    if (this != &o) {
        if (fFd >= 0) ::close(fFd);
        fFd = o.fFd;
        o.fFd = -1;
    }
    return *this;
}

// An empty path means the current folder. Unlike the steps in OpenPath, a link is followed here,
// so the starting folder may be reached through one.
TDirHandle TDirHandle::Open(const std::string& path, int& sysError) {
    int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) sysError = ErrnoOr(EIO);
    return TDirHandle(fd);
}

// Walks down one part at a time, opening each folder relative to the one before it. "a//./b" opens
// a, then b; an empty `rel` gives a second handle on this same folder.
TDirHandle TDirHandle::OpenPath(const std::string& rel, bool create, int& sysError) const {
    int cur = ::fcntl(fFd, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) {
        sysError = ErrnoOr(EBADF);
        return TDirHandle();
    }
    // From here the handle owns the descriptor, so each early return closes it.
    TDirHandle h(cur);
    size_t start = 0;
    while (start < rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        std::string part = rel.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        // ".." would lead out of the folder this handle stands for, so it is refused instead of
        // resolved.
        if (part == "..") {
            sysError = EINVAL;
            return TDirHandle();
        }
        // An existing name is fine at this point; if it is not a folder, the openat below refuses
        // it. Folders already made stay when a later part fails.
        if (create && ::mkdirat(h.fFd, part.c_str(), 0777) != 0 && errno != EEXIST) {
            sysError = ErrnoOr(EIO);
            return TDirHandle();
        }
        int next = ::openat(h.fFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // O_NOFOLLOW on a link gives ELOOP (or ENOTDIR with O_DIRECTORY).
            sysError = ErrnoOr(EIO);
            struct stat st;
            if (::fstatat(h.fFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                sysError = ELOOP;
            return TDirHandle();
        }
        // The move assignment closes the level above, so only one descriptor of the walk stays
        // open.
        h = TDirHandle(next);
    }
    return h;
}

// Links are reported as links, not as what they point to. fkNone stands for a failed query of
// whatever cause, not just for a missing name.
TFileKind TDirHandle::KindOf(const std::string& name) const {
    struct stat st;
    if (::fstatat(fFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TFileKind::fkNone;
    if (S_ISREG(st.st_mode)) return TFileKind::fkFile;
    if (S_ISDIR(st.st_mode)) return TFileKind::fkDir;
    if (S_ISLNK(st.st_mode)) return TFileKind::fkSymLink;
    return TFileKind::fkOther;
}

// symlinkat cannot replace an existing name, so the link is made under a temporary name and
// renamed over `name`. Others see either the old entry or the new link, with no gap between them.
bool TDirHandle::MakeLink(const std::string& value, const std::string& name, int& sysError) const {
    if (KindOf(name) == TFileKind::fkDir) {
        sysError = EISDIR;
        return false;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string tmp = TempPrefix(name) + RandomSuffix();
        if (::symlinkat(value.c_str(), fFd, tmp.c_str()) != 0) {
            // The random name is taken: try another, at most 20 times.
            if (errno == EEXIST) continue;
            sysError = ErrnoOr(EIO);
            return false;
        }
        if (::renameat(fFd, tmp.c_str(), fFd, name.c_str()) != 0) {
            sysError = ErrnoOr(EIO);
            ::unlinkat(fFd, tmp.c_str(), 0);
            return false;
        }
        return true;
    }
    sysError = EEXIST;
    return false;
}

int TDirHandle::RemoveLeftovers(const std::string& name) const {
    int dup = ::fcntl(fFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return 0;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dup), ::closedir);
    if (!dir) {
        ::close(dup);
        return 0;
    }
    // The names are gathered first and removed afterwards, so the listing is not disturbed by the
    // removals.
    std::vector<std::string> found;
    while (dirent* e = ::readdir(dir.get()))
        if (e->d_name[0] == '.' && IsTempNameOf(e->d_name, name)) found.push_back(e->d_name);
    int removed = 0;
    const uid_t me = ::geteuid();
    for (const std::string& n : found) {
        // Ours, a plain file or a link, and not held by a write in progress.
        struct stat st;
        if (::fstatat(fFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
        if (S_ISREG(st.st_mode)) {
            // O_NONBLOCK keeps the open from hanging if the entry has become a pipe since it was
            // examined.
            UniqueFd fd(::openat(fFd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        } else if (!S_ISLNK(st.st_mode)) {
            continue;
        }
        if (::unlinkat(fFd, n.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

bool TDirHandle::RemoveContents(int& sysError) const { return RemoveEntries(fFd, sysError); }

// A name that is already gone counts as removed. A folder is emptied first, because AT_REMOVEDIR
// takes only empty ones.
bool TDirHandle::RemoveEntry(const std::string& name, int& sysError) const {
    if (KindOf(name) == TFileKind::fkDir) {
        TDirHandle sub = OpenPath(name, false, sysError);
        if (!sub.Valid() || !sub.RemoveContents(sysError)) return false;
        if (::unlinkat(fFd, name.c_str(), AT_REMOVEDIR) == 0) return true;
    } else if (::unlinkat(fFd, name.c_str(), 0) == 0 || errno == ENOENT) {
        return true;
    }
    sysError = ErrnoOr(EIO);
    return false;
}

bool TDirHandle::ListNames(std::vector<std::string>& names, int& sysError) const {
    return ListEntries(fFd, names, sysError);
}

bool TDirHandle::MoveEntryNoReplace(const std::string& name, const TDirHandle& to, const std::string& toName,
                                    int& sysError) const {
    // The kernel checks the target and renames in a single step, failing with EEXIST if the name
    // is taken. Only EINVAL or ENOSYS, the answers for an unsupported flag, lead on to the branch
    // below.
    if (::renameat2(fFd, name.c_str(), to.fFd, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a hard link fails on an existing
        // name; folders and links are checked just before the rename.
        struct stat st;
        if (::fstatat(to.fFd, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            sysError = EEXIST;
            return false;
        }
        if (::renameat(fFd, name.c_str(), to.fFd, toName.c_str()) == 0) return true;
    }
    sysError = ErrnoOr(EIO);
    return false;
}

bool TDirHandle::Sync(int& sysError) const {
    if (::fsync(static_cast<int>(fFd)) == 0) return true;
    // A file system with nothing to flush (EINVAL, EROFS) has lost nothing.
    if (errno == EINVAL || errno == EROFS) return true;
    sysError = ErrnoOr(EIO);
    return false;
}

// Makes the folder, or takes over an existing one, and returns it only if it belongs to the
// effective user and has mode 0700. OpenPath refuses a link under that name.
TDirHandle TDirHandle::OpenPrivateDir(const std::string& name, int& sysError) const {
    if (::mkdirat(fFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
        sysError = ErrnoOr(EIO);
        return TDirHandle();
    }
    TDirHandle dir = OpenPath(name, false, sysError);
    if (!dir.Valid()) return dir;
    struct stat st;
    // Owner and mode are read from the open descriptor, not by name, so the folder checked is the
    // one returned.
    if (::fstat(dir.fFd, &st) != 0 || st.st_uid != ::geteuid()) {
        sysError = EPERM;
        return TDirHandle();
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.fFd, 0700) != 0) {
        sysError = ErrnoOr(EPERM);
        return TDirHandle();
    }
    return dir;
}

// ---------- TAtomicFile ----------

TAtomicFile::TAtomicFile(size_t bufferSize) : fBuf(bufferSize ? bufferSize : 1), fMode(WithUmask(0666)) {}

// A file that was not committed leaves no temporary file behind.
TAtomicFile::~TAtomicFile() { Discard(); }

// With a mask of 022, 0666 becomes 0644.
uint32_t TAtomicFile::WithUmask(uint32_t mode) {
    // Read once: asking changes the process's mask for a moment, which must
    // not happen while other threads create files.
    static const mode_t mask = [] {
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mode & ~static_cast<uint32_t>(mask);
}

// Opens a temporary file beside the target, since a rename works only within one file system. It
// has mode 0600 until Commit sets the final mode. A file still in progress is discarded first.
bool TAtomicFile::Create(const TDirHandle& dir, const std::string& name, int& sysError) {
    Discard();
    if (name.empty() || name.find('/') != std::string::npos) {
        sysError = EINVAL;
        return false;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string tmp = TempPrefix(name) + RandomSuffix();
        int fd = ::openat(static_cast<int>(dir.NativeHandle()), tmp.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            sysError = ErrnoOr(EIO);
            return false;
        }
        // Held while written: a later run's clean-up leaves it alone.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        fFd = fd;
        // Only the address is kept: `dir` has to outlive this file, as Commit and Discard go
        // through it, the destructor included.
        fDir = &dir;
        fName = name;
        fTempName = tmp;
        fUsed = 0;
        fWritten = fHandedOn = 0;
        return true;
    }
    sysError = EEXIST;
    return false;
}

bool TAtomicFile::WriteOut(const char* data, size_t size, int& sysError) {
    if (!WriteAllFd(fFd, data, size)) {
        sysError = ErrnoOr(EIO);
        return false;
    }
    fWritten += size;
#ifdef __linux__
    // Starts the writing of what the last steps left in memory and returns
    // at once; the flush that follows the whole tree is what makes it sure,
    // so a failure here only leaves the work to that flush.
    constexpr uint64_t kWriteBehindStep = 8u << 20;
    // With writes of 3 MiB, nothing happens at 3 and 6; at 9 MiB the range from 0 to 9 is handed
    // on, and the next step is counted from there.
    if (fWriteBehind && fWritten - fHandedOn >= kWriteBehindStep) {
        (void)::sync_file_range(fFd, static_cast<off_t>(fHandedOn), static_cast<off_t>(fWritten - fHandedOn),
                                SYNC_FILE_RANGE_WRITE);
        fHandedOn = fWritten;
    }
#endif
    return true;
}

// The buffer counts as empty only once its bytes were written.
bool TAtomicFile::Flush(int& sysError) {
    if (fUsed && !WriteOut(fBuf.data(), fUsed, sysError)) return false;
    fUsed = 0;
    return true;
}

bool TAtomicFile::Write(const void* data, size_t size, int& sysError) {
    if (fFd < 0) {
        sysError = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    // Data as large as the buffer skips it. What is already buffered goes out first, or the bytes
    // would land in the wrong order.
    if (size >= fBuf.size()) return Flush(sysError) && WriteOut(p, size, sysError);
    // With a buffer of 4096 and 4000 bytes in use, 96 more just fit, while 200 more flush it first
    // and are then copied to its start.
    if (fUsed + size > fBuf.size() && !Flush(sysError)) return false;
    std::memcpy(fBuf.data() + fUsed, p, size);
    fUsed += size;
    return true;
}

bool TAtomicFile::WriteAt(uint64_t pos, const void* data, size_t size, int& sysError) {
    if (fFd < 0) {
        sysError = EBADF;
        return false;
    }
    // Buffered bytes go out first, or a later flush could overwrite what is written here. pwrite
    // leaves the file position alone, so Write afterwards continues where it had stopped.
    if (!Flush(sysError)) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t w = ::pwrite(fFd, p, size, static_cast<off_t>(pos));
        if (w < 0) {
            if (errno == EINTR) continue;
            sysError = ErrnoOr(EIO);
            return false;
        }
        p += w;
        pos += static_cast<uint64_t>(w);
        size -= static_cast<size_t>(w);
    }
    return true;
}

// Finishes the temporary file completely before it gets its real name. On failure fTempName stays
// set, so Discard or the destructor still removes the file; after a failed close or rename, Commit
// cannot be repeated, as the descriptor is gone.
bool TAtomicFile::Commit(bool sync, bool replace, int& sysError) {
    if (fFd < 0) {
        sysError = EBADF;
        return false;
    }
    const int dirFd = static_cast<int>(fDir->NativeHandle());
    if (!Flush(sysError)) return false;
    // The owner comes before the mode because fchown may clear the set-user and set-group bits. A
    // refusal is ignored, and the file then keeps the owner it was created with.
    if (fHasOwner && (fUid != ::geteuid() || fGid != ::getegid())) (void)!::fchown(fFd, fUid, fGid);
    if (::fchmod(fFd, fMode & 07777) != 0) {
        sysError = ErrnoOr(EIO);
        return false;
    }
    // Set after the last write, which would otherwise change the modification time again.
    // UTIME_OMIT leaves the access time as it is.
    if (fHasTime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(fSec);
        times[1].tv_nsec = static_cast<long>(fNsec);
        (void)::futimens(fFd, times);
    }
    // The content has to reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (sync && ::fsync(fFd) != 0) {
        sysError = ErrnoOr(EIO);
        return false;
    }
#ifdef __linux__
    if (!sync && fWriteBehind) (void)::sync_file_range(fFd, 0, 0, SYNC_FILE_RANGE_WRITE);  // the rest, as above
#endif
    int fd = fFd;
    // Cleared before the close, so that Discard does not close the same number again, which may by
    // then belong to another file.
    fFd = -1;
    if (::close(fd) != 0) {
        sysError = ErrnoOr(EIO);
        return false;
    }
    // linkat fails with EEXIST on an existing name, which is how `replace` == false keeps the file
    // already there. The content then has two names until the temporary one is removed below.
    int r = replace ? ::renameat(dirFd, fTempName.c_str(), dirFd, fName.c_str())
                    : ::linkat(dirFd, fTempName.c_str(), dirFd, fName.c_str(), 0);
    if (r != 0) {
        sysError = ErrnoOr(EIO);
        return false;
    }
    if (!replace) ::unlinkat(dirFd, fTempName.c_str(), 0);
    // The file is in place; with the name cleared, Discard has nothing left to remove.
    fTempName.clear();
    // Flushes the folder as well, since the new name is recorded there and not in the file.
    if (sync) (void)::fsync(dirFd);
    return true;
}

// Can be called at any time and more than once: each part acts only on what is still open or
// named. After a successful Commit it removes nothing.
void TAtomicFile::Discard() {
    if (fFd >= 0) {
        ::close(fFd);
        fFd = -1;
    }
    if (!fTempName.empty() && fDir) {
        // The clean-up must not hide the error the caller may still want to read from errno.
        int saved = errno;
        ::unlinkat(static_cast<int>(fDir->NativeHandle()), fTempName.c_str(), 0);
        errno = saved;
    }
    fTempName.clear();
    fUsed = 0;
}

}  // namespace tresorio
