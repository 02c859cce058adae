/*
 * Keeps the title under a mutex and falls back to ProgramName() while it is empty, calling that
 * after the lock is released.
 */
#include "framework/app_title.h"

#include <mutex>

#include "framework/folders.h"

namespace tresorio {
namespace {
std::mutex gMutex;
std::string gTitle;
}  // namespace

std::string ApplicationTitle() {
    {
        std::lock_guard lock(gMutex);
        if (!gTitle.empty()) return gTitle;
    }
    return ProgramName();
}

void SetApplicationTitle(const std::string& title) {
    std::lock_guard lock(gMutex);
    gTitle = title;
}

}  // namespace tresorio
