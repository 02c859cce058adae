/*
 * Writes formatted log lines to the main log and, for error codes, to a separate error file, and
 * looks after caching, backups and the deletion of old files. WriteFileLine formats a line,
 * remembers it, hands it to the cached writer and arms a flush; a background thread empties the
 * cache once the due time has passed. The timer fields are shared between threads under
 * fTimerLock, while the writers are flushed outside that lock. FinishLog ends the work by
 * flushing, cleaning the log folder and flushing again.
 */
#include "framework/log_file.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "framework/cmdline.h"
#include "framework/delete_files.h"
#include "framework/err.h"
#include "framework/settings_defaults.h"
#include "platform/path.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// "Tresorio.log" -> "Tresorio" + ".err.log".
std::string WithExtension(const std::string& file, const std::string& ext) {
    const std::string folder = FolderOfPath(file);
    const std::string name = file.substr(folder.size());
    const size_t dot = name.find_last_of('.');
    return folder + (dot == std::string::npos ? name : name.substr(0, dot)) + "." + ext;
}

std::string FileStem(const std::string& file) {
    const std::string name = NameOfPath(file);
    // A leading dot counts as part of the name, so ".log" stays ".log" instead of giving an empty
    // stem.
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool LogSwitch(const std::string& name, std::string* value) {
    std::string v;
    const TCmdLineQV& cmd = CmdLineQV();
    bool found = cmd.GetCmdValueEx(name, v) || cmd.IsThereSwitch(name);
    if (value) *value = found ? v : std::string();
    return found;
}

TLogQVFile::TLogQVFile() { TLogQVFile::Clear(); }

TLogQVFile::~TLogQVFile() {
    if (!fFinished) FinishLog();
    // FinishLog logs lines itself and can thereby arm a new timer. The thread has to be ended once
    // more, because destroying a std::thread that is still joinable terminates the program.
    StopTimer();
}

void TLogQVFile::Clear() {
    // Ended first, so that the timer thread flushes no writer while the writers are being reset.
    StopTimer();
    TLogQVLines::Clear();
    ApplicationQVDefaults().TestClearedAndIfNotClear();
    TDateTime now = NowDateTime();
    for (TCachedFileWithBak* w : {&fCFLogFile, &fCFLogFileF, &fCFLogFileFCached, &fCFLogFileErr}) {
        w->SetBakSize(kBakSize);
        w->SetFileWriteCacheSize(0);
        w->SetLastWriteToFileDT(now);
    }
    WriteTimeInterval = 1000;
    fFirstLogSetDone = false;
    fDebugLogLogged = fDebugStdLogged = fNoDebugLogged = false;
    DeletelOtherLogsOlderThan = 14;
    AutodeleteOlderThan = 14;
    std::lock_guard lock(fTimerLock);
    fWriteOnTicks64 = 0;
    fTimerEnabled = false;
}

// ---------------------------------------------------------------- lines

void TLogQVFile::WriteFileLine(const std::string& prefixedText, Sender sender, int errNr, bool toFile,
                               unsigned opts) {
    const uint64_t now = GetTickCount64QV();
    const TDateTime nowDT = NowDateTime();
    const TLogFmt& fmt = fLogFmts[TLogFmtType::lftFile];
    // The delta must be computed before SetLastFileTick moves its starting point further down.
    std::string line = fmt.FormatLine(prefixedText, nowDT, FileDeltaMs(now));
    RememberLine(line);
    {
        std::lock_guard fields(fFieldLock);
        fLastLogStringText = line;
    }
    if (toFile) {
        // An error (or info) line goes out at once with everything before it.
        const bool force = errNr > 0;
        fCFLogFile.WriteLnCached(line, force);
        if (!force && EffectiveCacheSize() > 0) ArmFlush();
        if (OnLogToFile) OnLogToFile(sender, errNr, line);
        SetLastFileTick(now);
    } else if (EffectiveFileLevel() == 0) {
        // The next written line counts its delta from this call.
        SetLastFileTick(now);
    }
    // Codes 40000 to 49999 stay out of the error file: 39999 can go there, 40000 cannot.
    if ((fLogOptions & loWriteErrFiles) && !(opts & lboDontWriteErrToErr) && errNr > 0 && IsErrorCode(errNr) &&
        !(errNr >= 40000 && errNr <= 49999)) {
        // The failing line was kept out of the main file, so the remembered lines are written
        // there as its context. RememberLine has already run, so they end with this very line.
        // Taking them empties the store, and the next error does not repeat them.
        if (!toFile && LastLogLinesCount() > 0) {
            std::string text = "...LastLinesOnly\r\n";
            for (const auto& l : TakeLastLines()) text += l + "\r\n";
            fCFLogFile.Write(text);
        }
        fCFLogFileErr.WriteLn(fmt.FormatStamp(nowDT) + (fmt.DateTimeFormat.empty() ? "" : fmt.DateTimeSepar) +
                              prefixedText);
    }
}

void TLogQVFile::LogUserFile(const std::string& fileName, Sender sender, int errNr, const std::string& what,
                             bool writeCached) {
    TCachedFileWithBak& w = writeCached ? fCFLogFileFCached : fCFLogFileF;
    w.SetFileNameCached(fileName);
    // An uncached line is forced out at once; a cached one may wait in its writer for a flush.
    w.WriteLnCached(GetLogTextWithPrefixUser(sender, errNr, what), !writeCached);
}

bool TLogQVFile::IsLogCacheEmpty() const {
    // The other two writers are given a cache size of 0 by ApplyCacheSize, so only these two are
    // asked.
    return fCFLogFile.IsCacheEmpty() && fCFLogFileFCached.IsCacheEmpty();
}

// ---------------------------------------------------------------- cache and timer

void TLogQVFile::ApplyCacheSize() {
    const int size = EffectiveCacheSize();
    fCFLogFile.SetFileWriteCacheSize(size);
    fCFLogFileFCached.SetFileWriteCacheSize(size);
    fCFLogFileF.SetFileWriteCacheSize(0);
    fCFLogFileErr.SetFileWriteCacheSize(0);
    // Without a cache no timer is needed, but lines gathered under the earlier size still have to
    // be written.
    if (size <= 0) {
        StopTimer();
        WriteNowAll();
    }
}

void TLogQVFile::ArmFlush() {
    if (WriteTimeInterval <= 0) {
        fCFLogFile.Flush();
        return;
    }
    const uint64_t now = GetTickCount64QV();
    {
        std::lock_guard lock(fTimerLock);
        // Each line that comes before the due time pushes it back. With an interval of 1000, a
        // line at tick 5000 sets 6000 and one at 5400 moves it to 6400. A line at 6400 or later,
        // if the timer has not flushed yet, clears the due time and flushes on the caller's
        // thread.
        if (fWriteOnTicks64 == 0 || now < fWriteOnTicks64) {
            fWriteOnTicks64 = now + static_cast<uint64_t>(WriteTimeInterval);
            fTimerEnabled = true;
            // One thread serves all later flushes until StopTimer moves it out of fTimerThread.
            // The generation is copied under the lock, so the thread belongs to the timer that
            // started it.
            if (!fTimerThread.joinable()) {
                const uint64_t generation = fTimerGeneration;
                fTimerThread = std::thread([this, generation] { TimerLoop(generation); });
            }
            return;
        }
        fWriteOnTicks64 = 0;
    }
    // Flushed after the lock is released, so file work does not hold up other threads that arm the
    // timer.
    fCFLogFile.Flush();
    fCFLogFileFCached.Flush();
}

void TLogQVFile::WriteTimerTick() {
    {
        std::lock_guard lock(fTimerLock);
        // Test and reset happen under one lock, so when the log's thread and a front end both call
        // this, only one of them flushes for a given due time.
        if (fWriteOnTicks64 == 0 || GetTickCount64QV() < fWriteOnTicks64) return;
        fWriteOnTicks64 = 0;
        fTimerEnabled = false;
    }
    fCFLogFile.Flush();
    fCFLogFileFCached.Flush();
}

void TLogQVFile::TimerLoop(uint64_t generation) {
    std::unique_lock lock(fTimerLock);
    // StopTimer ends this thread by starting a new generation; a timer armed
    // again meanwhile gets a thread of its own.
    while (fTimerGeneration == generation) {
        // A real-time wait that StopTimer can cut short; the due time itself
        // is judged on the program's tick count.
        int interval = WriteTimeInterval > 0 ? WriteTimeInterval : 1000;
        // The lock is released during the wait. An early wake-up does no harm, because
        // WriteTimerTick checks the due time itself. As the thread looks only once per interval, a
        // flush can come late: after a look at 5900, one due at 6000 waits until about 6900.
        fTimerWake.wait_for(lock, std::chrono::milliseconds(interval));
        if (fTimerGeneration != generation) break;
        if (!fTimerEnabled) continue;
        // WriteTimerTick takes fTimerLock itself, and a std::mutex must not be locked twice by the
        // same thread.
        lock.unlock();
        WriteTimerTick();
        lock.lock();
    }
}

void TLogQVFile::StopTimer() {
    std::thread t;
    {
        std::lock_guard lock(fTimerLock);
        ++fTimerGeneration;
        fTimerEnabled = false;
        fWriteOnTicks64 = 0;
        // Moved out under the lock but joined after it, since the loop needs the lock to see the
        // new generation and end. The empty member lets ArmFlush start a fresh thread.
        t = std::move(fTimerThread);
    }
    fTimerWake.notify_all();
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) {
        t.join();
    } else if (t.joinable()) {
        // Reached when the timer thread itself gets here; a thread cannot join itself.
        t.detach();
    }
}

void TLogQVFile::WriteNowAll() {
    {
        std::lock_guard lock(fTimerLock);
        // Nothing is due any more after a full flush. The thread keeps running and serves the next
        // ArmFlush.
        fWriteOnTicks64 = 0;
        fTimerEnabled = false;
    }
    fCFLogFile.Flush();
    fCFLogFileF.Flush();
    fCFLogFileFCached.Flush();
    fCFLogFileErr.Flush();
}

// ---------------------------------------------------------------- names

void TLogQVFile::SetLogFileName(const std::string& name) {
    TLogQVBase::SetLogFileName(ToNativePath(name));
    ApplyFileName();
}

void TLogQVFile::ApplyWriterNames() {
    const std::string name = GetLogFileName();
    fCFLogFile.SetFileNameCached(name);
    // An empty name stands for no error file, either because the option is off or because there is
    // no main log.
    fCFLogFileErr.SetFileNameCached(!name.empty() && (fLogOptions & loWriteErrFiles) ? WithExtension(name, "err.log")
                                                                                       : "");
    const std::string bak = name.empty() ? std::string() : JoinPath(LogPath(), "LogBak") + kPathDelimiter;
    for (TCachedFileWithBak* w : {&fCFLogFile, &fCFLogFileF, &fCFLogFileFCached, &fCFLogFileErr}) w->SetBakDir(bak);
}

void TLogQVFile::ApplyFileName() {
    // The names come first, because the switches below back up or delete whatever files the
    // writers then point to. This runs each time a name is set, so the switches act on each new
    // name too.
    ApplyWriterNames();
    if (GetLogFileName().empty()) return;
    if (LogSwitch("LOGFROMZERO")) {
        BakNow(false);
        SetTimeOrigin();
    }
    if (LogSwitch("CLEARLOGBEFORE")) fCFLogFile.DeleteFileAndClearCache();
    if (LogSwitch("BAKLOGBEFORE")) BakNow(false);
}

void TLogQVFile::SetTimeOrigin() {
    TLogQVLines::SetTimeOrigin();
    TDateTime now = NowDateTime();
    for (TCachedFileWithBak* w : {&fCFLogFile, &fCFLogFileF, &fCFLogFileFCached, &fCFLogFileErr})
        w->SetLastWriteToFileDT(now);
}

void TLogQVFile::BakNow(bool useCopyToBak) {
    LogP(nullptr, 0, std::string("LogBakNow") + (useCopyToBak ? ", UseCopyToBak" : ""));
    for (TCachedFileWithBak* w : {&fCFLogFile, &fCFLogFileF, &fCFLogFileFCached, &fCFLogFileErr})
        w->BakNow(useCopyToBak);
}

void TLogQVFile::ClearLogData() {
    TLogQVLines::ClearLogData();
    // Only the main file is deleted; the error file and the user files stay.
    fCFLogFile.DeleteFileAndClearCache();
}

void TLogQVFile::DebugForcedParanoic(const std::string& fileNameWithPath) {
    fDebugForcedParanoic = true;
    if (!fileNameWithPath.empty()) SetLogFileName(fileNameWithPath);
    // Reached without a name only if none was passed and none was set before; a program "app.exe"
    // then logs to "app.log".
    if (GetLogFileName().empty()) SetLogFileName(LogPath() + FileStem(ExecutablePath()) + ".log");
    ApplyCacheSize();
}

// ---------------------------------------------------------------- ending

void TLogQVFile::FinishLog() {
    StopTimer();
    WriteNowAll();
    const std::string folder = LogPath();
    if (!folder.empty()) {
        {
            LogP(nullptr, 0, "DeletelOtherLogsOlderThan " + std::to_string(DeletelOtherLogsOlderThan));
            TDeleteFilesEx del;
            del.SetOlderThanStr("DB;" + std::to_string(DeletelOtherLogsOlderThan));
            del.DeleteFilesEx(folder, "*.err;*.sql");
            del.DeleteFilesEx(folder, "LogFiles_*.7z");
        }
        if (AutodeleteOlderThan > 0) AutoDeleteLogs();
    }
    // The clean-up above logs lines of its own, which may still be in the cache.
    WriteNowAll();
    fFinished = true;
}

void TLogQVFile::AutoDeleteLogs() {
    const std::string folder = LogPath();
    if (folder.empty() || AutodeleteOlderThan <= 0) return;
    LogP(nullptr, 0, "DeletelLogsOlderThan " + std::to_string(AutodeleteOlderThan));
    // With this option "*.log" covers the logs of other programs in the folder too.
    if (fLogOptions & loAutoDeleteOtherAppLogs) {
        DeleteJustLogFiles(AutodeleteOlderThan, "");
        return;
    }
    TDeleteFilesEx del;
    del.SetOlderThanStr("DB;" + std::to_string(AutodeleteOlderThan));
    // The stem keeps a suffix: for "Tresorio.a.log" it is "Tresorio.a", so "Tresorio.b.log" is
    // left alone, while "Tresorio.a2.log" matches.
    const std::string stem = FileStem(GetLogFileName());
    del.DeleteFilesEx(folder, stem + "*.log;" + stem + "*.err.log");
}

int TLogQVFile::DeleteJustLogFiles(int logsOlderThanDays, const std::string& filePrefix) {
    const std::string folder = LogPath();
    // A result of 0 means either that no log folder is known or that no file was deleted.
    if (folder.empty()) return 0;
    const std::string n = std::to_string(logsOlderThanDays);
    LogP(nullptr, 0, "DeleteJustLogFiles " + n + " start");
    TDeleteFilesEx del;
    del.SetOlderThanStr("DB;" + n);
    del.DeleteFilesEx(folder, filePrefix + "*.log");
    LogP(nullptr, 0, "Delete Log older " + n + " days, " + std::to_string(del.DeletedCount) + " files deleted");
    return del.DeletedCount;
}

void TLogQVFile::DeleteLogsAndOtherLogs(int logsOlderThanDays) {
    DeleteJustLogFiles(logsOlderThanDays, "");
    const std::string folder = LogPath();
    if (folder.empty()) return;
    TDeleteFilesEx del;
    // One age applies to all kinds of files here, whereas FinishLog uses a separate one for these
    // masks.
    del.SetOlderThanStr("DB;" + std::to_string(logsOlderThanDays));
    del.DeleteFilesEx(folder, "*.err;*.sql");
    del.DeleteFilesEx(folder, "LogFiles_*.7z");
}

void TLogQVFile::LogOnce(bool& done, const std::string& text) {
    if (done) return;
    // Set before logging, so a nested call cannot log the text twice. Clear resets the flags
    // passed in by LoadSettings.
    done = true;
    Log(nullptr, 0, text);
}

}  // namespace tresorio
