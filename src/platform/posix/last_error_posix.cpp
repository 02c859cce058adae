#include "platform/last_error.h"

#include <cerrno>
#include <cstring>

namespace tresorio {

int GetLastErrorQV() { return errno; }
bool IsNotFoundError(int n) { return n == ENOENT; }

void SetLastErrorQV(int n) { errno = n; }

namespace {
// Numbers above every errno value: the service manager's Windows errors.
const char* WindowsServiceErrorText(int n) {
    switch (n) {
        case 1053: return "The service did not respond to the start or control request in a timely fashion.";
        case 1056: return "An instance of the service is already running.";
        case 1058: return "The service cannot be started because it is disabled.";
        case 1060: return "The specified service does not exist as an installed service.";
        case 1061: return "The service cannot accept control messages at this time.";
        case 1062: return "The service has not been started.";
        case 1065: return "The specified database does not exist.";
        default: return nullptr;
    }
}
}  // namespace

std::string SystemErrorMessage(int n) {
    if (const char* w = WindowsServiceErrorText(n)) return w;
    char buf[256];
    // GNU strerror_r returns the message, which may or may not live in buf.
    const char* msg = strerror_r(n, buf, sizeof buf);
    std::string text = msg ? msg : "";
    if (text.rfind("Unknown error", 0) == 0) return "";
    return text;
}

}  // namespace tresorio
