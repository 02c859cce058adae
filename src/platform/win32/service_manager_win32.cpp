// Services through the Windows service control manager. Every answer is the
// SCM's own error number (1060 no such service, 1056 already running, 1062
// not started, 1061 a pending service, 5 without the rights), so the callers'
// texts come out as the operator knows them from Windows.
#include "platform/service_manager.h"

#include <vector>

#include "platform/win32/wide.h"

namespace tresorio {
namespace {

// An owned service or manager handle, closed once.
class TScHandle {
public:
    explicit TScHandle(SC_HANDLE h = nullptr) : fH(h) {}
    ~TScHandle() {
        if (fH) CloseServiceHandle(fH);
    }
    TScHandle(const TScHandle&) = delete;
    TScHandle& operator=(const TScHandle&) = delete;
    SC_HANDLE Get() const { return fH; }
    explicit operator bool() const { return fH != nullptr; }

private:
    SC_HANDLE fH;
};

int LastError() { return static_cast<int>(GetLastError()); }

DWORD AccessOf(unsigned rights) {
    DWORD access = 0;
    if (rights & srQueryStatus) access |= SERVICE_QUERY_STATUS;
    if (rights & srQueryConfig) access |= SERVICE_QUERY_CONFIG;
    if (rights & srStart) access |= SERVICE_START;
    if (rights & srStop) access |= SERVICE_STOP;
    if (rights & srPauseContinue) access |= SERVICE_PAUSE_CONTINUE;
    if (rights & srDelete) access |= DELETE;
    return access;
}

int StatusOf(SC_HANDLE service, SERVICE_STATUS_PROCESS& st) {
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof st, &needed))
        return LastError();
    return 0;
}

class ScmServiceHandle final : public ServiceHandle {
public:
    ScmServiceHandle(std::string name, unsigned rights, SC_HANDLE service)
        : ServiceHandle(std::move(name), rights), fService(service) {}

protected:
    int DoQueryStatus(ServiceStatusInfo& status) override {
        SERVICE_STATUS_PROCESS st{};
        if (int rc = StatusOf(fService.Get(), st)) return rc;
        status.state = static_cast<int>(st.dwCurrentState);
        status.processId = st.dwProcessId;
        return 0;
    }

    int DoControl(ServiceControlCode code) override {
        const DWORD control = code == ServiceControlCode::Stop    ? SERVICE_CONTROL_STOP
                              : code == ServiceControlCode::Pause ? SERVICE_CONTROL_PAUSE
                                                                  : SERVICE_CONTROL_CONTINUE;
        SERVICE_STATUS st{};
        return ControlService(fService.Get(), control, &st) ? 0 : LastError();
    }

    int DoStart() override { return StartServiceW(fService.Get(), 0, nullptr) ? 0 : LastError(); }

    int DoDelete() override {
        SERVICE_STATUS_PROCESS st{};
        if (int rc = StatusOf(fService.Get(), st)) return rc;
        // Windows would only mark a running service for deletion; like the
        // other managers, only a stopped one is removed.
        if (st.dwCurrentState != SERVICE_STOPPED) return winerr::kServiceCannotAcceptCtrl;
        return DeleteService(fService.Get()) ? 0 : LastError();
    }

    // The binary path as the manager keeps it; its program part may stand
    // without quotes ("C:\Korvi\fb\firebird.exe -s inst").
    int DoQueryCommandLine(std::string& commandLine) override {
        DWORD needed = 0;
        QueryServiceConfigW(fService.Get(), nullptr, 0, &needed);
        if (needed == 0) return LastError();
        std::vector<BYTE> buf(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
        if (!QueryServiceConfigW(fService.Get(), config, needed, &needed)) return LastError();
        commandLine = config->lpBinaryPathName ? Narrow(config->lpBinaryPathName) : std::string();
        return 0;
    }

    int DoTerminateProcess(uint32_t processId) override {
        SERVICE_STATUS_PROCESS st{};
        if (int rc = StatusOf(fService.Get(), st)) return rc;
        if (processId == 0 || st.dwProcessId != processId) {
            NoteServiceFailureDetail("process " + std::to_string(processId) + " is not the service's own");
            return winerr::kInvalidParameter;
        }
        TWinHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
        if (!process.Valid()) return LastError();
        // The process ends as a stopped service would, with exit code 0.
        return ::TerminateProcess(process.Get(), 0) ? 0 : LastError();
    }

private:
    TScHandle fService;
};

class ScmServiceManager final : public ServiceManager {
protected:
    int DoConnect(bool allAccess) override {
        TScHandle scm(OpenSCManagerW(nullptr, nullptr, allAccess ? SC_MANAGER_ALL_ACCESS : SC_MANAGER_CONNECT));
        return scm ? 0 : LastError();
    }

    int DoOpen(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) override {
        // The service's handle stays valid after the manager's is closed.
        TScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!scm) return LastError();
        SC_HANDLE service = OpenServiceW(scm.Get(), Wide(name).c_str(), AccessOf(rights));
        if (!service) return LastError();
        handle = std::make_unique<ScmServiceHandle>(name, rights, service);
        return 0;
    }
};

}  // namespace

// Windows has one service manager; "scm" (or no kind) names it.
std::unique_ptr<ServiceManager> CreateServiceManager(const std::string& kind, const std::string&) {
    if (!kind.empty() && kind != "scm") return nullptr;
    return std::make_unique<ScmServiceManager>();
}

std::unique_ptr<ServiceManager> CreateDefaultServiceManager() {
    if (auto m = CreateServiceManager("", "")) return m;
    return CreateUnavailableServiceManager("unknown service manager");
}

}  // namespace tresorio
