// The process-wide log object and the global calls that reach it.
#include "framework/log.h"

#include <cstdlib>
#include <mutex>

#include "framework/log_lines.h"
#include "framework/settings_defaults.h"

namespace tresorio {
namespace {

// Applies to the plain log that Current makes; a log given to SetGlobalLog does not get this count
// here.
constexpr int kDefaultLogLines = 1000;

// Never destroyed by static destruction: the framework's shutdown frees the
// log explicitly, and the exit handler only flushes it.
struct GlobalLogHolder {
    std::mutex lock;
    // Null until the first call that needs a log, and again after ResetGlobalLog; Current then
    // fills it.
    std::shared_ptr<TLogQVBase> log;
    bool exitHandler = false;
};

GlobalLogHolder& Holder() {
    static GlobalLogHolder* holder = new GlobalLogHolder;
    return *holder;
}

// Returns a counted copy, so a log that another thread replaces meanwhile lives on until the
// running call ends. The plain log is made under the lock, so two first callers get the same one.
std::shared_ptr<TLogQVBase> Current() {
    auto& h = Holder();
    std::lock_guard lock(h.lock);
    if (!h.log) {
        auto plain = std::make_shared<TLogQVLines>();
        plain->SetLastLogLinesCount(kDefaultLogLines);
        h.log = plain;
    }
    return h.log;
}

void AtExitFlush() { GlobalLogFlush(); }

}  // namespace

TLogQVBase& GetLog() { return *Current(); }

void SetGlobalLog(std::unique_ptr<TLogQVBase> log) {
    std::shared_ptr<TLogQVBase> next(std::move(log));
    // The log is set up before it is published below, so no other thread sees it half configured.
    // A null log skips this, and the next Current makes the plain one.
    if (next) {
        TApplicationQVDefaults& defs = ApplicationQVDefaults();
        defs.TestClearedAndIfNotClear();
        // Only 0 to 5 are values of TDisplayLogLines; with -1 or 6 the log keeps the rule it came
        // with.
        if (defs.DefaultDisplayLogLines >= 0 && defs.DefaultDisplayLogLines <= 5)
            next->SetDisplayLogLines(static_cast<TDisplayLogLines>(defs.DefaultDisplayLogLines));
        next->SetLogOptions(defs.DefaultLogToFileOptions);
        next->SetLogCacheSizeEx(defs.DefaultLogCacheSize, false);
        next->LogPrefixNameOptions = defs.DefLogPrefixNameOptions;
    }
    std::shared_ptr<TLogQVBase> previous;
    auto& h = Holder();
    {
        std::lock_guard lock(h.lock);
        previous = std::move(h.log);
        h.log = std::move(next);
        // The flag outlives ResetGlobalLog, so the exit handler is registered once however often
        // the log changes.
        if (!h.exitHandler) {
            h.exitHandler = true;
            std::atexit(AtExitFlush);
        }
    }
    // Freed here (or by the last caller still using it), outside the lock.
    previous.reset();
}

void ResetGlobalLog() {
    std::shared_ptr<TLogQVBase> previous;
    auto& h = Holder();
    {
        std::lock_guard lock(h.lock);
        // Moved out so that the log is released after the lock: its destructor may log, and the
        // mutex is not recursive.
        previous = std::move(h.log);
    }
}

void GlobalLog(Sender s, int n, const std::string& w) { Current()->LogProcBase(3, s, n, w); }
void GlobalLogP(Sender s, int n, const std::string& w) { Current()->LogProcBase(9, s, n, w); }
void GlobalLogNoDisplay(Sender s, int n, const std::string& w) { Current()->LogProcBaseNoDSP(3, s, n, w); }
void GlobalLogDisplayOnly(Sender s, int n, const std::string& w) {
    Current()->LogProcBase(3, false, true, s, n, w);
}
void GlobalLogException(const std::exception& e, const std::string& text, int code) {
    Current()->LogException(nullptr, e, text, code);
}
// Without lboNoPrepareErr, DoLog would run the finished text through FormatErrorText a second
// time.
void ErrLogHandler(Sender s, int n, const std::string& w) { Current()->LogProcBase(3, s, n, w, lboNoPrepareErr); }

void GlobalLogFlush() {
    try {
        std::shared_ptr<TLogQVBase> log;
        {
            auto& h = Holder();
            std::lock_guard lock(h.lock);
            // Read directly and not through Current, so a flush at exit does not create a log just
            // to write nothing.
            log = h.log;
        }
        if (log) log->WriteNowAll();
    } catch (...) {
        // Nothing may escape at exit.
    }
}

void GlobalLogSetCacheSize(int size) { Current()->SetLogCacheSizeEx(size, true); }
void GlobalLogSetInitInitialized(bool initialized) { Current()->LogInitInitialized = initialized; }

std::vector<std::string> GlobalLogLastLines() {
    auto log = Current();
    if (auto* lines = dynamic_cast<TLogQVLines*>(log.get())) return lines->LastLinesList();
    return {};
}

void GlobalLogClearLastLines() {
    auto log = Current();
    if (auto* lines = dynamic_cast<TLogQVLines*>(log.get())) lines->ClearLastLines();
}

}  // namespace tresorio
