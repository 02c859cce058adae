// Service control: ask the state of a service by name, stop it and wait,
// start it and wait, pause and continue it, kill its process when it will not
// stop, delete it, and the stop and start sequences with retries and progress
// messages used for the Firebird services.
//
// Every function opens and closes its own handles on the process's service
// manager (platform/service_manager.h); every wait sleeps through the
// injectable Clock and gives up when the cancel the caller hands it is raised (never
// inside a TIgnoreCancelScope). Failures are
// added to the caller's TErr (which may be null) with the system's error text.
//
// Process-wide state: per thread, the failure reason logged last, so that a
// wait failing the same way logs it once; any success forgets it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "framework/err.h"
#include "framework/operation.h"
#include "platform/service_manager.h"

namespace tresorio {

// The operation of a control request.
enum ServiceOp : int { soStop = 0, soStart = 1, soPause = 2, soContinue = 3, soKill = 4 };

// Receives the progress texts of the stop and start sequences; empty = silent.
using ServiceMessageProc = std::function<void(const std::string&)>;

// Error codes these functions add.
inline constexpr int kErrServiceStart = 112;    // "Nelze spustit službu %s"
inline constexpr int kErrServiceStop = 113;     // "Nelze zastavit službu %s"
inline constexpr int kErrServiceDelete = 152;   // "Nelze odinstalovat službu %s"
inline constexpr int kErrServiceControl = 153;  // "Nelze ovládat službu %s"

// The current state (ServiceStateValue), or minus the Windows error when the
// manager, the service or its status cannot be opened (-1060: missing).
int GetServiceState(const std::string& name);
bool IsServiceRunning(const std::string& name);
bool IsServiceStopped(const std::string& name);
bool IsServicePaused(const std::string& name);
bool IsServiceRunningOrPending(const std::string& name);  // state 2..7
// The service can be opened for a status query. A missing one (1060) also
// resets the last error.
bool IsServiceInstalled(const std::string& name);
// The executable of the service; "" when it cannot be opened or read.
std::string GetServiceBinaryPath(const std::string& name);
// The executable part of a service command line: the text between the first
// two double quotes when it has one; else up to and including the first
// ".exe" (any case) followed by a blank or the end; else the whole (trimmed) text.
std::string ServiceExecutableFromCommandLine(const std::string& commandLine);

// One control request, waiting up to timeoutMs (0 = no wait) for its result.
// force: 0 none; 1 kill the process when the service cannot accept the stop
// (1061); 2 also when it is still stop pending when the wait gives up.
// Returns 0, else the Windows error (1061 when there is none) after adding
// 113 (stop, kill), 112 (start) or 153 (pause, continue) to err.
int ServiceControlEx(const TCancelSource& cancel, TErr* err, uint32_t timeoutMs, const std::string& name, ServiceOp op, int force);
bool ServiceStop(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t timeoutMs, int force);
// Stops the service and waits up to 9 s (with force killing it after 8 s);
// with deleteService removes it once stopped. A service that cannot be opened
// counts as stopped. Failure adds 152 (delete) or 113.
bool StopServiceWait(const TCancelSource& cancel, TErr* err, const std::string& name, bool deleteService, bool force);
// Waits while the service is stop pending, up to 9 s (the limit of a stop
// wait): a service still on its way down cannot be started yet. False when
// it is still stop pending (or the wait was cancelled).
bool WaitOutPendingStop(const TCancelSource& cancel, const std::string& name);
// Starts the service and waits up to 8 s until it runs (ifNotRunning: a
// running one is success at once; stopFirst: stop and wait first). Failure
// adds 112.
bool StartServiceWait(const TCancelSource& cancel, TErr* err, const std::string& name, bool ifNotRunning, bool stopFirst);
// Stop with up to three attempts and messages; a missing service is success.
// A successful sequence leaves err as it found it; a failed one leaves only
// its own errors.
bool StopServiceEx(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t waitAfterMs, const ServiceMessageProc& callback,
                   bool logStatus, uint32_t retryDelayMs, bool kill);
// Start with up to three attempts and messages; a missing service is failure.
bool StartServiceEx(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t waitAfterMs, const ServiceMessageProc& callback,
                    bool logStatus, uint32_t retryDelayMs);
// "installed", executable and state lines through the callback.
void LogServiceStatus(const std::string& name, const ServiceMessageProc& callback);

// The steps on an open service that the functions above are made of.
bool ControlServiceWait(const TCancelSource& cancel, ServiceHandle& service, ServiceOp op, uint32_t timeoutMs, int force);
bool ControlServiceKill(ServiceHandle& service, ServiceControlCode control, bool allowKill, bool log);
bool KillServiceProcess(ServiceHandle& service, bool log);
bool StopAndWaitService(const TCancelSource& cancel, ServiceHandle& service, bool deleteService, bool force);

}  // namespace tresorio
