// The service manager of the machine (runit or systemd on POSIX, the service
// control manager on Windows) behind one Windows-shaped interface: open a
// service by name with the rights an operation needs, then query, control,
// start or delete it through the handle.
//
// Every operation answers 0 or a Windows error number (the numbers below) and
// leaves that number as the calling thread's last error (last_error.h), so the
// callers can report it the way they report any other system error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tresorio {

// Service states, the Windows values.
enum ServiceStateValue : int {
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
    kServiceContinuePending = 5,
    kServicePausePending = 6,
    kServicePaused = 7,
};

// Windows error numbers the backends answer with.
namespace winerr {
inline constexpr int kFileNotFound = 2;            // the manager's tool is missing
inline constexpr int kAccessDenied = 5;
inline constexpr int kGenFailure = 31;             // the tool answered something we do not understand
inline constexpr int kInvalidParameter = 87;
inline constexpr int kInvalidName = 123;
inline constexpr int kServiceRequestTimeout = 1053;  // the supervisor does not answer
inline constexpr int kServiceAlreadyRunning = 1056;
inline constexpr int kServiceDisabled = 1058;
inline constexpr int kServiceDoesNotExist = 1060;
inline constexpr int kServiceCannotAcceptCtrl = 1061;
inline constexpr int kServiceNotActive = 1062;
inline constexpr int kDatabaseDoesNotExist = 1065;  // no service directory / no systemd
}  // namespace winerr

// Rights asked for when a service is opened; an operation outside them is
// refused with access denied, as on Windows.
enum ServiceRight : unsigned {
    srQueryStatus = 1,
    srQueryConfig = 2,
    srStart = 4,
    srStop = 8,
    srPauseContinue = 16,
    srDelete = 32,
    srAllAccess = 63,
};

enum class ServiceControlCode { Stop, Pause, Continue };

struct ServiceStatusInfo {
    int state = 0;           // ServiceStateValue
    uint32_t processId = 0;  // the service's main process, 0 when none runs
};

// One opened service. Closing = destroying it.
class ServiceHandle {
public:
    ServiceHandle(std::string name, unsigned rights) : fName(std::move(name)), fRights(rights) {}
    virtual ~ServiceHandle() = default;
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    const std::string& Name() const { return fName; }
    unsigned Rights() const { return fRights; }

    int QueryStatus(ServiceStatusInfo& status);                  // srQueryStatus
    // Stop on a stopped service gives 1062; any control of a service that is
    // start or stop pending gives 1061 (Windows answers the same).
    int Control(ServiceControlCode code);                        // srStop / srPauseContinue
    int Start();                                                 // srStart; 1056 when it already runs
    int Delete();                                                // srDelete; only a stopped service
    // The configured program as a command line: "\"/opt/x/bin/server\" -a"
    // (runit, systemd); on Windows the binary path as the service manager
    // keeps it, whose program part may stand without quotes.
    int QueryCommandLine(std::string& commandLine);              // srQueryConfig
    // Kills the service's main process with `processId` at once. Refused
    // (87) when that is no longer this service's process, so a stale or
    // recycled id never hits another program.
    int TerminateProcess(uint32_t processId);                    // srQueryStatus

protected:
    virtual int DoQueryStatus(ServiceStatusInfo& status) = 0;
    virtual int DoControl(ServiceControlCode code) = 0;
    virtual int DoStart() = 0;
    virtual int DoDelete() = 0;
    virtual int DoQueryCommandLine(std::string& commandLine) = 0;
    virtual int DoTerminateProcess(uint32_t processId) = 0;

private:
    int Finish(int result);
    std::string fName;
    unsigned fRights;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Whether the manager can be reached at all (its service directory exists,
    // systemd runs); with allAccess also whether services may be removed.
    int Connect(bool allAccess);
    // Opens a service. A name that is empty, contains "/" or ".." or is
    // otherwise not a service name gives 123; a missing service 1060.
    int Open(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle);

protected:
    virtual int DoConnect(bool allAccess) = 0;
    virtual int DoOpen(const std::string& name, unsigned rights,
                              std::unique_ptr<ServiceHandle>& handle) = 0;
};

// The technical reason of the last failure worth a log line (a bad name, a
// missing tool, a foreign supervise folder, what a tool printed), or "" when
// the last answer was an ordinary one (a missing service, a stopped one).
// Taking it clears it. Per thread.
std::string TakeServiceFailureDetail();
// For backends: records the detail of the failure being answered.
void NoteServiceFailureDetail(std::string detail);

// A name usable as a runit service folder: not empty, no "/", no "..", no
// control characters, not starting with "." (hidden folders are no services
// for runsvdir) or "-".
bool IsValidServiceName(const std::string& name);

// Services are folders of `serviceDir` watched by runsvdir; `svProgram` is the
// sv tool ("sv" = searched on PATH).
std::unique_ptr<ServiceManager> CreateRunitServiceManager(const std::string& serviceDir,
                                                          const std::string& svProgram = "sv");
// Units of the running systemd, through `systemctlProgram`.
std::unique_ptr<ServiceManager> CreateSystemdServiceManager(const std::string& systemctlProgram = "systemctl");
// By kind, "runit" or "systemd"; an empty kind takes TRESORIO_SERVICE_MANAGER,
// then "runit". An empty runit directory takes TRESORIO_SERVICE_DIR, then
// "/etc/service". nullptr for an unknown kind. Made by the platform's code.
std::unique_ptr<ServiceManager> CreateServiceManager(const std::string& kind, const std::string& serviceDir);

// The platform's own: CreateServiceManager("", ""), or, for a kind it does not
// know, a manager that fails every operation with that reason.
std::unique_ptr<ServiceManager> CreateDefaultServiceManager();
std::unique_ptr<ServiceManager> CreateUnavailableServiceManager(std::string why);

// Process-wide state: the installed manager and the platform's own, made on first use; set
// by a test's TScopedServices (InstallServiceManager: a test that owns it).
// The manager every service operation uses: the one a test set, else the one
// start-up installed, else one made by CreateServiceManager("", "").
ServiceManager& GetServiceManager();
// Replaces the process's own manager (start-up, from the settings).
void InstallServiceManager(std::unique_ptr<ServiceManager> manager);
// Installs `manager` (not owned) over the process's own; nullptr removes it.
void SetServiceManager(ServiceManager* manager);
// The manager SetServiceManager installed, nullptr when none is.
ServiceManager* InstalledServiceManager();

}  // namespace tresorio
