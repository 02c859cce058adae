#include "platform/fatal_exit.h"

#include <atomic>
#include <unistd.h>

namespace tresorio {
namespace {
std::atomic<FatalExitHook> gHook{nullptr};
}

void SetFatalExitHook(FatalExitHook hook) { gHook = hook; }

void FatalExit(const std::string& text) {
    if (auto hook = gHook.load()) hook(text);
    std::string line = text + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(1);
}

}  // namespace tresorio
