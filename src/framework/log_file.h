// TLogQVFile: the log with its files. The main file (cached, rotated into
// "LogBak/" at 4000000 bytes), the error file "*.err.log", two user files, the
// settings of section "General" and the command-line switches, the flush of the
// cache and the clean-up of old logs when the log ends.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "framework/cached_file.h"
#include "framework/log_lines.h"

namespace tresorio {

// A switch or value of the process's command line (CmdLineQV): the log reads
// "debug", "debugstd", "nodebug", "logfilename", "logsuffix", "logcachesize",
// "LOGFROMZERO", "CLEARLOGBEFORE" and "BAKLOGBEFORE".
bool LogSwitch(const std::string& name, std::string* value = nullptr);

class TLogQVFile : public TLogQVLines {
public:
    static constexpr uint32_t kBakSize = 4000000;

    TLogQVFile();
    ~TLogQVFile() override;

    void Clear() override;
    void ApplyCacheSize() override;
    void FinishLog() override;
    void SetTimeOrigin() override;
    void SetLogFileName(const std::string& name) override;
    void WriteNowAll() override;
    void BakNow(bool useCopyToBak) override;
    void ClearLogData() override;
    using TLogQVBase::DebugForcedParanoic;
    // Forced debug; `fileNameWithPath`, when given, becomes the log file; with
    // no log file then, the program's name with ".log" in the log folder.
    void DebugForcedParanoic(const std::string& fileNameWithPath);

    // The keys of section "General" of `iniFile` ("" = the settings ini) and
    // the command-line switches.
    virtual void LoadSettings(const std::string& iniFile, bool initLogSettings, bool initLogPreferences);
    void LoadIniLogSettings(bool initLogSettings, bool initLogPreferences) {
        LoadSettings("", initLogSettings, initLogPreferences);
    }
    bool SaveIniLogSettings(const std::string& iniFile = "");
    // Gives the writers their names and backup folders.
    virtual void ApplyFileName();

    // Clean-up of old logs in the log folder (not in sub-folders).
    void AutoDeleteLogs();
    int DeleteJustLogFiles(int logsOlderThanDays, const std::string& filePrefix);
    void DeleteLogsAndOtherLogs(int logsOlderThanDays);

    // A line in the file format (user format) into another file.
    void LogUserFile(const std::string& fileName, Sender sender, int errNr, const std::string& what,
                     bool writeCached);
    bool IsLogCacheEmpty() const;

    // The flush timer's work: writes the cache when its due time has passed.
    // A thread of the log calls it every WriteTimeInterval ms while a cache is
    // in use; a front end may call it from its own timer too.
    void WriteTimerTick();

    TCachedFileWithBak& CFLogFile() { return fCFLogFile; }
    TCachedFileWithBak& CFLogFileErr() { return fCFLogFileErr; }
    TCachedFileWithBak& CFLogFileF() { return fCFLogFileF; }
    TCachedFileWithBak& CFLogFileFCached() { return fCFLogFileFCached; }
    std::string ErrLogFileNameWithPath() const { return fCFLogFileErr.FileNameCached(); }
    bool FirstLogSetDone() const { return fFirstLogSetDone; }

    int WriteTimeInterval = 1000;  // ms
    int DeletelOtherLogsOlderThan = 14;
    int AutodeleteOlderThan = 14;

protected:
    void WriteFileLine(const std::string& prefixedText, Sender sender, int errNr, bool toFile,
                       unsigned opts) override;
    void ApplyWriterNames();

private:
    void ArmFlush();
    void StopTimer();
    void TimerLoop(uint64_t generation);
    void LogOnce(bool& done, const std::string& text);

    TCachedFileWithBak fCFLogFile, fCFLogFileF, fCFLogFileFCached, fCFLogFileErr;
    bool fFirstLogSetDone = false;
    bool fDebugLogLogged = false, fDebugStdLogged = false, fNoDebugLogged = false;

    // The flush timer.
    std::mutex fTimerLock;
    std::condition_variable fTimerWake;
    std::thread fTimerThread;
    bool fTimerEnabled = false;
    uint64_t fTimerGeneration = 0;
    uint64_t fWriteOnTicks64 = 0;  // 0 = nothing due
};

}  // namespace tresorio
