#include "framework/progress.h"

#include <atomic>

namespace tresorio {
namespace {
// Progress calls come from the main thread only; the flags are atomic so that
// a shutdown path on another thread may still read them safely.
TProgressReceiver* gReceiver = nullptr;
std::atomic<int> gSuppressed{0};
std::atomic<bool> gTerminating{false};
}  // namespace

bool GlobalProgress(int position, int max, const std::string& text, TProgressAbort abort) {
    if (!gReceiver || gTerminating.load() || gSuppressed.load() > 0)
        return !(position == pcQueryVisible || position == pcQueryStopped);
    return gReceiver->ShowPB(nullptr, position, abort, text, max);
}

bool GlobalProgressStopped() { return GlobalProgress(pcQueryStopped, kProgressKeepMax, kProgressKeepText, paNoChange); }

bool GlobalProgressHide(bool keepTaskBar) {
    return GlobalProgress(keepTaskBar ? pcHideKeepTaskBar : pcHide, kProgressKeepMax, kProgressKeepText, paNoChange);
}

void SetProgressReceiver(TProgressReceiver* receiver) { gReceiver = receiver; }
TProgressReceiver* ProgressReceiver() { return gReceiver; }
void UnregisterProgressReceiver(TProgressReceiver* receiver) {
    if (gReceiver == receiver) gReceiver = nullptr;
}

void SuppressProgress() { ++gSuppressed; }
void ResumeProgress() {
    int v = gSuppressed.load();
    while (v > 0 && !gSuppressed.compare_exchange_weak(v, v - 1)) {
    }
}

void SetApplicationTerminating(bool terminating) { gTerminating.store(terminating); }
bool ApplicationTerminating() { return gTerminating.load(); }

}  // namespace tresorio
