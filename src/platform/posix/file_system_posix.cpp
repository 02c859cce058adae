// The file system on POSIX: lstat-based entry information (links are never followed),
// write leases for "held open by another process", statvfs for free space.
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/posix/long_path_posix.h"
#include "platform/posix/unique_fd.h"

namespace tresorio {
namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string StripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string BaseName(const std::string& path) {
    std::string p = StripTrailingSlashes(path);
    size_t pos = p.rfind('/');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string ParentOf(const std::string& path) {
    std::string p = StripTrailingSlashes(path);
    size_t pos = p.rfind('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return p.substr(0, pos);
}

std::string MakeAbsolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return path;
    std::string cwd = buf;
    if (path.empty() || path == ".") return cwd;
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

void FillInfo(const std::string& name, const struct stat& st, TFileInfo& info) {
    info.name = name;
    if (S_ISREG(st.st_mode)) {
        info.kind = TFileKind::fkFile;
    } else if (S_ISDIR(st.st_mode)) {
        info.kind = TFileKind::fkDir;
    } else if (S_ISLNK(st.st_mode)) {
        info.kind = TFileKind::fkSymLink;
    } else {
        info.kind = TFileKind::fkOther;
    }
    info.size = info.kind == TFileKind::fkDir ? 0 : static_cast<uint64_t>(st.st_size);
    info.mtimeMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    uint32_t attr = 0;
    if ((st.st_mode & 0222) == 0 && !S_ISLNK(st.st_mode)) attr |= faReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
    switch (info.kind) {
        case TFileKind::fkDir: attr |= faDirectory; break;
        case TFileKind::fkSymLink: attr |= faSymLink; break;
        case TFileKind::fkFile: attr |= faArchive; break;
        default: break;
    }
    info.attr = attr;
}

// Writes all of `data`, going on after interrupted or partial writes.
bool WriteAll(int fd, const char* data, size_t size) {
    size_t off = 0;
    while (off < size) {
        ssize_t w = ::write(fd, data + off, size - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(w);
    }
    return true;
}

// The nearest existing folder at or above `path` (free space of a folder that
// is still to be created is that of the folder it will be created in).
std::string NearestExisting(const std::string& path) {
    std::string p = StripTrailingSlashes(MakeAbsolute(path));
    struct stat st;
    while (::stat(p.c_str(), &st) != 0) {
        if (p == "/") return p;
        p = ParentOf(p);
    }
    return p;
}

// Sets errno to `err` and answers false.
bool SetErrno(int err) {
    errno = err;
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Another process holds a lock of any kind on the file (/proc/locks lists
// POSIX, open-file-description and flock locks alike).
bool LockedByOther(const struct stat& st) {
    std::ifstream in("/proc/locks");
    if (!in) return false;
    const long self = static_cast<long>(::getpid());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w, prev, type;
        int index = 0;
        while (words >> w) {
            if (w == "->") continue;
            ++index;
            if (index == 2) type = w;
            unsigned maj = 0, min = 0;
            unsigned long long ino = 0;
            if (std::sscanf(w.c_str(), "%x:%x:%llu", &maj, &min, &ino) == 3 &&
                std::count(w.begin(), w.end(), ':') == 2) {
                if (type == "LEASE" || type == "DELEG") break;
                long pid = std::strtol(prev.c_str(), nullptr, 10);
                if (maj == major(st.st_dev) && min == minor(st.st_dev) &&
                    ino == static_cast<unsigned long long>(st.st_ino) && pid != self)
                    return true;
                break;
            }
            prev = w;
        }
    }
    return false;
}

// The slow way: look at every descriptor of every process we may inspect.
// 1 found, 0 not found, -1 /proc cannot be read.
int ScanProcessDescriptors(const struct stat& st, int ownFd) {
    DirHandle proc(::opendir("/proc"));
    if (!proc) return -1;
    const std::string selfPid = std::to_string(::getpid());
    while (dirent* e = ::readdir(proc.get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DirHandle fds(::opendir(fdDir.c_str()));
        if (!fds) continue;  // another user's process, or gone
        bool self = selfPid == e->d_name;
        while (dirent* f = ::readdir(fds.get())) {
            if (f->d_name[0] == '.') continue;
            if (self && std::atoi(f->d_name) == ownFd) continue;
            struct stat fst;
            if (::stat((fdDir + "/" + f->d_name).c_str(), &fst) == 0 && SameFile(fst, st)) return 1;
        }
    }
    return 0;
}

// Whether any descriptor but `fd` has the file open. A write lease is granted
// only while no other descriptor of the file is open; it is released at once.
// A lease break would signal us: the signal is set to SIGURG, which is ignored
// unless someone handles it, so a concurrent opener cannot end the process.
int HeldOpenByOtherFd(int fd, bool countLocks) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    int held = -1;
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        held = 0;
    } else if (errno == EAGAIN || errno == EBUSY) {
        held = 1;
    } else {
        held = ScanProcessDescriptors(st, fd);
    }
    if (held != 1 && countLocks && LockedByOther(st)) held = 1;
    return held;
}

// lstat (or, with `follow`, stat) of a name of any length.
int StatLong(const std::string& path, struct stat& st, bool follow) {
    TPathAt at;
    if (!ResolvePathAt(path, at)) return -1;
    return ::fstatat(at.dirFd, at.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

}  // namespace

bool FsGetInfo(const std::string& path, TFileInfo& info) {
    info = TFileInfo{};
    struct stat st;
    if (path.empty() || StatLong(path, st, false) != 0) return false;
    FillInfo(BaseName(path), st, info);
    return true;
}

bool FsExists(const std::string& path) {
    struct stat st;
    return !path.empty() && StatLong(path, st, false) == 0;
}

bool FsIsDir(const std::string& path) {
    struct stat st;
    return !path.empty() && StatLong(StripTrailingSlashes(path), st, false) == 0 && S_ISDIR(st.st_mode);
}

bool FsIsFile(const std::string& path) {
    struct stat st;
    return !path.empty() && StatLong(path, st, false) == 0 && S_ISREG(st.st_mode);
}

bool FsDirExists(const std::string& path) {
    struct stat st;
    return !path.empty() && StatLong(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

bool FsFileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && StatLong(path, st, true) == 0 && S_ISREG(st.st_mode);
}

bool FsCreateDir(const std::string& dir) {
    std::string p = StripTrailingSlashes(dir);
    if (p.empty()) return false;
    if (::mkdir(p.c_str(), 0777) == 0) return true;
    int saved = errno;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = saved;
    return false;
}

bool FsCreateDirs(const std::string& dir) {
    std::string p = StripTrailingSlashes(dir);
    if (p.empty()) return false;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    std::string parent = ParentOf(p);
    if (parent != p && parent != "." && parent != "/" && !FsCreateDirs(parent)) return false;
    return FsCreateDir(p);
}

bool FsRemoveDir(const std::string& dir) {
    return ::rmdir(StripTrailingSlashes(dir).c_str()) == 0;
}

bool FsDeleteFile(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FsRename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FsCopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!in.Valid()) return false;
    struct stat st;
    if (::fstat(in.Get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (failIfExists && FsExists(to)) {
        errno = EEXIST;
        return false;
    }
    int err = 0;
    TAtomicFile out(1 << 16);
    if (!out.Create(to, err)) return SetErrno(err);
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in.Get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(n), err)) return SetErrno(err);
    }
    out.SetMode(st.st_mode & 07777);
    out.SetTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    // Without replacing, a target that appeared meanwhile is left alone.
    return out.Commit(false, !failIfExists, err) || SetErrno(err);
}

bool FsWriteFileReplacing(const std::string& path, const std::string& data) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    auto inPlace = [&data](const std::string& file) {
        UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
        return fd.Valid() && WriteAll(fd.Get(), data.data(), data.size()) && ::close(fd.Release()) == 0;
    };
    // Replace the file a link points to, not the link.
    std::string target = path;
    struct stat st;
    bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return inPlace(path);  // dangling: made through the link
        target = resolved;
        existed = ::stat(target.c_str(), &st) == 0;
    }
    TAtomicFile out(0);
    if (existed) {
        // Only a file we may write in place may be replaced.
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (::access(target.c_str(), W_OK) != 0) return false;
        out.SetMode(st.st_mode & 07777);
        // The owner stays (possible for the super-user; a group we belong to
        // otherwise); a file another user owns would else change hands.
        out.SetOwner(st.st_uid, st.st_gid);
    }
    int err = 0;
    if (!out.Create(target, err)) {
        if (err != EACCES && err != EPERM) return SetErrno(err);
        return inPlace(target);
    }
    if (!out.Write(data.data(), data.size(), err) || !out.Commit(true, true, err)) return SetErrno(err);
    return true;
}

bool FsAppendToFile(const std::string& path, const std::string& data, uint32_t createMode) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                       static_cast<mode_t>(createMode & 0777)));
    if (!fd.Valid()) return false;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return WriteAll(fd.Get(), data.data(), data.size()) && ::close(fd.Release()) == 0;
}

bool FsProveNewFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.Valid()) return false;
    auto readBack = [&](const std::string& want) {
        char buf[100];
        ssize_t n = ::pread(fd.Get(), buf, sizeof buf, 0);
        return n == static_cast<ssize_t>(want.size()) && std::string(buf, static_cast<size_t>(n)) == want;
    };
    return WriteAll(fd.Get(), "WROK", 4) && readBack("WROK") && WriteAll(fd.Get(), "OKW2", 4) &&
           readBack("WROKOKW2") && ::close(fd.Release()) == 0;
}

bool FsSetReadOnly(const std::string& path, bool readOnly) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;  // links carry no permissions of their own
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool FsSetFileTime(const std::string& path, int64_t mtimeMs) {
    const int64_t sec = mtimeMs >= 0 ? mtimeMs / 1000 : -((-mtimeMs + 999) / 1000);
    return FsSetFileTime(path, sec, static_cast<uint32_t>((mtimeMs - sec * 1000) * 1000000));
}

bool FsSetFileTime(const std::string& path, int64_t sec, uint32_t nsec) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(nsec);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FsCanOpen(const std::string& path, TOpenMode mode) {
    bool write = mode == TOpenMode::omReadWriteExclusive || mode == TOpenMode::omReadWriteShared;
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    UniqueFd fd(OpenLongPath(path, flags));
    if (!fd.Valid()) return false;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (mode == TOpenMode::omReadShared || mode == TOpenMode::omReadWriteShared) return true;
    if (HeldOpenByOtherFd(fd.Get(), true) == 1) {
        errno = EBUSY;
        return false;
    }
    return true;
}

int FsHeldOpenByOther(const std::string& path) {
    UniqueFd fd(OpenLongPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) return -1;
    return HeldOpenByOtherFd(fd.Get(), true);
}

bool FsDiskFree(const std::string& path, uint64_t& availableToCaller, uint64_t& totalFree) {
    availableToCaller = totalFree = 0;
    struct statvfs sv;
    if (::statvfs(NearestExisting(path).c_str(), &sv) != 0) return false;
    availableToCaller = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    totalFree = static_cast<uint64_t>(sv.f_bfree) * sv.f_frsize;
    return true;
}

std::string FsVolumeOf(const std::string& path) {
    std::string p = NearestExisting(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return "";
    while (p != "/") {
        std::string parent = ParentOf(p);
        struct stat pst;
        if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
        p = parent;
    }
    return p;
}

std::string FsSystemTempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && env[0] == '/' ? env : "/tmp";
    return StripTrailingSlashes(dir);
}

std::string FsMakeTempFile(const std::string& dir, const std::string& prefix) {
    std::string tmpl = StripTrailingSlashes(dir) + "/" + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd.Valid()) return "";
    return name.data();
}

std::string FsMakeTempDir(const std::string& dir, const std::string& prefix) {
    std::string tmpl = StripTrailingSlashes(dir) + "/" + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return "";
    return name.data();
}

namespace {

// One folder on the way to a private folder: made when missing, then it must
// be a real folder that is ours (an intermediate one may be the super-user's
// with the sticky bit, like /tmp); the last one is made owner-only.
bool MakePrivateStep(const std::string& cur, bool last, uid_t me) {
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(cur.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        return false;
    }
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    if (st.st_uid != me) {
        // Only a super-user folder with the sticky bit may sit between: like
        // /tmp, nobody can move our entries out of it.
        if (last || st.st_uid != 0 || (!sticky && (st.st_mode & 022) != 0)) {
            errno = EPERM;
            return false;
        }
        return true;
    }
    if (last) return (st.st_mode & 077) == 0 || ::chmod(cur.c_str(), 0700) == 0;
    if ((st.st_mode & 022) != 0 && !sticky) {
        // Ours, but others could rename what is inside it.
        errno = EPERM;
        return false;
    }
    return true;
}

}  // namespace

bool FsMakePrivateDir(const std::string& dir, const std::string& trustedBase) {
    std::string base = StripTrailingSlashes(MakeAbsolute(trustedBase));
    std::string target = StripTrailingSlashes(MakeAbsolute(dir));
    std::string rest;
    if (target == base) {
        rest.clear();
    } else if (target.compare(0, base.size(), base) == 0 &&
               (base == "/" || target[base.size()] == '/')) {
        rest = target.substr(base == "/" ? 1 : base.size() + 1);
    } else {
        errno = EINVAL;
        return false;
    }
    const uid_t me = ::geteuid();
    // The base itself: one that another user owns and others may write lets
    // them rename our folder away after the checks, unless the sticky bit
    // keeps them off entries that are not theirs (like /tmp).
    struct stat bst;
    if (::stat(base.c_str(), &bst) != 0) return false;
    if (bst.st_uid != me && (bst.st_mode & 022) != 0 && (bst.st_mode & S_ISVTX) == 0) {
        errno = EPERM;
        return false;
    }
    std::string cur = base;
    // Walk the folders below the base; the last one is the folder itself.
    std::vector<std::string> parts;
    for (size_t start = 0; start <= rest.size() && !rest.empty();) {
        size_t slash = rest.find('/', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.empty()) {
        struct stat st;
        return ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me &&
               ((st.st_mode & 077) == 0 || ::chmod(target.c_str(), 0700) == 0);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            errno = EINVAL;
            return false;
        }
        cur += (cur == "/" ? "" : "/") + parts[i];
        if (!MakePrivateStep(cur, i + 1 == parts.size(), me)) return false;
    }
    return true;
}


}  // namespace tresorio
