// TLogQVBase: levels, formats, locking and the common path of every log line.
// TLogQVLines adds the ring of last lines and the linked string list,
// TLogQVFile the files, TLogQVWin is the class the program registers.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "framework/log_fmt.h"
#include "framework/log_time.h"
#include "framework/sender.h"

namespace tresorio {

enum TLogOption : unsigned {
    loAutoDeleteOtherAppLogs = 1u << 0,
    loLogStringsNoDisplay = 1u << 1,
    loWriteErrFiles = 1u << 2,
    loLogDecodeHexTxtFileDisplay = 1u << 3,
    loLogGetLastErrorDisabled = 1u << 4,
    loWriteToFileDisabled = 1u << 5,
    loAddThreadIDPrefix = 1u << 6,
};
using TLogOptions = unsigned;

// Stored in the settings as 0 to 5.
enum TDisplayLogLines { dllNever, dllAlways, dllAlwaysNoInit, dllIfLogToFile, dllIfIsConsole, dllErrorsOnly };

enum TLogBaseOpt : unsigned { lboDontWriteErrToErr = 1u << 0, lboNoPrepareErr = 1u << 1 };
enum TGetObjectNameOpt : unsigned {
    gonNoLogDescr = 1u << 0,
    gonNoAction = 1u << 1,
    gonNoComponent = 1u << 2,
    gonNoPropName = 1u << 3,
    gonNoClassName = 1u << 4,
};
enum TLogRuntimeOption : unsigned { lrtoAllowErrors = 1u << 0 };

// A sender that is nothing but its name.
class TLogSenderDescr : public TLogSender {
public:
    explicit TLogSenderDescr(std::string description = "") : Description(std::move(description)) {}
    std::string LogDescription() const override { return Description; }
    std::string Description;
};

// Events. A line event gets the sender, the code and the finished line.
using TMMsgLogObj = std::function<void(Sender sender, int errNr, const std::string& line)>;
using TOnGetLogPrefix = std::function<std::string(Sender sender)>;
using TOnRawLog = std::function<void(Sender sender, uint8_t level, const std::string& what,
                                     const std::string& prefix, int errNr, bool toDisplay, bool toFile)>;

class TLogQVBase {
public:
    TLogQVBase();
    virtual ~TLogQVBase();
    TLogQVBase(const TLogQVBase&) = delete;
    TLogQVBase& operator=(const TLogQVBase&) = delete;

    // Every field back to its documented default.
    virtual void Clear();

    // --- log calls
    void Log(Sender sender, int errNr, const std::string& what) { LogProcBase(3, sender, errNr, what); }
    void LogP(Sender sender, int errNr, const std::string& what) { LogProcBase(9, sender, errNr, what); }
    void LogEasy(const std::string& what) { LogProcBase(3, nullptr, 0, what); }
    void LogAlways(Sender sender, int errNr, const std::string& what) {
        LogProcBase(3, true, true, sender, errNr, what);
    }
    void LogProcBase(uint8_t level, Sender sender, int errNr, const std::string& what, unsigned opts = 0);
    void LogProcBase(uint8_t level, bool toFile, Sender sender, int errNr, const std::string& what,
                     unsigned opts = 0);
    void LogProcBase(uint8_t level, bool toFile, bool toDisplay, Sender sender, int errNr,
                     const std::string& what, unsigned opts = 0);
    void LogProcBaseNoDSP(uint8_t level, Sender sender, int errNr, const std::string& what, unsigned opts = 0);
    void LogException(Sender sender, const std::exception& e, const std::string& text, int errCode);
    // One line with the text of the calling thread's last system error, unless
    // it is 0 or `skipStandard`.
    void LogGetLastError(uint8_t level, const std::string& prefixText, bool skipStandard);

    // --- writing out, ending
    virtual void WriteNowAll() {}
    virtual void BakNow(bool /*useCopyToBak*/) {}
    virtual void FinishLog();
    void Done() { FinishLog(); }
    virtual void ClearLogData() {}

    // --- muting (counters that nest and never go below 0)
    void DisableLogTemporary();
    void EnableTemporaryDisabledLog();
    void DisableDisplayTemporary();
    void EnableTemporaryDisabledDisplay();

    // --- formatting without writing
    std::string GetLogPrefixFromSender(Sender sender);
    std::string GetLogTextWithPrefixFile(const std::string& what, bool setLastLogTime);
    std::string GetLogTextWithPrefixDisplay(const std::string& what, bool setLastLogTime);
    std::string GetLogTextWithPrefixUser(Sender sender, int errNr, const std::string& what);
    // The prefix of a line: thread id, "Error:[n]:"/"EInfo:[n]:", sender name.
    std::string BuildPrefix(Sender sender, int errNr);

    // --- time
    void SetLogTimeToZeroNow() { SetLogDeltaTime(NowDateTime()); }
    void SetLogDeltaTime(TDateTime value);
    // The time of the previous line becomes now (the next delta counts from here).
    virtual void SetTimeOrigin();

    // --- levels and display
    virtual bool ShouldDisplay(uint8_t level, int errNr);
    uint8_t EffectiveFileLevel() const;
    int EffectiveCacheSize() const;
    bool IsIniGeneralLogSet() const { return GeneralLogLevel != -1 || GeneralLogCacheSize != -1; }
    bool LogToFileLevelParanoic() const { return EffectiveFileLevel() > 8; }
    bool LogToFileLevelEnabled() const { return EffectiveFileLevel() != 0; }
    bool LogToFileLevelDisabled() const { return EffectiveFileLevel() == 0; }
    virtual void DebugForcedParanoic();
    bool DebugForced() const { return fDebugForcedParanoic; }

    // --- cache
    void SetLogCacheSizeEx(int cacheSize, bool log);
    virtual void ApplyCacheSize() {}

    // --- properties
    virtual std::string GetLogFileName() const;
    virtual void SetLogFileName(const std::string& name);
    std::string LogFileName() const { return GetLogFileName(); }
    std::string LogPath() const;
    TLogFmts& LogFmts() { return fLogFmts; }
    TLogOptions LogOptions() const { return fLogOptions; }
    void SetLogOptions(TLogOptions options) { fLogOptions = options; }
    unsigned LogRuntimeOptions() const { return fLogRuntimeOptions; }
    void SetLogRuntimeOptions(unsigned options) { fLogRuntimeOptions = options; }
    uint8_t LogToFileLevel() const { return fLogToFileLevel; }
    void SetLogToFileLevel(uint8_t level) { fLogToFileLevel = level; }
    TDisplayLogLines DisplayLogLines() const { return fDisplayLogLines; }
    void SetDisplayLogLines(TDisplayLogLines value) { fDisplayLogLines = value; }
    int LogCacheSize() const { return fLogCacheSize; }
    void SetLogCacheSize(int size) { SetLogCacheSizeEx(size, true); }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool enabled) { fEnabled = enabled; }
    TOnGetLogPrefix OnGetLogPrefix;
    TMMsgLogObj OnLogToFile;
    TMMsgLogObj OnLogToDisplay;
    TOnRawLog OnRawLog;

    int GeneralLogCacheSize = -1;
    int GeneralLogLevel = -1;
    bool LogInitInitialized = false;
    // Display lines also go to standard output (a console front end's log;
    // none sets it today: tresorio-cli prints the pane's lines itself).
    bool ConsoleProgram = false;
    unsigned LogPrefixNameOptions = 0;
    std::string LastLogString() const;
    std::string LastLogStringText() const;

protected:
    // The output path; the caller holds nothing. `prefix` and `text` are final.
    void Output(uint8_t level, Sender sender, int errNr, const std::string& what, const std::string& prefix,
                const std::string& text, bool toFile, bool toDisplay, unsigned opts);
    virtual void DoLog(uint8_t level, Sender sender, int errNr, const std::string& what, bool toFile,
                       bool toDisplay, unsigned opts);
    virtual bool SkipLastError(int /*errNr*/) { return false; }
    virtual void DisplayLine(const std::string& line, Sender sender, int errNr);
    virtual void RememberLine(const std::string& /*line*/) {}
    // Under the output lock. The base formats and remembers the line.
    virtual void WriteFileLine(const std::string& prefixedText, Sender sender, int errNr, bool toFile,
                               unsigned opts);
    // Milliseconds since the previous file line; the first line gives 0.
    int64_t FileDeltaMs(uint64_t nowTick) const;
    void SetLastFileTick(uint64_t tick);

    bool fEnabled = true;
    TLogOptions fLogOptions = 0;
    TLogFmts fLogFmts;
    int fLogCacheSize = 0;
    uint8_t fLogToFileLevel = 0;
    TDisplayLogLines fDisplayLogLines = dllAlways;
    std::recursive_mutex fLoggingCritSect;  // the output path
    std::string fLogFileName;
    int fLogWritingInt = 0;                 // re-entry counter, read under the lock
    int fLogDisableTemporaryCount = 0;
    int fDisplayDisableTemporaryCount = 0;
    unsigned fLogRuntimeOptions = 0;
    bool fDebugForcedParanoic = false;
    bool fFinished = false;
    TDateTime LastDisplayDT = 0, LastLogFileDT = 0;
    uint64_t fLastDisplayTick = 0, fLastFileTick = 0;
    bool fHaveDisplayTick = false, fHaveFileTick = false;
    std::string fLastLogString, fLastLogStringText;
    mutable std::mutex fFieldLock;  // the few fields read outside the output lock
};

}  // namespace tresorio
