// A scripted service manager: services whose states change over the time of
// the installed Clock (use with ScopedFakeClock), requests they refuse, a
// process id, failing status reads, and a record of every request.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/services.h"
#include "platform/service_manager.h"

namespace tresorio::test {

class FakeServiceManager : public ServiceManager {
public:
    static constexpr uint32_t kNever = 0xffffffffu;

    struct Service {
        int state = kServiceStopped;
        uint32_t processId = 4321;
        std::string commandLine = "\"/opt/korvi/bin/server\" -service";
        int openError = 0;                // Open answers this instead of a handle
        int queryError = 0;               // every status read fails with this while not 0
        int queryFailures = 0;            // the next n status reads fail (with 31)
        std::map<int, int> refuse;        // ServiceOp -> error answered instead of acting
        int stateWhenRefusing = 0;        // not 0: the state it is in once it has refused (stopped by another)
        uint32_t stopDelayMs = 0;         // stop pending this long; kNever: ignores the stop
        uint32_t startDelayMs = 0;        // start pending this long
        bool exitsWhenStarted = false;    // start pending, then stopped again
        bool survivesKill = false;        // the kill does not end it
        int deleteError = 0;
        // The next scheduled change.
        int nextState = 0;
        uint64_t nextAt = 0;
        // What reached it.
        int queries = 0;
    };

    Service& Add(const std::string& name, int state = kServiceStopped);
    Service& Get(const std::string& name) { return fServices.at(name); }
    bool Has(const std::string& name) const { return fServices.count(name) != 0; }
    // Changes the state of `name` delayMs from now.
    void Schedule(const std::string& name, uint32_t delayMs, int state);

    int connectError = 0;
    // "stop X", "pause X", "continue X", "start X", "delete X", "kill X 4321", in order.
    std::vector<std::string> calls;

    // For the handles.
    int HandleQuery(const std::string& name, ServiceStatusInfo& status);
    int HandleControl(const std::string& name, ServiceControlCode code);
    int HandleStart(const std::string& name);
    int HandleDelete(const std::string& name);
    int HandleCommandLine(const std::string& name, std::string& commandLine);
    int HandleTerminate(const std::string& name, uint32_t processId);

protected:
    int DoConnect(bool allAccess) override;
    int DoOpen(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) override;

private:
    Service* Find(const std::string& name);
    void Settle(Service& s);
    std::map<std::string, Service> fServices;
};

// Installs a FakeServiceManager for the scope of a test.
class ScopedFakeServiceManager {
public:
    ScopedFakeServiceManager() : fServices({.serviceManager = &manager}) {}
    FakeServiceManager manager;

private:
    TScopedServices fServices;
};

}  // namespace tresorio::test
