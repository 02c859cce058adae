// The process-wide log. Level 3 for normal lines, 9 for detailed ones. The
// classes behind it are in log_base.h, log_lines.h, log_file.h and log_win.h.
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "framework/sender.h"

namespace tresorio {

class TLogQVBase;
class TLogStringsLink;

void GlobalLog(Sender sender, int errNr, const std::string& what);            // level 3
void GlobalLogP(Sender sender, int errNr, const std::string& what);           // level 9
void GlobalLogNoDisplay(Sender sender, int errNr, const std::string& what);   // level 3, file only
void GlobalLogDisplayOnly(Sender sender, int errNr, const std::string& what); // level 3, display only
void GlobalLogException(const std::exception& e, const std::string& text, int code);
// Writes out every cache; never throws. Runs at process exit once a log is registered.
void GlobalLogFlush();
// The error object's log handler: level 3, text already formatted.
void ErrLogHandler(Sender sender, int errNr, const std::string& what);

// The registered log. When none is registered a plain log is made and
// registered: it has no file but keeps the ring of the last 1000 lines.
TLogQVBase& GetLog();
// Process-wide state: the one log; set by framework start, forgotten at shutdown.
// Registers `log` (the previous one is freed) and applies the application
// defaults of the log (display rule, options, cache size, sender names).
void SetGlobalLog(std::unique_ptr<TLogQVBase> log);
// Forgets the registered log (tests, framework shutdown); the next call makes
// the plain one again.
void ResetGlobalLog();

// Thin wrappers for start-up and shutdown.
void GlobalLogSetCacheSize(int size);
void GlobalLogSetInitInitialized(bool initialized);

// The last lines the log remembered (file form), oldest first; empty when the
// registered log keeps none. Tests and the error report read them.
std::vector<std::string> GlobalLogLastLines();
void GlobalLogClearLastLines();

}  // namespace tresorio
