#include "platform/last_error.h"

#include <cerrno>

namespace tresorio {

bool IsFileInUseError(int n) {
#ifdef _WIN32
    return n == 32 || n == 33;  // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
#else
    return n == EBUSY || n == ETXTBSY;
#endif
}

}  // namespace tresorio
