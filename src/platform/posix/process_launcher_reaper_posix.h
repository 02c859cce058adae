// The background reaper of children nobody watches any more (internal to the
// POSIX launcher).
#pragma once
#include <sys/types.h>

namespace tresorio::posix {

// Takes over a child that may still run: `pid` (or -1 when it has already
// been collected) and the read end `outputFd` of its output pipe (or -1).
// The reaper drains and discards the pipe until every writer has closed it,
// so the child never dies of a broken pipe, and collects the child's exit
// status once it ends, so it never stays a zombie. It waits only for the
// process ids handed to it, never for other children of this program.
// Never throws; if the reaper cannot run, the pipe is closed and the child is
// left to be collected when this program ends.
void AdoptChildProcess(pid_t pid, int outputFd) noexcept;

}  // namespace tresorio::posix
