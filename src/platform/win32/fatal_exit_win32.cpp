/*
 * Writes one line to standard error straight through the system and ends the process with exit
 * code 1.
 */
#include "platform/fatal_exit.h"

#include "platform/win32/wide.h"

namespace tresorio {

void WriteLineAndExit(const std::string& text) {
    const std::string line = text + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ExitProcess(1);
}

}  // namespace tresorio
