// GetLastError numbers and the system's own texts for them.
#include "platform/last_error.h"

#include "platform/win32/wide.h"

namespace tresorio {

int GetLastErrorQV() { return static_cast<int>(GetLastError()); }
bool IsNotFoundError(int n) { return n == ERROR_FILE_NOT_FOUND || n == ERROR_PATH_NOT_FOUND; }
void SetLastErrorQV(int n) { SetLastError(static_cast<DWORD>(n)); }
std::string SystemErrorMessage(int n) { return WindowsErrorText(static_cast<DWORD>(n)); }

}  // namespace tresorio
