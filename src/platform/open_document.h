// Opening a document the way the desktop opens it when the user
// double-clicks it: with the program the system has for its kind.
#pragma once
#include <string>

namespace tresorio {

// Hands `path` to the system's handler for its kind (Windows: the shell's
// "open"; elsewhere xdg-open) and returns without waiting for the program it
// starts. False when no handler could be started; `sysError` then holds the
// system's error number (ENOENT / ERROR_FILE_NOT_FOUND when there is no
// handler program at all).
bool OpenWithSystemHandler(const std::string& path, int& sysError);

}  // namespace tresorio
