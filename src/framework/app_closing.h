// The application-closing flag: raised when the operator confirms closing the
// window during an action, or when the application terminates. Every wait and
// the archive engine test it and give up. It is the closing flag of the
// process-wide cancel source (framework/operation.h); inside a
// TIgnoreCancelScope it reads false.
#pragma once

namespace tresorio {

bool ApplicationClosing();
void SetApplicationClosing(bool closing);

}  // namespace tresorio
