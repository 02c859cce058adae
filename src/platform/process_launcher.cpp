#include "platform/process_launcher.h"

#include <atomic>

namespace tresorio {
namespace {
std::atomic<ProcessLauncher*> gLauncher{nullptr};
}  // namespace

ProcessLauncher& GetProcessLauncher() {
    ProcessLauncher* l = gLauncher.load(std::memory_order_acquire);
    return l ? *l : SystemProcessLauncher();
}

ProcessLauncher* InstalledProcessLauncher() { return gLauncher.load(std::memory_order_acquire); }

void SetProcessLauncher(ProcessLauncher* launcher) { gLauncher.store(launcher, std::memory_order_release); }

}  // namespace tresorio
