// The application-closing flag: raised when the operator confirms closing the
// window during an action, or when the application terminates. Every wait and
// the archive engine test it and give up.
#pragma once

namespace tresorio {

bool ApplicationClosing();
void SetApplicationClosing(bool closing);

}  // namespace tresorio
