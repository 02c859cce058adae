#include "framework/log_base.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "framework/err.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/thread_id.h"

namespace tresorio {
namespace {

// Leaves the re-entry counter as it found it, however the output path ends.
class WritingGuard {
public:
    explicit WritingGuard(int& counter) : fCounter(counter) { ++fCounter; }
    ~WritingGuard() { --fCounter; }
    WritingGuard(const WritingGuard&) = delete;
    WritingGuard& operator=(const WritingGuard&) = delete;

private:
    int& fCounter;
};

}  // namespace

// Derived parts do not exist yet, so only the base's Clear can run here; the qualified name says
// so.
TLogQVBase::TLogQVBase() { TLogQVBase::Clear(); }

TLogQVBase::~TLogQVBase() = default;

// Leaves fLogWritingInt alone: when an event calls Clear, the WritingGuard further up the stack
// still has to count down from the right value.
void TLogQVBase::Clear() {
    std::lock_guard lock(fLoggingCritSect);
    fEnabled = true;
    fLogOptions = 0;
    fLogFmts.Defaults();
    OnGetLogPrefix = nullptr;
    OnLogToFile = nullptr;
    OnLogToDisplay = nullptr;
    OnRawLog = nullptr;
    fLogCacheSize = 0;
    fLogToFileLevel = 0;
    fDisplayLogLines = dllAlways;
    fLogFileName.clear();
    fLogDisableTemporaryCount = 0;
    fDisplayDisableTemporaryCount = 0;
    fLogRuntimeOptions = 0;
    // -1 means "not set": the object's own cache size and level then apply. Any other value
    // overrides them.
    GeneralLogCacheSize = -1;
    GeneralLogLevel = -1;
    fDebugForcedParanoic = false;
    fFinished = false;
    LogInitInitialized = false;
    ConsoleProgram = false;
    LastDisplayDT = LastLogFileDT = NowDateTime();
    // With the flags off the old ticks are ignored, so the next line on either side gets delta 0.
    fHaveDisplayTick = fHaveFileTick = false;
    std::lock_guard fields(fFieldLock);
    fLastLogString.clear();
    fLastLogStringText.clear();
    LogPrefixNameOptions = 0;
}

// ---------------------------------------------------------------- log calls

void TLogQVBase::LogProcBase(uint8_t level, Sender sender, int errNr, const std::string& what, unsigned opts) {
    // A line goes to the file when the file level reaches its own: at file level 3 a level 3 line
    // is written and a level 9 line is not.
    DoLog(level, sender, errNr, what, EffectiveFileLevel() >= level, ShouldDisplay(level, errNr), opts);
}

void TLogQVBase::LogProcBase(uint8_t level, bool toFile, Sender sender, int errNr, const std::string& what,
                             unsigned opts) {
    DoLog(level, sender, errNr, what, toFile, ShouldDisplay(level, errNr), opts);
}

void TLogQVBase::LogProcBase(uint8_t level, bool toFile, bool toDisplay, Sender sender, int errNr,
                             const std::string& what, unsigned opts) {
    DoLog(level, sender, errNr, what, toFile, toDisplay, opts);
}

void TLogQVBase::LogProcBaseNoDSP(uint8_t level, Sender sender, int errNr, const std::string& what,
                                  unsigned opts) {
    DoLog(level, sender, errNr, what, EffectiveFileLevel() >= level, false, opts);
}

void TLogQVBase::LogException(Sender sender, const std::exception& e, const std::string& text, int errCode) {
    // Trim only tests for blank text; the text itself goes out as given, with a space before the
    // exception's class name.
    std::string what = Trim(text).empty() ? std::string() : text + " ";
    what += ExceptionClassName(e) + " " + e.what();
    LogProcBase(3, sender, errCode, what);
}

void TLogQVBase::LogGetLastError(uint8_t level, const std::string& prefixText, bool skipStandard) {
    // Read before anything else, since later system calls could overwrite the thread's last error.
    int n = GetLastErrorQV();
    if (n == 0 || skipStandard || SkipLastError(n) || (fLogOptions & loLogGetLastErrorDisabled)) return;
    std::string prefix = "GetLastError:[" + std::to_string(n) + "]:" + prefixText;
    // Bypasses DoLog because the number already stands in the prefix. The code is passed as 0, so
    // under dllErrorsOnly these lines are not displayed.
    Output(level, nullptr, 0, prefixText, prefix, SystemErrorMessage(n), EffectiveFileLevel() >= level,
           ShouldDisplay(level, 0), 0);
}

void TLogQVBase::DoLog(uint8_t level, Sender sender, int errNr, const std::string& what, bool toFile,
                       bool toDisplay, unsigned opts) {
    // A negative code counts as none: no error tag in the prefix and no FormatErrorText.
    int code = errNr < 0 ? 0 : errNr;
    std::string text = what;
    if (code != 0 && !(opts & lboNoPrepareErr)) {
        try {
            // If formatting fails the caller's text is logged as it came, so the line is not lost.
            text = FormatErrorText(code, what);
        } catch (...) {
            text = what;
        }
    }
    Output(level, sender, code, what, BuildPrefix(sender, code), text, toFile, toDisplay, opts);
}

void TLogQVBase::Output(uint8_t level, Sender sender, int errNr, const std::string& what,
                        const std::string& prefix, const std::string& text, bool toFile, bool toDisplay,
                        unsigned opts) {
    std::lock_guard lock(fLoggingCritSect);
    // A log call made from inside a log event on this thread: dropped, never
    // waited for (other threads wait on the lock above).
    if (fLogWritingInt > 0) return;
    if (!fEnabled) return;
    // While muted, a line passes only if lrtoAllowErrors is set and its code is a positive one
    // that IsErrorCode accepts.
    if (fLogDisableTemporaryCount > 0 && !((fLogRuntimeOptions & lrtoAllowErrors) && errNr > 0 && IsErrorCode(errNr)))
        return;
    WritingGuard writing(fLogWritingInt);
    {
        std::lock_guard fields(fFieldLock);
        fLastLogString = what;
    }
    try {
        // Gets the text before error formatting, and runs even when both flags are false. If the
        // handler throws, the catch below ends this line before display and file.
        if (OnRawLog) OnRawLog(sender, level, what, prefix, errNr, toDisplay, toFile);
        if (toDisplay) {
            uint64_t now = GetTickCount64QV();
            int64_t delta = fHaveDisplayTick ? static_cast<int64_t>(now - fLastDisplayTick) : 0;
            TDateTime nowDT = NowDateTime();
            std::string line = fLogFmts[TLogFmtType::lftDisplay].FormatLine(prefix + text, nowDT, delta);
            // The display clock moves even while the display is muted, so the next visible delta
            // counts from the hidden line.
            fLastDisplayTick = now;
            fHaveDisplayTick = true;
            LastDisplayDT = nowDT;
            if (fDisplayDisableTemporaryCount == 0) DisplayLine(line, sender, errNr);
        }
        // Called even when toFile is false, because WriteFileLine also remembers the line.
        // loWriteToFileDisabled therefore stops the remembering too.
        if (!(fLogOptions & loWriteToFileDisabled)) WriteFileLine(prefix + text, sender, errNr, toFile, opts);
    } catch (...) {
        // The log never reports its own failures.
    }
}

void TLogQVBase::DisplayLine(const std::string& line, Sender sender, int errNr) {
    if (ConsoleProgram) {
        std::string out = line + "\n";
        WriteStdText(TStdStream::ssOut, out);
    }
    if (OnLogToDisplay) OnLogToDisplay(sender, errNr, line);
}

void TLogQVBase::WriteFileLine(const std::string& prefixedText, Sender /*sender*/, int /*errNr*/, bool toFile,
                               unsigned /*opts*/) {
    uint64_t now = GetTickCount64QV();
    TDateTime nowDT = NowDateTime();
    std::string line = fLogFmts[TLogFmtType::lftFile].FormatLine(prefixedText, nowDT, FileDeltaMs(now));
    RememberLine(line);
    {
        std::lock_guard fields(fFieldLock);
        fLastLogStringText = line;
    }
    // A line kept out of the file leaves the clock alone, so the next written line's delta spans
    // back to the last written one. At level 0 nothing is meant for the file by level, and each
    // remembered line moves the clock.
    if (toFile || EffectiveFileLevel() == 0) SetLastFileTick(now);
}

// Callers hold fLoggingCritSect, which guards the tick and its flag.
int64_t TLogQVBase::FileDeltaMs(uint64_t nowTick) const {
    return fHaveFileTick ? static_cast<int64_t>(nowTick - fLastFileTick) : 0;
}

void TLogQVBase::SetLastFileTick(uint64_t tick) {
    fLastFileTick = tick;
    fHaveFileTick = true;
    LastLogFileDT = NowDateTime();
}

void TLogQVBase::FinishLog() {
    WriteNowAll();
    fFinished = true;
}

// ---------------------------------------------------------------- muting

void TLogQVBase::DisableLogTemporary() {
    // Waits for a line in progress on another thread; the lock is recursive, so an event handler
    // inside Output can mute as well.
    std::lock_guard lock(fLoggingCritSect);
    ++fLogDisableTemporaryCount;
}
void TLogQVBase::EnableTemporaryDisabledLog() {
    std::lock_guard lock(fLoggingCritSect);
    if (fLogDisableTemporaryCount > 0) --fLogDisableTemporaryCount;
}
void TLogQVBase::DisableDisplayTemporary() {
    std::lock_guard lock(fLoggingCritSect);
    ++fDisplayDisableTemporaryCount;
}
void TLogQVBase::EnableTemporaryDisabledDisplay() {
    std::lock_guard lock(fLoggingCritSect);
    if (fDisplayDisableTemporaryCount > 0) --fDisplayDisableTemporaryCount;
}

// ---------------------------------------------------------------- formatting

std::string TLogQVBase::GetLogPrefixFromSender(Sender sender) {
    std::string name;
    try {
        if (OnGetLogPrefix) name = OnGetLogPrefix(sender);
        // The event has first say; the sender's own description is only a fallback, and
        // gonNoLogDescr switches off just that.
        if (name.empty() && sender && !(LogPrefixNameOptions & gonNoLogDescr)) name = sender->LogDescription();
    } catch (...) {
        name.clear();
    }
    // Tested after the fallback, so an event that returns "0" gets a line with no name, not the
    // sender's description.
    if (name == "0") name.clear();
    return name;
}

std::string TLogQVBase::BuildPrefix(Sender sender, int errNr) {
    std::string prefix;
    // The doubled braces print literal ones: thread id 6699 gives "{00001A2B}".
    if (fLogOptions & loAddThreadIDPrefix) prefix += fmt::format("{{{:08X}}}", CurrentThreadIdQV());
    if (errNr > 0) {
        std::string code;
        try {
            code = ErrorCodeToStr(errNr);
        } catch (...) {
            code = std::to_string(errNr);
        }
        prefix += (IsErrorCode(errNr) ? "Error:[" : "EInfo:[") + code + "]:";
    }
    std::string name = GetLogPrefixFromSender(sender);
    if (!name.empty()) prefix += name + ":";
    return prefix;
}

std::string TLogQVBase::GetLogTextWithPrefixFile(const std::string& what, bool setLastLogTime) {
    std::lock_guard lock(fLoggingCritSect);
    uint64_t now = GetTickCount64QV();
    std::string line = fLogFmts[TLogFmtType::lftFile].FormatLine(what, NowDateTime(), FileDeltaMs(now));
    // With false the clock stays put, so formatting a line for other uses does not shorten the
    // next real delta.
    if (setLastLogTime) SetLastFileTick(now);
    return line;
}

std::string TLogQVBase::GetLogTextWithPrefixDisplay(const std::string& what, bool setLastLogTime) {
    std::lock_guard lock(fLoggingCritSect);
    uint64_t now = GetTickCount64QV();
    int64_t delta = fHaveDisplayTick ? static_cast<int64_t>(now - fLastDisplayTick) : 0;
    std::string line = fLogFmts[TLogFmtType::lftDisplay].FormatLine(what, NowDateTime(), delta);
    if (setLastLogTime) {
        fLastDisplayTick = now;
        fHaveDisplayTick = true;
    }
    return line;
}

std::string TLogQVBase::GetLogTextWithPrefixUser(Sender sender, int errNr, const std::string& what) {
    int code = errNr < 0 ? 0 : errNr;
    std::string text = what;
    if (code != 0) text = FormatErrorText(code, what);
    // User lines have no clock of their own, so the delta is always 0.
    return fLogFmts[TLogFmtType::lftUser].FormatLine(BuildPrefix(sender, code) + text, NowDateTime(), 0);
}

void TLogQVBase::SetLogDeltaTime(TDateTime value) {
    std::lock_guard lock(fLoggingCritSect);
    fLogFmts.SetLogDeltaTime(value);
}

void TLogQVBase::SetTimeOrigin() {
    std::lock_guard lock(fLoggingCritSect);
    // One tick serves both clocks: set at 1000, a line at 1250 shows 250 on either side.
    uint64_t now = GetTickCount64QV();
    SetLastFileTick(now);
    fLastDisplayTick = now;
    fHaveDisplayTick = true;
    LastDisplayDT = NowDateTime();
}

// ---------------------------------------------------------------- levels

bool TLogQVBase::ShouldDisplay(uint8_t level, int errNr) {
    switch (fDisplayLogLines) {
        case dllNever: return false;
        case dllAlways: return level < 6;
        case dllAlwaysNoInit: return level < 6 && LogInitInitialized;
        case dllIfLogToFile: return level < 6 && EffectiveFileLevel() != 0;
        case dllIfIsConsole: return level < 6 && ConsoleProgram;
        case dllErrorsOnly: return errNr > 0 && IsErrorCode(errNr);
    }
    return false;
}

uint8_t TLogQVBase::EffectiveFileLevel() const {
    if (fDebugForcedParanoic) return 9;
    // Limited to 0 to 255 before the cast; 300 becomes 255, where a bare cast would wrap it to 44.
    if (GeneralLogLevel != -1) return static_cast<uint8_t>(GeneralLogLevel < 0 ? 0 : GeneralLogLevel > 255 ? 255 : GeneralLogLevel);
    return fLogToFileLevel;
}

int TLogQVBase::EffectiveCacheSize() const {
    // Forced debugging means no cache, then GeneralLogCacheSize counts unless it is -1, then the
    // object's own size. Other negative results become 0.
    int size = fDebugForcedParanoic ? 0 : GeneralLogCacheSize != -1 ? GeneralLogCacheSize : fLogCacheSize;
    return size < 0 ? 0 : size;
}

void TLogQVBase::DebugForcedParanoic() {
    fDebugForcedParanoic = true;
    // The level is worked out anew for each line, but the cache size has to be pushed to the
    // derived class.
    ApplyCacheSize();
}

void TLogQVBase::SetLogCacheSizeEx(int cacheSize, bool log) {
    if (cacheSize != fLogCacheSize) {
        fLogCacheSize = cacheSize;
        if (log) LogP(nullptr, 0, "SetLogCacheSize " + std::to_string(cacheSize));
    }
    // Runs even when the number is unchanged, since the effective size also depends on
    // GeneralLogCacheSize and forced debugging.
    ApplyCacheSize();
}

// ---------------------------------------------------------------- names

std::string TLogQVBase::GetLogFileName() const {
    std::lock_guard fields(fFieldLock);
    return fLogFileName;
}

void TLogQVBase::SetLogFileName(const std::string& name) {
    std::lock_guard fields(fFieldLock);
    fLogFileName = name;
}

std::string TLogQVBase::LogPath() const {
    return FolderOfPath(GetLogFileName());
}

std::string TLogQVBase::LastLogString() const {
    // Returns a copy under the small lock, so a reader need not wait for a line being written.
    std::lock_guard fields(fFieldLock);
    return fLastLogString;
}

std::string TLogQVBase::LastLogStringText() const {
    std::lock_guard fields(fFieldLock);
    return fLastLogStringText;
}

}  // namespace tresorio
