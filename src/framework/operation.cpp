// The cancel source, the scope that ignores it, and the process-wide adapter
// of the operation's questions onto the dialog functions. The process-wide
// progress sink lives with GlobalProgress (progress.cpp), which reads the
// cancel source: the dependency runs one way.
#include "framework/operation.h"

#include "framework/dialogs.h"

namespace tresorio {
namespace {

thread_local int tIgnoreDepth = 0;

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

TIgnoreCancelScope::TIgnoreCancelScope() { ++tIgnoreDepth; }
TIgnoreCancelScope::~TIgnoreCancelScope() { --tIgnoreDepth; }
bool CancelIgnored() { return tIgnoreDepth > 0; }

TCancelSource& ProcessCancel() {
    static TCancelSource source;
    return source;
}

TQuestions& DialogQuestions() {
    static DialogQuestionsImpl questions;
    return questions;
}

TOperation ProcessOperation() { return TOperation{&ProcessCancel(), &ProcessProgress(), &DialogQuestions()}; }

}  // namespace tresorio
