/*
 * Ends the process, handing the text to an optional hook first.
 */
#include "platform/fatal_exit.h"

#include <atomic>

namespace tresorio {
namespace {
std::atomic<FatalExitHook> gHook{nullptr};
}

void SetFatalExitHook(FatalExitHook hook) { gHook = hook; }

void FatalExit(const std::string& text) {
    // Loaded once, so the hook tested is the one called.
    if (auto hook = gHook.load()) hook(text);
    WriteLineAndExit(text);
}

}  // namespace tresorio
