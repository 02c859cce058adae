#include "framework/progress.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "framework/operation.h"

namespace tresorio {
namespace {

// The registered receiver. A call copies it out under the lock and runs
// outside it; replacing or unregistering a receiver waits until the calls
// other threads are making on it have returned, so a receiver that unregisters
// in its destructor is never called half destroyed.
struct Slot {
    std::shared_ptr<TProgressReceiver> receiver;
    int calls = 0;  // guarded by gMu
};

std::mutex gMu;
std::condition_variable gCallsDone;
std::shared_ptr<Slot> gSlot;
thread_local int tCallsOnThisThread = 0;
std::atomic<int> gSuppressed{0};
std::atomic<bool> gTerminating{false};

std::shared_ptr<Slot> Enter() {
    std::lock_guard lock(gMu);
    if (gSlot) ++gSlot->calls;
    return gSlot;
}

void Leave(const std::shared_ptr<Slot>& slot) {
    if (!slot) return;
    {
        std::lock_guard lock(gMu);
        --slot->calls;
    }
    gCallsDone.notify_all();
}

// Installs `next` and waits for the calls on the one it replaces (the calling
// thread's own calls excepted: a receiver may unregister from inside a call).
void Replace(std::shared_ptr<Slot> next, TProgressReceiver* onlyIf = nullptr) {
    std::unique_lock lock(gMu);
    if (onlyIf && (!gSlot || gSlot->receiver.get() != onlyIf)) return;
    std::shared_ptr<Slot> old = std::move(gSlot);
    gSlot = std::move(next);
    if (old) gCallsDone.wait(lock, [&] { return old->calls <= tCallsOnThisThread; });
}

std::shared_ptr<Slot> MakeSlot(std::shared_ptr<TProgressReceiver> receiver) {
    if (!receiver) return nullptr;
    auto slot = std::make_shared<Slot>();
    slot->receiver = std::move(receiver);
    return slot;
}

// Codes whose answer is "go on" (true) or "stop" (false).
bool AnswersGoOn(int position) {
    return position >= pcClearStopShowForm || position == pcHide || position == pcHideKeepTaskBar;
}

}  // namespace

bool GlobalProgress(int position, int max, const std::string& text, TProgressAbort abort) {
    std::shared_ptr<Slot> slot = Enter();
    if (!slot || gTerminating.load() || gSuppressed.load() > 0) {
        Leave(slot);
        return !(position == pcQueryVisible || position == pcQueryStopped);
    }
    // The receiver's stop request and the process cancel source are one: a
    // request raises it, a clear takes it down, and either stops the work.
    TCancelSource& cancel = ProcessCancel();
    if (position == pcRequestStop) cancel.RequestCancel();
    if (position == pcClearStop || position == pcClearStopShowForm) cancel.ResetCancel();
    bool answer;
    {
        ++tCallsOnThisThread;
        struct Done {
            ~Done() { --tCallsOnThisThread; }
        } done;
        answer = slot->receiver->ShowPB(nullptr, position, abort, text, max);
    }
    Leave(slot);
    // Work that must finish (a TIgnoreCancelScope) goes on whatever was asked.
    if (position == pcQueryStopped) return !CancelIgnored() && (answer || cancel.StopRequested());
    if (AnswersGoOn(position)) return CancelIgnored() || (answer && !cancel.StopRequested());
    return answer;
}

namespace {

// The operation contract's progress sink over GlobalProgress, which takes
// 32-bit values: larger totals are scaled.
class GlobalProgressSink final : public TProgressSink {
public:
    void Progress(int64_t position, int64_t total, const std::string& text) override {
        int shift = 0;
        while (total > 0 && (total >> shift) > INT_MAX) ++shift;
        int max = total < 0 ? kProgressRunningMax : static_cast<int>(total >> shift);
        int64_t pos = position < 0 ? 0 : position >> shift;
        if (pos > INT_MAX) pos = INT_MAX;
        GlobalProgress(static_cast<int>(pos), max, text.empty() ? kProgressKeepText : text, paNoChange);
    }
};

}  // namespace

TProgressSink& ProcessProgress() {
    static GlobalProgressSink sink;
    return sink;
}

bool GlobalProgressStopped() { return GlobalProgress(pcQueryStopped, kProgressKeepMax, kProgressKeepText, paNoChange); }

bool GlobalProgressHide(bool keepTaskBar) {
    return GlobalProgress(keepTaskBar ? pcHideKeepTaskBar : pcHide, kProgressKeepMax, kProgressKeepText, paNoChange);
}

void SetProgressReceiver(TProgressReceiver* receiver) {
    // Borrowed: the owner unregisters it before it goes away.
    Replace(MakeSlot(receiver ? std::shared_ptr<TProgressReceiver>(receiver, [](TProgressReceiver*) {}) : nullptr));
}

void SetProgressReceiver(std::shared_ptr<TProgressReceiver> receiver) { Replace(MakeSlot(std::move(receiver))); }

TProgressReceiver* ProgressReceiver() {
    std::lock_guard lock(gMu);
    return gSlot ? gSlot->receiver.get() : nullptr;
}

std::shared_ptr<TProgressReceiver> SharedProgressReceiver() {
    std::lock_guard lock(gMu);
    return gSlot ? gSlot->receiver : nullptr;
}

void UnregisterProgressReceiver(TProgressReceiver* receiver) {
    if (receiver) Replace(nullptr, receiver);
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
