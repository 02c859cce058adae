#include "app/action_outcome.h"

#include <mutex>

#include "framework/err.h"
#include "framework/log.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// Process-wide state: the receiver a test put in, guarded by its mutex (an
// action ends on the window's worker thread).
std::mutex gReceiverMutex;
TOutcomeReceiver gReceiver;

void WriteToEventLog(const TActionOutcome& outcome) {
    if (ReportSystemEvent(kEventSource, outcome.kind, outcome.text)) return;
    const int error = GetLastErrorQV();
    GlobalLog(nullptr, 0, "Záznam do protokolu událostí systému se nezdařil: " + SysErrorText(error));
}

}  // namespace

std::string ActionSubject(const std::string& action, const std::string& file) {
    return file.empty() ? action : action + " „" + file + "“";
}

TActionOutcome ActionOutcome(const std::string& subject, TOpResult result, const std::string& firstReason) {
    TActionOutcome outcome;
    const char* closing = kActionDoneText;
    if (result == TOpResult::orDone) {
        outcome.kind = firstReason.empty() ? TEventKind::ekInformation : TEventKind::ekWarning;
    } else if (result == TOpResult::orCancelled) {
        outcome.kind = TEventKind::ekWarning;
        closing = kActionCancelledText;
    } else {
        outcome.kind = TEventKind::ekError;
        closing = kActionFailedText;
    }
    outcome.text = subject + ": " + closing;
    if (result != TOpResult::orCancelled && !firstReason.empty()) outcome.text += " " + firstReason;
    return outcome;
}

void SetActionOutcomeReceiver(TOutcomeReceiver receiver) {
    std::lock_guard lock(gReceiverMutex);
    gReceiver = std::move(receiver);
}

void ReportActionOutcome(const std::string& subject, TOpResult result, const TErr& err,
                         const std::string& ownReason) {
    // The first line the error box shows, else the job's own.
    std::string reason = err.EStr();
    reason = Trim(reason.substr(0, reason.find_first_of("\r\n")));
    if (reason.empty()) reason = ownReason;
    // An action done with notes alone (infos, no error) is simply done.
    if (result == TOpResult::orDone && err.ErrCounter() == 0) reason.clear();
    ReportEvent(ActionOutcome(subject, result, reason));
}

void ReportEvent(const TActionOutcome& entry) {
    TOutcomeReceiver receiver;
    {
        std::lock_guard lock(gReceiverMutex);
        receiver = gReceiver;
    }
    if (receiver) receiver(entry);
    else WriteToEventLog(entry);
}

}  // namespace tresorio
