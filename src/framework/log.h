// The process-wide log. Level 3 for normal lines, 9 for detailed ones.
#pragma once
#include <exception>
#include <string>
#include <vector>

#include "framework/sender.h"

namespace tresorio {

void GlobalLog(Sender sender, int errNr, const std::string& what);            // level 3
void GlobalLogP(Sender sender, int errNr, const std::string& what);           // level 9
void GlobalLogNoDisplay(Sender sender, int errNr, const std::string& what);   // level 3, file only
void GlobalLogDisplayOnly(Sender sender, int errNr, const std::string& what); // level 3, display only
void GlobalLogException(const std::exception& e, const std::string& text, int code);
void GlobalLogFlush();
// The error object's log handler: level 3, text already formatted.
void ErrLogHandler(Sender sender, int errNr, const std::string& what);

// The last lines the log produced (display form), oldest first; tests and the
// error report read them.
std::vector<std::string> GlobalLogLastLines();
void GlobalLogClearLastLines();

}  // namespace tresorio
