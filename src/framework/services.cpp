/*
 * Takes snapshots of the process-wide services and installs them. TScopedServices saves the
 * current set, lays the given members over it and restores the saved set at its end.
 */
#include "framework/services.h"

#include <tuple>

#include "framework/operation.h"

namespace tresorio {
namespace {

// Leaves out the progress receiver, which a scope must restore through its shared pointer rather
// than the raw one in TServices.
void InstallAllBut(const TServices& services) {
    SetClock(services.clock);
    SetProcessLauncher(services.launcher);
    SetRegistry(services.registry);
    SetServiceManager(services.serviceManager);
    SwapWinMessages(services.dialogs, services.dialogKinds);
}

}  // namespace

TServices InstalledServices() {
    TServices s;
    s.clock = InstalledClock();
    s.launcher = InstalledProcessLauncher();
    s.registry = InstalledRegistry();
    s.serviceManager = InstalledServiceManager();
    s.progress = ProgressReceiver();
    std::tie(s.dialogs, s.dialogKinds) = InstalledWinMessages();
    return s;
}

void InstallServices(const TServices& services) {
    InstallAllBut(services);
    SetProgressReceiver(services.progress);
}

TScopedServices::TScopedServices(TServices services)
    : fPrevious(InstalledServices()), fPreviousProgress(SharedProgressReceiver()) {
    ProcessCancel().Reset();
    TServices next = fPrevious;
    if (services.clock) next.clock = services.clock;
    if (services.launcher) next.launcher = services.launcher;
    if (services.registry) next.registry = services.registry;
    if (services.serviceManager) next.serviceManager = services.serviceManager;
    if (services.progress) next.progress = services.progress;
    // The handler and its kinds travel as a pair; kinds given without a handler are ignored.
    if (services.dialogs) std::tie(next.dialogs, next.dialogKinds) = std::tie(services.dialogs, services.dialogKinds);
    InstallAllBut(next);
    // Without a new receiver the registration stays untouched, so a shared one remains registered
    // as shared.
    if (services.progress) SetProgressReceiver(services.progress);
}

TScopedServices::~TScopedServices() {
    InstallAllBut(fPrevious);
    SetProgressReceiver(fPreviousProgress);  // shared as it was registered
    ProcessCancel().Reset();
}

}  // namespace tresorio
