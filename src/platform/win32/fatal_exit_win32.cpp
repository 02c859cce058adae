#include "platform/fatal_exit.h"

#include <atomic>

#include "platform/win32/wide.h"

namespace tresorio {
namespace {
std::atomic<FatalExitHook> gHook{nullptr};
}

void SetFatalExitHook(FatalExitHook hook) { gHook = hook; }

void FatalExit(const std::string& text) {
    if (auto hook = gHook.load()) hook(text);
    const std::string line = text + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ExitProcess(1);
}

}  // namespace tresorio
