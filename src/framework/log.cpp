// Placeholder log: keeps the lines in memory until the real log replaces it.
#include "framework/log.h"

#include <deque>
#include <mutex>

namespace tresorio {
namespace {
std::mutex gMutex;
std::deque<std::string> gLines;

void Add(Sender sender, int errNr, const std::string& what) {
    std::lock_guard lock(gMutex);
    std::string line;
    if (errNr != 0) line += "[" + std::to_string(errNr) + "]:";
    if (sender) line += sender->LogDescription() + ":";
    line += what;
    gLines.push_back(line);
    if (gLines.size() > 1000) gLines.pop_front();
}
}  // namespace

void GlobalLog(Sender s, int n, const std::string& w) { Add(s, n, w); }
void GlobalLogP(Sender s, int n, const std::string& w) { Add(s, n, w); }
void GlobalLogNoDisplay(Sender s, int n, const std::string& w) { Add(s, n, w); }
void GlobalLogDisplayOnly(Sender s, int n, const std::string& w) { Add(s, n, w); }
void GlobalLogException(const std::exception& e, const std::string& text, int code) {
    Add(nullptr, code, text + " " + e.what());
}
void GlobalLogFlush() {}
void ErrLogHandler(Sender s, int n, const std::string& w) { Add(s, n, w); }

std::vector<std::string> GlobalLogLastLines() {
    std::lock_guard lock(gMutex);
    return {gLines.begin(), gLines.end()};
}

void GlobalLogClearLastLines() {
    std::lock_guard lock(gMutex);
    gLines.clear();
}

}  // namespace tresorio
