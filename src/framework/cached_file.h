// TCachedFileWithBak: a text file writer with a write cache and size-triggered
// backup copies; the log's files are written through it, in the system's
// ANSI code page (platform/text.h: UTF-8 on POSIX). Safe to use from
// several threads: one lock guards the cache and every write, a second one the
// file and its backup copies (always taken in that order).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/log_time.h"

namespace tresorio {

class TCachedFileWithBak {
public:
    TCachedFileWithBak();
    virtual ~TCachedFileWithBak();  // writes the cache out
    TCachedFileWithBak(const TCachedFileWithBak&) = delete;
    TCachedFileWithBak& operator=(const TCachedFileWithBak&) = delete;

    // The file. Switching to a name that differs (ignoring case) first writes
    // the cache into the old file.
    std::string FileNameCached() const;
    void SetFileNameCached(const std::string& fileName);

    // Backup copies: folder ("" = the file's own), extension ("" = the file's
    // own) and the size at which the file is moved there (0 = never).
    std::string BakDir() const;
    void SetBakDir(const std::string& dir);
    std::string BakExt() const;
    void SetBakExt(const std::string& ext);
    uint32_t BakSize() const;
    void SetBakSize(uint32_t size);

    // Cache limit in characters; 0 or less = every write goes to the file.
    int FileWriteCacheSize() const;
    void SetFileWriteCacheSize(int size);
    bool CacheEnabled() const;
    void SetCacheEnabled(bool enabled);
    bool SimulateMode = false;

    TDateTime LastAddDataDT() const;
    TDateTime LastWriteToFileDT() const;
    void SetLastWriteToFileDT(TDateTime dt);

    // Write/WriteLn go to the file at once, with whatever the cache holds
    // before them; WriteLn adds CR LF.
    bool Write(const std::string& data) { return WriteCached(data, true); }
    bool WriteLn(const std::string& data) { return WriteLnCached(data, true); }
    // Through the cache unless forced or there is no cache; false only when a
    // write to the file was due and failed (the text then stays in the cache).
    bool WriteCached(const std::string& data, bool forceWriteNow);
    bool WriteLnCached(const std::string& data, bool forceWriteNow) {
        return WriteCached(data + "\r\n", forceWriteNow);
    }
    // Writes the cache out now.
    bool Flush();
    bool IsCacheEmpty() const;
    // Writes the cache, then moves the file to a backup copy when it has
    // reached BakSize.
    bool BakNowIfSizeGot();
    // Writes the cache, then backs the file up at once (a copy when asked,
    // else the file itself is moved).
    bool BakNow(bool useCopyToBak);
    // Drops the cache and deletes the file.
    void DeleteFileAndClearCache();

    // Unwritten text kept at most when the file cannot be written: a log
    // folder that stays unwritable must not eat the memory.
    static constexpr size_t kMaxUnwrittenCache = 4u << 20;

private:
    bool FlushLocked();                    // under fLockLog
    bool AppendWithBak(const std::string& text);  // takes fLockBak
    bool MoveToBakLocked(bool useCopy);    // under fLockBak
    std::string BackupFileNameLocked() const;

    mutable std::mutex fLockLog;  // the cache and every write
    mutable std::mutex fLockBak;  // the file and its backup copies
    std::string fBakDir, fBakExt;
    uint32_t fBakSize = 0;
    uint64_t fLastBakTC64 = 0;
    std::string fFileNameCached;
    std::string fCacheData;
    TDateTime fLastAddDataDT = 0, fLastWriteToFileDT = 0;
    int fFileWriteCacheSize = 0;
    bool fCacheEnabled = true;
};

}  // namespace tresorio
