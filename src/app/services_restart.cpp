// The one place that pairs the stop of the product's services with their start.
#include "app/services_restart.h"

#include "app/korvi_tresorio.h"
#include "app/stopped_services.h"
#include "files/staged_tree.h"
#include "framework/err.h"
#include "framework/operation.h"

namespace tresorio {

TOpResult RunWithServicesRestart(TKorviTresorio& owner, const std::string& startingVersion, bool rediscover,
                                 const std::function<TOpResult()>& work, std::string& fatal) {
    TOpResult result = TOpResult::orFailed;
    TDeferFatalExitScope noExitWhileStopped;
    try {
        result = work();
    } catch (const ExceptionQVFatal& e) {
        fatal = e.what();
    } catch (const std::exception& e) {
        owner.ErrLink().AddErrorException(e);
    }
    TIgnoreCancelScope finishWhateverHappens;
    if (rediscover) {
        try {
            owner.DiscoverInstallation(false, false);
        } catch (const ExceptionQVFatal& e) {
            // The services start on what was found before the action.
            if (fatal.empty()) fatal = e.what();
        }
    }
    if (SwapLeftMixed(owner.KorviDirName)) {
        owner.AddLogLine(kServicesKeptStoppedText);
        return TOpResult::orFailed;
    }
    try {
        owner.Services().StartKorviServices(startingVersion);
    } catch (const ExceptionQVFatal& e) {
        if (fatal.empty()) fatal = e.what();
    } catch (const std::exception& e) {
        owner.ErrLink().AddErrorException(e);
    }
    RemoveStoppedServicesMarker(owner);
    return fatal.empty() ? result : TOpResult::orFailed;
}

void EndWithFatal(const std::string& fatal) {
    if (!fatal.empty()) FatalAppExitQV(fatal);
}

}  // namespace tresorio
