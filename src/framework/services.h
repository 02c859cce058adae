// The process-wide services in one place: the clock, the process launcher,
// the registry, the service manager, the progress receiver and the dialog
// handler. Each has its own setter (SetClock, SetProcessLauncher, ...) that
// start-up uses; a test installs what it needs with one TScopedServices,
// which puts back whatever was installed before when it ends.
#pragma once
#include <memory>

#include "framework/dialogs.h"
#include "framework/progress.h"
#include "platform/clock.h"
#include "platform/process_launcher.h"
#include "platform/registry.h"
#include "platform/service_manager.h"

namespace tresorio {

class TQVWinMessages;

// What is installed over the defaults; nullptr = the default (the steady
// clock, the system's launcher, the platform's registry store and service
// manager, no progress receiver, no dialog handler: every question takes its
// default answer). Nothing here is owned except the dialog handler, which is
// shared with whoever installed it.
struct TServices {
    Clock* clock = nullptr;
    ProcessLauncher* launcher = nullptr;
    Registry* registry = nullptr;
    ServiceManager* serviceManager = nullptr;
    TProgressReceiver* progress = nullptr;
    std::shared_ptr<TQVWinMessages> dialogs = nullptr;
    unsigned dialogKinds = kAllDialogKinds;
};

// The services installed right now.
TServices InstalledServices();
// Installs all of them at once (a nullptr member puts the default back).
void InstallServices(const TServices& services);

// Installs the members of `services` that are set (the others stay as they
// are, so scopes nest) for its own lifetime and puts back what was installed
// before. It also takes the process cancel source (framework/operation.h) down
// on entry and on exit, so one test's Cancel never reaches the next.
class TScopedServices {
public:
    explicit TScopedServices(TServices services);
    ~TScopedServices();
    TScopedServices(const TScopedServices&) = delete;
    TScopedServices& operator=(const TScopedServices&) = delete;

private:
    TServices fPrevious;
    std::shared_ptr<TProgressReceiver> fPreviousProgress;
};

}  // namespace tresorio
