// Placeholder progress receiver: no display, always "go on".
#include "framework/progress.h"

#include "framework/app_closing.h"

namespace tresorio {

bool GlobalProgress(int position, int, const std::string&, TProgressAbort) {
    if (position == -9 || position == -10) return false;
    return true;
}

bool GlobalProgressStopped() { return GlobalProgress(-10, -2, "@", paNoChange); }

bool GlobalProgressHide(bool keepTaskBar) { return GlobalProgress(keepTaskBar ? -15 : -14, -2, "@", paNoChange); }

}  // namespace tresorio
