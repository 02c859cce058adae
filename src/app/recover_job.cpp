// The rollback of a restore whose swap was left unfinished.
#include "app/recover_job.h"

#include "app/action_outcome.h"
#include "app/restore_common.h"
#include "app/services_restart.h"
#include "files/staged_tree.h"
#include "framework/operation.h"
#include "platform/last_error.h"

namespace tresorio {

TRecoverJob::TRecoverJob(TKorviTresorio& installation, TSwapHook swapHook, const TOperation& operation)
    : TJob(installation, operation), fSwapHook(std::move(swapHook)) {}

TOpResult TRecoverJob::Work() {
    // Returning before fFound is set keeps OutcomeSubject empty, and the services are not touched
    // when there is nothing to roll back.
    if (fInst.KorviDirName.empty() || !SwapJournalPresent(fInst.KorviDirName)) return TOpResult::orDone;
    fFound = true;
    // Rolled back, never completed: the old installation is the one the shop ran on.
    AddLogLine("Nalezena nedokončená obnova zálohy: instalace se vrátí do stavu před obnovou.");
    std::string fatal;
    const TOpResult result =
        RunWithServicesRestart(fInst, fStartingVersion, true, [this] { return StoppedPhases(); }, fatal);
    // The general text covers failures that named no entry, such as services that would not stop;
    // after TellHalfRestored it would only repeat what was said.
    if (result != TOpResult::orDone && !fToldHalfRestored) AddFailureLine(kUnfinishedSwapText);
    EndWithFatal(fatal);
    return result;
}

std::string TRecoverJob::OutcomeSubject() const {
    return fFound ? ActionSubject("Vrácení nedokončené obnovy zálohy", fInst.KorviDirName) : "";
}

TOpResult TRecoverJob::StoppedPhases() {
    // Leaving here happens before RecoverSwap, so no entry has been moved and the journal is still
    // there for the next start.
    if (const TOpResult stopped = StopServices(); stopped != TOpResult::orDone) return stopped;
    // A rollback, once begun, is never cut.
    TIgnoreCancelScope theRollbackIsNeverCut;
    TSwapResult r;
    // Only a result above zero counts as rolled back; zero, like a negative one, goes on to the
    // failure lines below.
    if (RecoverSwap(fInst.KorviDirName, r, fSwapHook) > 0) {
        AddLogLine("Instalace vrácena do stavu před obnovou.");
        return TOpResult::orDone;
    }
    fToldHalfRestored = TellHalfRestored(fInst, r);
    // TellHalfRestored returns false, saying nothing, when the installation is not mixed or no
    // entry is named, so the error is reported here instead.
    if (!fToldHalfRestored) AddFailureLine("Chyba: " + r.rollbackFile + ": " + SysErrorText(r.rollbackError));
    return TOpResult::orFailed;
}

}  // namespace tresorio
