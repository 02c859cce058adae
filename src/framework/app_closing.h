// The application-closing flag: raised when the operator confirms closing the
// window during an action, or when the application terminates. Every wait and
// the archive engine test it and give up. It is the closing flag of the
// process-wide cancel source (framework/operation.h); inside a
// TIgnoreCancelScope it reads false.
#pragma once
#include <cstdint>

namespace tresorio {

class TCancelSource;

bool ApplicationClosing();
// Process-wide state: the closing flag of ProcessCancel(); raised by a confirmed close or
// Ctrl+C, taken down only by a test.
void SetApplicationClosing(bool closing);

// Sleeps `ms` on the process clock in steps of at most 100 ms, giving up
// early when the application is closing.
void SleepUnlessClosing(uint64_t ms);

// What every wait of an action asks: the action was cancelled ("Zrušit",
// Ctrl+C) or the application is closing. False inside a TIgnoreCancelScope,
// so starting the services again is never cut short.
bool CancelOrClosing();
// Sleeps `ms` on the process clock in steps of at most 100 ms, giving up
// early when the job's cancel asks to stop (never inside a TIgnoreCancelScope).
void SleepUnlessCancelled(const TCancelSource& cancel, uint64_t ms);

}  // namespace tresorio
