#include "app/job.h"

#include <exception>

#include "app/action_outcome.h"
#include "app/stopped_services.h"

namespace tresorio {

TJob::TJob(TKorviTresorio& installation, const TOperation& operation)
    : fInst(installation), fOp(operation), fStartingVersion(installation.KorviActualVerStr) {}

TOpResult TJob::Run() {
    // A Zrušit of the last action does not stop this one; closing stays.
    if (fOp.cancel) fOp.cancel->ResetCancel();
    TOpResult result = TOpResult::orFailed;
    {
        // "Zrušit" can be pressed while the phases run, except in the steps
        // that must not be cut.
        TCancellableWorkScope cancellable;
        try {
            result = Work();
        } catch (const std::exception& e) {
            Err().AddErrorException(e);
        }
    }
    if (const std::string subject = OutcomeSubject(); !subject.empty())
        ReportActionOutcome(subject, result, Err(), fFailure);
    return result;
}

void TJob::AddFailureLine(const std::string& text) {
    if (fFailure.empty()) fFailure = text;
    AddLogLine(text);
}

bool TJob::CancelWasRaised() const {
    return fOp.cancel && (fOp.cancel->CancelRaised() || fOp.cancel->ClosingRaised());
}

TOpResult TJob::StopServices() {
    // A kill from here until the services run again is noticed by the next start.
    WriteStoppedServicesMarker(fInst);
    if (fInst.Services().StopKorviServices(Cancel(), true, true, true)) return TOpResult::orDone;
    AddFailureLine("Nelze zastavit služby Korvi.");
    return NotDone();
}

TOpResult TJob::Close(TOpResult result, bool sayCancelled) {
    const bool done = result == TOpResult::orDone;
    // A done result stays done despite a raised cancel; orFailed with one becomes orCancelled, yet
    // logs the failure text when sayCancelled is false.
    const bool cancelled = !done && (result == TOpResult::orCancelled || CancelWasRaised());
    AddLogLine(done ? kActionDoneText : cancelled && sayCancelled ? kActionCancelledText : kActionFailedText);
    return done ? TOpResult::orDone : cancelled ? TOpResult::orCancelled : TOpResult::orFailed;
}

}  // namespace tresorio
