/*
 * Answers service requests from a table of scripted services in memory. Opening a service gives a
 * handle that holds only its name and passes each request back to the manager, which looks the
 * service up again. State changes that take time are stored as one pending change with a due tick;
 * no timer runs, and a status read, control or start request applies a change that is due before
 * it looks at the state. Time therefore has to move between requests for a pending service to get
 * anywhere. Control, start, delete and kill requests are recorded before they can be refused, so
 * the record shows failed attempts too.
 */
#include "fake_service_manager.h"

#include "platform/clock.h"

namespace tresorio::test {
namespace {

// Operation numbers as in db/service_control.h (soStop..soKill).
enum { kOpStop = 0, kOpStart = 1, kOpPause = 2, kOpContinue = 3, kOpKill = 4 };

// Start and kill are not control codes; their handlers use the operation numbers directly.
int OpOf(ServiceControlCode code) {
    return code == ServiceControlCode::Stop ? kOpStop : code == ServiceControlCode::Pause ? kOpPause : kOpContinue;
}

// Refers to the manager without owning it, so the manager must outlive its handles.
class FakeHandle final : public ServiceHandle {
public:
    FakeHandle(FakeServiceManager& m, const std::string& name, unsigned rights)
        : ServiceHandle(name, rights), fM(m) {}

protected:
    int DoQueryStatus(ServiceStatusInfo& s) override { return fM.HandleQuery(Name(), s); }
    int DoControl(ServiceControlCode c) override { return fM.HandleControl(Name(), c); }
    int DoStart() override { return fM.HandleStart(Name()); }
    int DoDelete() override { return fM.HandleDelete(Name()); }
    int DoQueryCommandLine(std::string& c) override { return fM.HandleCommandLine(Name(), c); }
    int DoTerminateProcess(uint32_t pid) override { return fM.HandleTerminate(Name(), pid); }

private:
    FakeServiceManager& fM;
};

}  // namespace

// Adding a name again resets that service to its defaults. The reference stays valid while others
// are added, since a map does not move its elements, but not after the service is deleted.
FakeServiceManager::Service& FakeServiceManager::Add(const std::string& name, int state) {
    Service& s = fServices[name];
    s = Service{};
    s.state = state;
    return s;
}

// There is one slot per service, so a new change replaces a pending one. An unknown name throws
// std::out_of_range.
void FakeServiceManager::Schedule(const std::string& name, uint32_t delayMs, int state) {
    Service& s = fServices.at(name);
    s.nextState = state;
    s.nextAt = GetTickCount64QV() + delayMs;
}

FakeServiceManager::Service* FakeServiceManager::Find(const std::string& name) {
    auto it = fServices.find(name);
    return it == fServices.end() ? nullptr : &it->second;
}

void FakeServiceManager::Settle(Service& s) {
    // State 0 marks an empty slot. A change set at tick 1000000 with a delay of 500 applies from
    // tick 1000500 on, that tick included.
    if (s.nextState != 0 && GetTickCount64QV() >= s.nextAt) {
        s.state = s.nextState;
        s.nextState = 0;
    }
}

int FakeServiceManager::DoConnect(bool) { return connectError; }

int FakeServiceManager::DoOpen(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) {
    // The manager's own error comes first, then a bad name, a missing service and the service's
    // scripted error; the handle is set only on success.
    if (connectError) return connectError;
    if (!IsValidServiceName(name)) {
        NoteServiceFailureDetail("fake: invalid service name \"" + name + "\"");
        return winerr::kInvalidName;
    }
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    if (s->openError) return s->openError;
    handle = std::make_unique<FakeHandle>(*this, name, rights);
    return 0;
}

int FakeServiceManager::HandleQuery(const std::string& name, ServiceStatusInfo& status) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;  // deleted while open
    // Counted before the scripted failures, so failed reads are included.
    ++s->queries;
    if (s->queryError) return s->queryError;
    // With 2 here, two reads fail and the third answers. A lasting queryError returns earlier and
    // uses none of them up.
    if (s->queryFailures > 0) {
        --s->queryFailures;
        return winerr::kGenFailure;
    }
    Settle(*s);
    // A service still starting reports process id 0, while one that is stopping keeps its id until
    // it has stopped.
    bool hasProcess = s->state != kServiceStopped && s->state != kServiceStartPending;
    status = {s->state, hasProcess ? s->processId : 0};
    return 0;
}

int FakeServiceManager::HandleControl(const std::string& name, ServiceControlCode code) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    Settle(*s);
    // Indexed by operation number; kill has no entry because OpOf never returns it.
    static const char* kNames[] = {"stop", "start", "pause", "continue"};
    calls.push_back(std::string(kNames[OpOf(code)]) + " " + name);
    if (auto r = s->refuse.find(OpOf(code)); r != s->refuse.end()) {
        // Lets a refusal come with a change of state, such as a stop that fails because the
        // service has meanwhile stopped.
        if (s->stateWhenRefusing != 0) s->state = s->stateWhenRefusing;
        return r->second;
    }
    if (s->state == kServiceStopped) return winerr::kServiceNotActive;
    if (s->state == kServiceStartPending || s->state == kServiceStopPending) return winerr::kServiceCannotAcceptCtrl;
    switch (code) {
        case ServiceControlCode::Stop:
            if (s->stopDelayMs == 0) {
                s->state = kServiceStopped;
            } else {
                s->state = kServiceStopPending;
                // With kNever nothing is scheduled, so the service stays in stop pending.
                if (s->stopDelayMs != kNever) Schedule(name, s->stopDelayMs, kServiceStopped);
            }
            break;
        case ServiceControlCode::Pause: s->state = kServicePaused; break;
        case ServiceControlCode::Continue: s->state = kServiceRunning; break;
    }
    return 0;
}

int FakeServiceManager::HandleStart(const std::string& name) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    Settle(*s);
    calls.push_back("start " + name);
    if (auto r = s->refuse.find(kOpStart); r != s->refuse.end()) return r->second;
    if (s->state != kServiceStopped) return winerr::kServiceAlreadyRunning;
    int final = s->exitsWhenStarted ? kServiceStopped : kServiceRunning;
    // A service that exits when started goes through start pending even without a delay; its
    // change is then due at once, so the next status read already finds it stopped.
    if (s->startDelayMs == 0 && !s->exitsWhenStarted) {
        s->state = final;
    } else {
        s->state = kServiceStartPending;
        Schedule(name, s->startDelayMs, final);
    }
    return 0;
}

int FakeServiceManager::HandleDelete(const std::string& name) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    calls.push_back("delete " + name);
    if (s->deleteError) return s->deleteError;
    // Handles still open keep the name, and their next request answers that the service does not
    // exist.
    fServices.erase(name);
    return 0;
}

int FakeServiceManager::HandleCommandLine(const std::string& name, std::string& commandLine) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    commandLine = s->commandLine;
    return 0;
}

int FakeServiceManager::HandleTerminate(const std::string& name, uint32_t processId) {
    Service* s = Find(name);
    if (!s) return winerr::kServiceDoesNotExist;
    calls.push_back("kill " + name + " " + std::to_string(processId));
    if (auto r = s->refuse.find(kOpKill); r != s->refuse.end()) return r->second;
    // Only the service's scripted process id ends it; a different one is refused and changes
    // nothing.
    if (processId != s->processId) return winerr::kInvalidParameter;
    if (!s->survivesKill) {
        s->state = kServiceStopped;
        // Drops the pending change, which could otherwise bring the killed service back to running
        // later.
        s->nextState = 0;
    }
    return 0;
}

}  // namespace tresorio::test
