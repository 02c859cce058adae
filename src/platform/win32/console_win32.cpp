// Ctrl+C, Ctrl+Break and closing the console window reach the program as one
// interrupt; a close, logoff or shutdown also waits for the running job to
// end before the system ends the process (TConsoleEvents).
#include "platform/console.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/wide.h"

namespace tresorio {
namespace {

std::atomic<InterruptHandler> gHandler{nullptr};

// Process-wide state: the one handler's logic, made when the handler is installed.
std::atomic<TConsoleEvents*> gEvents{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD type) {
    TConsoleEvents* events = gEvents.load();
    if (!events) return FALSE;
    TConsoleEvent event = TConsoleEvent::ceInterrupt;
    switch (type) {
        case CTRL_C_EVENT: event = TConsoleEvent::ceInterrupt; break;
        case CTRL_BREAK_EVENT: event = TConsoleEvent::ceBreak; break;
        case CTRL_CLOSE_EVENT: event = TConsoleEvent::ceClose; break;
        case CTRL_LOGOFF_EVENT: event = TConsoleEvent::ceLogoff; break;
        case CTRL_SHUTDOWN_EVENT: event = TConsoleEvent::ceShutdown; break;
        default: return FALSE;
    }
    return events->Handle(event) ? TRUE : FALSE;
}

void RaiseInterrupt() {
    if (auto h = gHandler.load()) h();
}

}  // namespace

void WriteStdText(TStdStream stream, std::string_view text) {
    std::FILE* f = stream == TStdStream::ssOut ? stdout : stderr;
    std::fflush(f);  // what the C library holds goes first
    HANDLE h = GetStdHandle(stream == TStdStream::ssOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!h || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::wstring w = Wide(text);
        WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
        return;
    }
    // A pipe or a file has no console: the bytes go as they are.
    while (!text.empty()) {
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

bool StdErrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void InstallInterruptHandler(InterruptHandler onInterrupt) {
    gHandler.store(onInterrupt);
    // Made once and kept: the system may call the handler on its own thread at any time.
    static TConsoleEvents events(RaiseInterrupt, WaitConsoleJobEnded);
    gEvents.store(onInterrupt ? &events : nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, onInterrupt ? TRUE : FALSE);
}

}  // namespace tresorio
