#include "platform/open_document.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tresorio {

bool OpenWithSystemHandler(const std::string& path, int& sysError) {
    // A shell that starts xdg-open in the background and ends at once: the
    // handler's program may run for hours and is nobody's child to wait for.
    const char* script = "command -v xdg-open >/dev/null 2>&1 || exit 127; xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
    char* const args[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                          const_cast<char*>("sh"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args, environ); rc != 0) {
        sysError = rc;
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        sysError = errno;
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    sysError = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : ECHILD;
    return false;
}

}  // namespace tresorio
