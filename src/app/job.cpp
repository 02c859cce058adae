#include "app/job.h"

#include <exception>

namespace tresorio {

TJob::TJob(TKorviTresorio& installation, const TOperation& operation)
    : fInst(installation), fOp(operation), fStartingVersion(installation.KorviActualVerStr) {}

TOpResult TJob::Run() {
    // A Zrušit of the last action does not stop this one; closing stays.
    if (fOp.cancel) fOp.cancel->ResetCancel();
    try {
        return Work();
    } catch (const std::exception& e) {
        Err().AddErrorException(e);
        return TOpResult::orFailed;
    }
}

bool TJob::CancelWasRaised() const {
    return fOp.cancel && (fOp.cancel->CancelRaised() || fOp.cancel->ClosingRaised());
}

TOpResult TJob::StopServices() {
    if (fInst.Services().StopKorviServices(true, true, true)) return TOpResult::orDone;
    AddLogLine("Nelze zastavit služby Korvi.");
    return NotDone();
}

TOpResult TJob::Close(TOpResult result, bool sayCancelled) {
    const bool done = result == TOpResult::orDone;
    const bool cancelled = !done && (result == TOpResult::orCancelled || CancelWasRaised());
    AddLogLine(done ? "Dokončeno." : cancelled && sayCancelled ? "Přerušeno uživatelem." : "Chyba při provádění.");
    return done ? TOpResult::orDone : cancelled ? TOpResult::orCancelled : TOpResult::orFailed;
}

}  // namespace tresorio
