#include "framework/app_closing.h"

#include "framework/operation.h"

namespace tresorio {

bool ApplicationClosing() { return ProcessCancel().Closing(); }

void SetApplicationClosing(bool closing) {
    if (closing)
        ProcessCancel().RequestClosing();
    else
        ProcessCancel().ResetClosing();
}

}  // namespace tresorio
