// The calling thread's last system error number and its text (errno on POSIX,
// GetLastError on Windows).
#pragma once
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
bool IsNoRoomError(int n);

}  // namespace tresorio
