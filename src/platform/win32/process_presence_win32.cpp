#include "platform/process_presence.h"

#include <windows.h>

namespace tresorio {

uint32_t OwnProcessId() { return GetCurrentProcessId(); }

bool ProcessIsRunning(uint32_t pid) {
    if (pid == 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    // Another user's process may not be opened, yet it runs.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

}  // namespace tresorio
