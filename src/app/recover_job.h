// The rollback of a restore whose swap was left unfinished.
#pragma once
#include <string>

#include "app/job.h"
#include "files/staged_tree.h"

namespace tresorio {

// A restore's swap left unfinished (the program was killed, or its rollback
// failed) is rolled back: with the services stopped as for a restore, every
// entry goes back where it was. Every start of an action and of the window
// runs it. Done when there was none or it is rolled back; failed when one
// remains, and then the services stay stopped while the installation is
// half restored (the pane and the TErr say which entry keeps it so). The
// rollback, once begun, is never cut.
class TRecoverJob : public TJob {
public:
    TRecoverJob(TKorviTresorio& installation, TSwapHook swapHook = {},
                const TOperation& operation = ProcessOperation());

private:
    TOpResult Work() override;
    // Named only when there was a swap to roll back.
    std::string OutcomeSubject() const override;
    TOpResult StoppedPhases();

    const TSwapHook fSwapHook;
    bool fFound = false;  // an unfinished swap was there
    bool fToldHalfRestored = false;  // its rollback could not end: said with the entry that keeps it so
};

}  // namespace tresorio
