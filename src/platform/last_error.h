// The calling thread's last system error number and its text (errno on POSIX,
// GetLastError on Windows).
#pragma once
#include <cerrno>
#include <string>

namespace tresorio {

int GetLastErrorQV();
void SetLastErrorQV(int n);
// The system's own message for error number n, or "" when it has none. The
// service manager answers with Windows error numbers; those of 1000 and above
// have no POSIX twin and get the Windows texts.
std::string SystemErrorMessage(int n);
// Whether error number n says that another program holds the file: a
// sharing or lock violation on Windows, EBUSY or ETXTBSY on POSIX.
bool IsFileInUseError(int n);

// Whether error number n says that the disk (or the user's quota) is full.
inline bool IsNoRoomError(int n) {
#ifdef _WIN32
    return n == 112 || n == 39;  // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
#else
    return n == ENOSPC || n == EDQUOT;
#endif
}

// Whether error number n says that another program holds the file (the
// sharing violation of Windows; a running program or a busy file on POSIX).
inline bool IsSharingViolation(int n) {
#ifdef _WIN32
    return n == 32 || n == 33;  // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
#else
    return n == ETXTBSY || n == EBUSY;
#endif
}

}  // namespace tresorio
