// Named instance objects on POSIX: flock on files in a folder shared by the
// scope. Every holder keeps a shared lock for its whole life; a newcomer that
// can take the lock exclusively is alone. The check runs under a second
// "guard" lock, so two copies starting at the same moment cannot both think
// they are first. The kernel drops the locks of a process that dies.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/posix/unique_fd.h"
#include "platform/shared_block.h"

namespace tresorio {
namespace {

bool IsWritableDir(const std::string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        out += ok ? c : '_';
    }
    if (out.empty() || out[0] == '.') out.insert(0, "_");
    return out;
}

// Why `dir` may not hold lock files ("" when it may): it must be a real
// folder (not a link) that no other user can write into; the group may write
// where the super-user owns the folder (the program's group, set up by the
// administrator).
std::string LockDirProblem(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + ": not a folder";
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0) return dir + ": owned by another user";
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_uid != 0))
        return dir + ": other users may write into it";
    return "";
}

bool SharedLocalDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const char* over = std::getenv("TRESORIO_LOCK_DIR");
    return (over && over[0]) || !(xdg && xdg[0] == '/' && IsWritableDir(xdg) && LockDirProblem(xdg).empty());
}

// Opens (creating when missing) a plain file in a folder other users may
// write: links are not followed, and anything but a plain file is refused.
// A file this process creates gets `mode` regardless of the umask.
UniqueFd OpenObjectFile(const std::string& path, int access, mode_t mode, std::string* error) {
    int flags = access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL, mode));
    bool created = fd.Valid();
    if (!created && errno == EEXIST) fd = UniqueFd(::open(path.c_str(), flags));
    if (!fd.Valid() && access == O_RDWR && (errno == EACCES || errno == EPERM))
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid()) {
        if (error) *error = path + ": " + std::strerror(errno);
        return fd;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a plain file";
        return UniqueFd();
    }
    if (created) (void)::fchmod(fd.Get(), mode);
    int fl = ::fcntl(fd.Get(), F_GETFL);
    if (fl >= 0) (void)::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// The guard serialises the "am I first" checks of one name. A guard that
// somebody holds for long (it is only ever held for a moment) is given up
// after a few seconds rather than hanging the start.
class Guard {
public:
    explicit Guard(const std::string& path) : fFd(OpenObjectFile(path, O_RDONLY, 0644, nullptr)) {
        if (!fFd.Valid()) return;
        Clock& clock = GetClock();
        uint64_t start = clock.TickMs();
        while (::flock(fFd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (TimeLimitPassed(start, 5000, clock.TickMs())) return;
            clock.SleepMs(10);
        }
        fLocked = true;
    }
    ~Guard() {
        if (fLocked) ::flock(fFd.Get(), LOCK_UN);
    }

private:
    UniqueFd fFd;
    bool fLocked = false;
};

// Takes the shared hold on `fd`; true when nobody else held the file.
bool HoldShared(int fd) {
    bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Everybody else holds it shared, so the shared lock is free at once.
    (void)::flock(fd, LOCK_SH | LOCK_NB);
    return alone;
}

class PosixInstanceLock final : public InstanceLock {
public:
    PosixInstanceLock(UniqueFd fd, std::string path, bool existed)
        : fFd(std::move(fd)), fPath(std::move(path)), fExisted(existed) {}
    bool ExistedBefore() const override { return fExisted; }
    const std::string& Path() const override { return fPath; }

private:
    UniqueFd fFd;
    std::string fPath;
    bool fExisted;
};

class PosixSharedBlock final : public SharedBlock {
public:
    PosixSharedBlock(UniqueFd fd, bool created, bool writable)
        : fFd(std::move(fd)), fCreated(created), fWritable(writable) {}
    bool Created() const override { return fCreated; }

    std::string ReadText() const override {
        // Read, not mapped: a block that another process shortens must not
        // bring this one down.
        char buf[kSize];
        ssize_t n = ::pread(fFd.Get(), buf, kSize, 0);
        if (n <= 0) return "";
        size_t len = ::strnlen(buf, static_cast<size_t>(n));
        return std::string(buf, len);
    }

    bool WriteText(const std::string& text) override {
        if (!fWritable) return false;
        char buf[kSize] = {};
        std::memcpy(buf, text.data(), text.size() < kSize ? text.size() : kSize);
        return ::pwrite(fFd.Get(), buf, kSize, 0) == static_cast<ssize_t>(kSize);
    }

private:
    UniqueFd fFd;
    bool fCreated;
    bool fWritable;
};

}  // namespace

// The folder is the objects' place on POSIX: always taken.
void SetInstanceNamesFromEnvironment(bool) {}

std::string InstanceObjectDir(TInstanceScope scope) {
    const char* over = std::getenv("TRESORIO_LOCK_DIR");
    if (over && over[0]) return over;
    if (scope == TInstanceScope::isLocal) {
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        if (xdg && xdg[0] == '/' && IsWritableDir(xdg) && LockDirProblem(xdg).empty()) return xdg;
    }
    // A folder of our own inside the system's lock folder: the lock folder
    // itself is open to every user, who could plant links or files at our
    // names there.
    for (const char* parent : {"/run/lock", "/var/lock", "/tmp"}) {
        struct stat st;
        if (::stat(parent, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string dir = std::string(parent) + "/tresorio";
        if (::mkdir(dir.c_str(), 0755) == 0) (void)::chmod(dir.c_str(), 0755);
        return dir;
    }
    return "/run/lock/tresorio";
}

std::string InstanceObjectPath(TInstanceScope scope, const std::string& prefix, const std::string& name,
                               const std::string& extension) {
    std::string dir = InstanceObjectDir(scope);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string file = prefix + SafeName(name);
    if (scope == TInstanceScope::isLocal && SharedLocalDir()) file += "." + std::to_string(::getuid());
    return dir + "/" + file + extension;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(TInstanceScope scope, const std::string& name,
                                                    std::string* error) {
    const char* prefix = scope == TInstanceScope::isGlobal ? "MUTEX_QVAPP_GLOBAL_" : "MUTEX_QVAPP_LOCAL_";
    std::string path = InstanceObjectPath(scope, prefix, name, ".lock");
    std::string problem = LockDirProblem(InstanceObjectDir(scope));
    if (!problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    Guard guard(path + ".guard");
    // Read access is enough for flock, so any user can hold a lock file that
    // another user created.
    UniqueFd fd = OpenObjectFile(path, O_RDONLY, 0644, error);
    if (!fd.Valid()) return nullptr;
    bool alone = HoldShared(fd.Get());
    return std::make_unique<PosixInstanceLock>(std::move(fd), path, !alone);
}

std::unique_ptr<SharedBlock> SharedBlock::Open(TInstanceScope scope, const std::string& name,
                                               std::string* error) {
    const char* prefix = scope == TInstanceScope::isGlobal ? "SHAREDMEM_QVAPP_GLOBAL_" : "SHAREDMEM_QVAPP_LOCAL_";
    std::string path = InstanceObjectPath(scope, prefix, name, ".shm");
    std::string problem = LockDirProblem(InstanceObjectDir(scope));
    if (!problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    Guard guard(path + ".guard");
    // Writable by every user: whichever user's copy comes first after the
    // previous ones ended must be able to start the block afresh.
    UniqueFd fd = OpenObjectFile(path, O_RDWR, 0666, error);
    if (!fd.Valid()) return nullptr;
    int fl = ::fcntl(fd.Get(), F_GETFL);
    bool writable = fl >= 0 && (fl & O_ACCMODE) == O_RDWR;
    bool created = HoldShared(fd.Get());
    if (created && writable) {
        // Whatever a copy that was killed left behind is gone.
        if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), SharedBlock::kSize) != 0) writable = false;
    }
    return std::make_unique<PosixSharedBlock>(std::move(fd), created, writable);
}

}  // namespace tresorio
