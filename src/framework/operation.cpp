// The cancel source, the scope that ignores it, and the process-wide adapter
// of the operation's questions onto the dialog functions. The process-wide
// progress sink lives with GlobalProgress (progress.cpp), which reads the
// cancel source: the dependency runs one way.
#include "framework/operation.h"

#include <mutex>

#include "framework/dialogs.h"

namespace tresorio {
namespace {

thread_local int tIgnoreDepth = 0;
thread_local int tWorkDepth = 0;

std::atomic<bool> gCancelPossible{false};
std::mutex gListenerLock;
std::function<void(bool)> gListener;

// Only the thread that runs cancellable work (or has just left it) decides;
// scopes on other threads leave the state alone.
void UpdateCancelPossible() {
    const bool possible = tWorkDepth > 0 && tIgnoreDepth == 0;
    if (gCancelPossible.exchange(possible) == possible) return;
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(gListenerLock);
        listener = gListener;
    }
    if (listener) listener(possible);
}

// The platform message box's type and button numbers (Win32 numbering).
constexpr unsigned kMbYesNoCancel = 0x03, kMbIconQuestion = 0x20;
constexpr int kIdCancel = 2, kIdYes = 6, kIdNo = 7;

class DialogQuestionsImpl final : public TQuestions {
public:
    TProblemAnswer FileProblem(const TFileProblem& p) override {
        // A box that cannot be shown answers Cancel.
        int r = MsgBoxUni(p.owner, p.problem + "\r\n\r\nOpakovat?", "", kIdCancel, kMbYesNoCancel | kMbIconQuestion);
        if (r == kIdYes) return TProblemAnswer::qaRetry;
        if (r == kIdNo) return MsgBoxYN(p.sender, p.skipQuestion, true) ? TProblemAnswer::qaSkip : TProblemAnswer::qaRetry;
        return MsgBoxYN(p.sender, p.stopQuestion, true) ? TProblemAnswer::qaStop : TProblemAnswer::qaRetry;
    }
    bool YesNo(Sender sender, const std::string& text, bool defaultYes, const std::string& title) override {
        return MsgBoxYN(sender, text, defaultYes, title);
    }
    bool CanAsk() const override { return DialogHandlerRegistered(dkUni); }
};

}  // namespace

void TCancelSource::RequestCancel() { fCancel.store(true); }
void TCancelSource::RequestClosing() { fClosing.store(true); }
void TCancelSource::Interrupt() {
    fCancel.store(true);
    fClosing.store(true);
}
void TCancelSource::ResetCancel() { fCancel.store(false); }
void TCancelSource::ResetClosing() { fClosing.store(false); }
void TCancelSource::Reset() {
    fCancel.store(false);
    fClosing.store(false);
}
bool TCancelSource::CancelRaised() const { return fCancel.load(); }
bool TCancelSource::ClosingRaised() const { return fClosing.load(); }
bool TCancelSource::StopRequested() const { return !CancelIgnored() && (fCancel.load() || fClosing.load()); }
bool TCancelSource::Closing() const { return !CancelIgnored() && fClosing.load(); }

TIgnoreCancelScope::TIgnoreCancelScope() {
    ++tIgnoreDepth;
    if (tWorkDepth > 0) UpdateCancelPossible();
}
TIgnoreCancelScope::~TIgnoreCancelScope() {
    --tIgnoreDepth;
    if (tWorkDepth > 0) UpdateCancelPossible();
}
bool CancelIgnored() { return tIgnoreDepth > 0; }

TCancellableWorkScope::TCancellableWorkScope() {
    ++tWorkDepth;
    UpdateCancelPossible();
}
TCancellableWorkScope::~TCancellableWorkScope() {
    --tWorkDepth;
    UpdateCancelPossible();
}
bool CancelPossible() { return gCancelPossible.load(); }

void SetCancelPossibleListener(std::function<void(bool)> listener) {
    std::lock_guard lock(gListenerLock);
    gListener = std::move(listener);
}

TCancelSource& ProcessCancel() {
    static TCancelSource source;
    return source;
}

TQuestions& DialogQuestions() {
    static DialogQuestionsImpl questions;
    return questions;
}

const TCancelSource& NeverCancelled() {
    static const TCancelSource never;
    return never;
}

TOperation ProcessOperation() { return TOperation{&ProcessCancel(), &ProcessProgress(), &DialogQuestions()}; }

}  // namespace tresorio
