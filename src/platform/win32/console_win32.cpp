// Ctrl+C, Ctrl+Break and closing the console window reach the program as one
// interrupt.
#include "platform/console.h"

#include <atomic>

#include "platform/win32/wide.h"

namespace tresorio {
namespace {

std::atomic<InterruptHandler> gHandler{nullptr};
std::atomic<bool> gHeard{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
    // A second event ends the process the usual way, should the work not stop.
    if (gHeard.exchange(true)) return FALSE;
    if (auto h = gHandler.load()) h();
    return TRUE;
}

}  // namespace

bool StdErrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void InstallInterruptHandler(InterruptHandler onInterrupt) {
    gHandler.store(onInterrupt);
    gHeard = false;
    SetConsoleCtrlHandler(OnConsoleEvent, onInterrupt ? TRUE : FALSE);
}

}  // namespace tresorio
