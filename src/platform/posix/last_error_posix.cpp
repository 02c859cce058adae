#include "platform/last_error.h"

#include <cerrno>
#include <cstring>

namespace tresorio {

int GetLastErrorQV() { return errno; }

void SetLastErrorQV(int n) { errno = n; }

std::string SystemErrorMessage(int n) {
    char buf[256];
    // GNU strerror_r returns the message, which may or may not live in buf.
    const char* msg = strerror_r(n, buf, sizeof buf);
    std::string text = msg ? msg : "";
    if (text.rfind("Unknown error", 0) == 0) return "";
    return text;
}

}  // namespace tresorio
