// The application-closing flag: raised when the operator confirms closing the
// window during an action, or when the application terminates. The waits do
// not read it: each is handed the cancel of its job. It is the closing flag of the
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

// Sleeps `ms` on the process clock in steps of at most 100 ms, giving up
// early when the job's cancel asks to stop (never inside a TIgnoreCancelScope).
void SleepUnlessCancelled(const TCancelSource& cancel, uint64_t ms);

}  // namespace tresorio
