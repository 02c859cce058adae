/*
 * Lists a folder entry by entry and reads metadata for names in it or for whole paths, on top of
 * readdir and statx. A reader opens its folder once; Next steps through that stream, and Stat
 * looks names up relative to the same descriptor, so both keep to one folder even if it is renamed
 * meanwhile. A reader without an open folder answers false from both.
 */
#include "platform/dir_walk.h"

#include "platform/civil_date.h"
#include "platform/file_system.h"
#include "platform/posix/long_path_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace tresorio {
namespace {

}  // namespace

double DirTimeToDateTime(const TDirTime& dt) {
    if (dt.IsZero()) return 0;
    const int64_t sec = dt.sec;
    const uint32_t nsec = dt.nsec;
    time_t t = static_cast<time_t>(sec);
    struct tm lt {};
    if (!localtime_r(&t, &lt)) return 0;
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2. The local time
    // of day becomes the fraction, so 06:00 adds 0.25.
    const int64_t days = DaysFromCivil(lt.tm_year + 1900, unsigned(lt.tm_mon + 1), unsigned(lt.tm_mday)) + kDateTimeUnixEpochDays;
    const double secs = lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + nsec / 1e9;
    return static_cast<double>(days) + secs / 86400.0;
}

namespace {

TDirEntryKind KindOfMode(unsigned mode) {
    if (S_ISREG(mode)) return TDirEntryKind::dekFile;
    if (S_ISDIR(mode)) return TDirEntryKind::dekDir;
    if (S_ISLNK(mode)) return TDirEntryKind::dekLink;
    return TDirEntryKind::dekOther;
}

bool StatxAt(int dirFd, const char* name, int flags, TDirEntryStat& st) {
    struct statx sx {};
    if (statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    st.kind = KindOfMode(sx.stx_mode);
    st.size = static_cast<int64_t>(sx.stx_size);
    st.writeTime = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st.accessTime = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    // The mask tells whether the file system supplied a birth time; without the bit the field
    // holds nothing usable.
    st.createTime = (sx.stx_mask & STATX_BTIME) ? TDirTime{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} : TDirTime{};
    // Judged by the mode bits alone, not by the caller's rights: 0444 is read-only, 0644 is not.
    st.readOnly = (sx.stx_mode & 0222) == 0;
    if (st.kind == TDirEntryKind::dekDir) st.size = 0;
    return true;
}

}  // namespace

TDirReader::TDirReader(const std::string& folder) {
    if (folder.empty()) return;
    const int fd = OpenLongPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it to
    // be closed here.
    if (fd >= 0) fHandle = fdopendir(fd);
    if (!fHandle) {
        fError = errno ? errno : EIO;
        if (fd >= 0) close(fd);
    }
}

TDirReader::~TDirReader() {
    if (fHandle) closedir(static_cast<DIR*>(fHandle));
}

bool TDirReader::Next(std::string& name, TDirEntryKind& kind) {
    if (!fHandle) return false;
    DIR* d = static_cast<DIR*>(fHandle);
    for (;;) {
        // readdir returns null both at the end and on failure; only a cleared errno tells them
        // apart.
        errno = 0;
        struct dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) fError = errno;
            return false;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        switch (e->d_type) {
            case DT_REG: kind = TDirEntryKind::dekFile; break;
            case DT_DIR: kind = TDirEntryKind::dekDir; break;
            case DT_LNK: kind = TDirEntryKind::dekLink; break;
            case DT_UNKNOWN: {
                // Some file systems do not report the kind in the listing.
                struct stat s {};
                // The continue goes on with the outer loop, so a vanished entry is skipped and the
                // listing does not end.
                if (fstatat(dirfd(d), n, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
                kind = KindOfMode(s.st_mode);
                break;
            }
            default: kind = TDirEntryKind::dekOther; break;
        }
        name.assign(n);
        // Describes the entry just returned; the next successful call overwrites it.
        fHiddenSystem = n[0] == '.' ? uint32_t{faHidden} : 0u;
        return true;
    }
}

bool TDirReader::Stat(const std::string& name, TDirEntryStat& st, bool followLinks) const {
    if (!fHandle) return false;
    return StatxAt(dirfd(static_cast<DIR*>(fHandle)), name.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, st);
}

bool DirStatPath(const std::string& path, TDirEntryStat& st) {
    TPathAt at;
    return ResolvePathAt(path, at) && StatxAt(at.dirFd, at.name.c_str(), 0, st);
}

bool DirIsFolder(const std::string& path) {
    struct stat s {};
    TPathAt at;
    // Flag 0 follows links, so a link to a folder counts as a folder.
    return !path.empty() && ResolvePathAt(path, at) && fstatat(at.dirFd, at.name.c_str(), &s, 0) == 0 &&
           S_ISDIR(s.st_mode);
}

bool DirCurrentFolder(std::string& folder) {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) {
            folder = buf.data();
            return true;
        }
        // Only a too small buffer is retried, doubling from 4096; the last try is made with 2 MiB.
        if (errno != ERANGE || buf.size() > (1u << 20)) return false;
        buf.resize(buf.size() * 2);
    }
}

std::string DirCurrentFolder() {
    std::string folder;
    return DirCurrentFolder(folder) ? folder : "/";
}

bool DirNamesCaseSensitive() { return true; }
bool DirNamesFollowWindowsRules() { return false; }

}  // namespace tresorio
