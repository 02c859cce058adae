/*
 * Sorts error numbers into two kinds, file held by another program and no room left, by comparing
 * platform codes.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace tresorio {

bool IsFileInUseError(int n) { return n == kErrInUse || n == kErrLocked; }

bool IsNoRoomError(int n) {
#ifdef _WIN32
    return n == 112 || n == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
    return n == ENOSPC || n == EDQUOT;
#endif
}

}  // namespace tresorio
