// Ctrl+C, Ctrl+Break and closing the console window reach the program as one
// interrupt.
#include "platform/console.h"

#include <atomic>
#include <cstdio>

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
    gHeard = false;
    SetConsoleCtrlHandler(OnConsoleEvent, onInterrupt ? TRUE : FALSE);
}

}  // namespace tresorio
