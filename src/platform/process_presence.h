// Whether a process still runs: a record left by a program that was killed
// is told from one whose program is still at work.
#pragma once
#include <cstdint>

namespace tresorio {

// The calling process's id.
uint32_t OwnProcessId();

// Whether a process of id `pid` runs on this computer now (another user's
// counts); one that has ended but not yet been reaped by its parent does not.
bool ProcessIsRunning(uint32_t pid);

}  // namespace tresorio
