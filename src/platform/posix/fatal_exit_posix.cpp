/*
 * Writes directly to stderr and leaves through _exit, skipping destructors and exit handlers.
 */
#include "platform/fatal_exit.h"

#include <unistd.h>

namespace tresorio {

void WriteLineAndExit(const std::string& text) {
    std::string line = text + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(1);
}

}  // namespace tresorio
