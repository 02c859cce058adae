#include "framework/cached_file.h"

#include "platform/file_mode.h"

#include <memory>

#include "framework/path_names.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// The size check that may move the file to a backup copy runs at most this
// often: it costs a stat per write otherwise.
constexpr uint64_t kBakCheckIntervalMs = 10000;

// The log names the shop's folders, users and errors: readable by the
// owner and the owner's group only.
constexpr uint32_t kLogFileMode = kModeOwnerGroupRead;

// Never through a link: the log folder may be one that others can write.
// In the system's ANSI code page, as the older logs of the shop's Windows
// are, so that a continued log never mixes two encodings.
bool AppendToFile(const std::string& fileName, const std::string& text) {
    std::string folder = FolderOfPath(fileName);
    if (!folder.empty() && !FsIsDir(folder)) FsCreateDirs(folder);
    return FsAppendToFile(fileName, SystemAnsiFromUtf8(text), kLogFileMode);
}

// The plain properties: a copy of the field, or a new value, under its lock.
template <class T>
T LockedGet(std::mutex& lock, const T& field) {
    std::lock_guard guard(lock);
    return field;
}

template <class T>
void LockedSet(std::mutex& lock, T& field, const T& value) {
    std::lock_guard guard(lock);
    field = value;
}

}  // namespace

// The interval counts from construction, so the first size check waits for it too.
TCachedFileWithBak::TCachedFileWithBak() : fLastBakTC64(GetTickCount64QV()) {}

// The last chance for cached text: what cannot be written now is lost with the object.
TCachedFileWithBak::~TCachedFileWithBak() {
    std::lock_guard lock(fLockLog);
    FlushLocked();
}

std::string TCachedFileWithBak::FileNameCached() const { return LockedGet(fLockBak, fFileNameCached); }

// A name that differs only in case is taken over without a flush, as the same file. For any other
// name the cached text is first written to the old file; if that fails, or there was no name yet,
// it stays cached and goes to the new one. fLockLog is held throughout, so no text can slip in
// between.
void TCachedFileWithBak::SetFileNameCached(const std::string& fileName) {
    std::lock_guard lock(fLockLog);
    {
        std::lock_guard bak(fLockBak);
        if (fFileNameCached == fileName) return;
        if (SameText(fFileNameCached, fileName)) {
            fFileNameCached = fileName;
            return;
        }
    }
    // fLockBak had to be released by the block above: the flush locks it again, and a std::mutex
    // locked twice by one thread would hang.
    FlushLocked();
    std::lock_guard bak(fLockBak);
    fFileNameCached = fileName;
}

std::string TCachedFileWithBak::BakDir() const { return LockedGet(fLockBak, fBakDir); }
void TCachedFileWithBak::SetBakDir(const std::string& dir) {
    std::lock_guard lock(fLockBak);
    // BackupFileNameLocked joins folder and name without adding a delimiter, so it is stored with
    // one.
    fBakDir = IncludeTrailingDelimiter(dir);
}
std::string TCachedFileWithBak::BakExt() const { return LockedGet(fLockBak, fBakExt); }
void TCachedFileWithBak::SetBakExt(const std::string& ext) { LockedSet(fLockBak, fBakExt, ext); }
uint32_t TCachedFileWithBak::BakSize() const { return LockedGet(fLockBak, fBakSize); }
void TCachedFileWithBak::SetBakSize(uint32_t size) { LockedSet(fLockBak, fBakSize, size); }
int TCachedFileWithBak::FileWriteCacheSize() const { return LockedGet(fLockLog, fFileWriteCacheSize); }
void TCachedFileWithBak::SetFileWriteCacheSize(int size) {
    std::lock_guard lock(fLockLog);
    fFileWriteCacheSize = size;
    // From here on nothing is to be held back, so what has gathered goes out at once.
    if (size <= 0) FlushLocked();
}
bool TCachedFileWithBak::CacheEnabled() const { return LockedGet(fLockLog, fCacheEnabled); }
void TCachedFileWithBak::SetCacheEnabled(bool enabled) {
    std::lock_guard lock(fLockLog);
    fCacheEnabled = enabled;
    if (!enabled) FlushLocked();
}
TDateTime TCachedFileWithBak::LastAddDataDT() const { return LockedGet(fLockLog, fLastAddDataDT); }
TDateTime TCachedFileWithBak::LastWriteToFileDT() const { return LockedGet(fLockLog, fLastWriteToFileDT); }
void TCachedFileWithBak::SetLastWriteToFileDT(TDateTime dt) { LockedSet(fLockLog, fLastWriteToFileDT, dt); }

// The cache is written once it is larger than the limit: with 4096, 4096 bytes still wait and 4097
// go out. True can mean that the text is only cached; false means that a write failed and the text
// was kept for the next try, within the bound set in FlushLocked.
bool TCachedFileWithBak::WriteCached(const std::string& data, bool forceWriteNow) {
    std::lock_guard lock(fLockLog);
    if (!data.empty()) fLastAddDataDT = NowDateTime();
    fCacheData += data;
    if (!fCacheEnabled || fFileWriteCacheSize <= 0 || forceWriteNow ||
        fCacheData.size() > static_cast<size_t>(fFileWriteCacheSize))
        return FlushLocked();
    return true;
}

bool TCachedFileWithBak::Flush() {
    std::lock_guard lock(fLockLog);
    return FlushLocked();
}

bool TCachedFileWithBak::IsCacheEmpty() const {
    std::lock_guard lock(fLockLog);
    return fCacheData.empty();
}

bool TCachedFileWithBak::FlushLocked() {
    if (fCacheData.empty()) return true;
    if (AppendWithBak(fCacheData)) {
        fCacheData.clear();
        fLastWriteToFileDT = NowDateTime();
        return true;
    }
    // Bounds the memory while the file cannot be written. If the limit were 1000 and the cache
    // held 1200 bytes, the cut would be at 700 and move on past the next line end, leaving at most
    // 500.
    if (fCacheData.size() > kMaxUnwrittenCache) {
        // Keep the newest text, cut at a line start.
        size_t cut = fCacheData.size() - kMaxUnwrittenCache / 2;
        size_t nl = fCacheData.find('\n', cut);
        fCacheData.erase(0, nl == std::string::npos ? cut : nl + 1);
    }
    return false;
}

bool TCachedFileWithBak::AppendWithBak(const std::string& text) {
    std::lock_guard bak(fLockBak);
    // Without a file the text waits in the cache for one.
    if (fFileNameCached.empty()) return false;
    if (!AppendToFile(fFileNameCached, text)) return false;
    if (fBakSize > 0 && !fBakDir.empty()) {
        uint64_t now = GetTickCount64QV();
        if (TimeLimitPassed(fLastBakTC64, kBakCheckIntervalMs, now)) {
            // Set before the size is looked at, so a failed move is not tried again until the next
            // interval.
            fLastBakTC64 = now;
            TFileInfo info;
            // The result of the move is ignored on purpose of the return value: the text is
            // already in the file, and returning false would make FlushLocked write it a second
            // time.
            if (FsGetInfo(fFileNameCached, info) && info.size > fBakSize) MoveToBakLocked(false);
        }
    }
    return true;
}

// Splits at the first dot, so "app.log.txt" becomes "app_<stamp>.log.txt", while a name that
// starts with its first dot is kept whole. fBakExt replaces the whole extension and may be given
// with or without its dot.
std::string TCachedFileWithBak::BackupFileNameLocked() const {
    std::string name = NameOfPath(fFileNameCached);
    std::string ext;
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.erase(dot);
    }
    if (!fBakExt.empty()) ext = fBakExt[0] == '.' ? fBakExt : "." + fBakExt;
    std::string folder = fBakDir.empty() ? FolderOfPath(fFileNameCached) : fBakDir;
    std::string stamp = FormatDateTimeQV("YYYYMMDD_HHNNSS_ZZZ", NowDateTime());
    std::string candidate = folder + name + "_" + stamp + ext;
    // Backups made within the same millisecond get "_1", "_2" and so on.
    for (int i = 1; FsExists(candidate) && i < 1000; ++i)
        candidate = folder + name + "_" + stamp + "_" + std::to_string(i) + ext;
    return candidate;
}

// Needs fLockBak held. Text still in the cache is not part of the backup, so callers flush first.
// With useCopy the original stays and goes on growing.
bool TCachedFileWithBak::MoveToBakLocked(bool useCopy) {
    if (fFileNameCached.empty() || !FsIsFile(fFileNameCached)) return false;
    std::string target = BackupFileNameLocked();
    std::string folder = FolderOfPath(target);
    if (!folder.empty()) FsCreateDirs(folder);
    if (useCopy) return FsCopyFile(fFileNameCached, target, true);
    if (FsRename(fFileNameCached, target)) return true;
    // Another file system: copy, then drop the original.
    return FsCopyFile(fFileNameCached, target, true) && FsDeleteFile(fFileNameCached);
}

// Ignores the check interval and works without a backup folder, putting the backup beside the
// file. A file exactly at the limit is moved here, while AppendWithBak waits until it is larger.
// If the flush itself has just moved the file, none is left to measure and the result is false.
bool TCachedFileWithBak::BakNowIfSizeGot() {
    std::lock_guard lock(fLockLog);
    FlushLocked();
    std::lock_guard bak(fLockBak);
    if (fBakSize == 0) return false;
    TFileInfo info;
    if (!FsGetInfo(fFileNameCached, info) || info.size < fBakSize) return false;
    return MoveToBakLocked(false);
}

// Backs up whatever the size. A failed flush does not stop it: the unwritten text stays cached for
// a later write.
bool TCachedFileWithBak::BakNow(bool useCopyToBak) {
    std::lock_guard lock(fLockLog);
    FlushLocked();
    std::lock_guard bak(fLockBak);
    return MoveToBakLocked(useCopyToBak);
}

// fLockLog is held until the file is gone, so no other thread can flush text between clearing the
// cache and the deletion.
void TCachedFileWithBak::DeleteFileAndClearCache() {
    std::lock_guard lock(fLockLog);
    fCacheData.clear();
    std::lock_guard bak(fLockBak);
    if (!fFileNameCached.empty()) FsDeleteFile(fFileNameCached);
}

}  // namespace tresorio
