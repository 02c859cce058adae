#include "db/service_control.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "framework/app_closing.h"
#include "framework/operation.h"
#include "framework/log.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr uint32_t kPollMs = 200;
constexpr uint32_t kStopWaitLimitMs = 9000;
constexpr uint32_t kForceAfterMs = 8000;
constexpr uint32_t kControlTimeoutMs = 8000;

// The reason last logged, so that a wait that keeps failing the same way
// logs it once; any success forgets it.
thread_local std::string tLoggedDetail;

// A backend failure with a reason worth reading (a bad name, a missing tool, a
// foreign folder) goes to the log; the last error survives the log call.
int Noted(int result) {
    std::string detail = TakeServiceFailureDetail();
    if (result == 0) {
        tLoggedDetail.clear();
        return 0;
    }
    if (!detail.empty() && detail != tLoggedDetail) {
        int e = GetLastErrorQV();
        GlobalLog(nullptr, result, detail);
        tLoggedDetail = detail;
        SetLastErrorQV(e);
    }
    return result;
}

int Connect(bool allAccess) { return Noted(GetServiceManager().Connect(allAccess)); }

std::unique_ptr<ServiceHandle> Open(const std::string& name, unsigned rights) {
    std::unique_ptr<ServiceHandle> h;
    Noted(GetServiceManager().Open(name, rights, h));
    return h;
}

int Query(ServiceHandle& service, ServiceStatusInfo& status) { return Noted(service.QueryStatus(status)); }

// The thread's last error as a log line (level 3), as the log's
// LogGetLastError writes it.
void LogLastError() {
    int n = GetLastErrorQV();
    if (n == 0) return;
    GlobalLog(nullptr, 0, "GetLastError:[" + std::to_string(n) + "]:" + SysErrorText(n));
    SetLastErrorQV(n);
}

unsigned RightsFor(ServiceOp op) {
    switch (op) {
        case soStart: return srStart | srQueryStatus;
        case soStop:
        case soKill: return srStop | srQueryStatus;
        case soPause:
        case soContinue: return srPauseContinue | srQueryStatus;
    }
    return srQueryStatus;
}

int ErrorCodeFor(ServiceOp op) {
    switch (op) {
        case soStop:
        case soKill: return kErrServiceStop;
        case soStart: return kErrServiceStart;
        default: return kErrServiceControl;
    }
}

// What one status read means for the wait of a request: -1 keep waiting,
// 1 success, 0 failure.
int WaitVerdict(ServiceOp op, int state) {
    switch (op) {
        case soStop:
        case soKill:
            if (state == kServiceStopPending || state == kServiceRunning) return -1;
            return state == kServiceStopped ? 1 : 0;
        case soPause:
            if (state == kServiceRunning || state == kServicePausePending) return -1;
            return state == kServicePaused ? 1 : 0;
        case soContinue:
            if (state == kServiceContinuePending || state == kServicePaused) return -1;
            return state == kServiceRunning ? 1 : 0;
        case soStart:
            if (state == kServiceStopped || state == kServiceStartPending) return -1;
            return state == kServiceRunning ? 1 : 0;
    }
    return 0;
}

void Message(const ServiceMessageProc& callback, const std::string& text) {
    if (callback) callback(text);
}

}  // namespace

int GetServiceState(const std::string& name) {
    if (int r = Connect(false)) return -r;
    auto h = Open(name, srQueryStatus);
    if (!h) return -GetLastErrorQV();
    ServiceStatusInfo st;
    if (int r = Query(*h, st)) return -r;
    return st.state;
}

bool IsServiceRunning(const std::string& name) { return GetServiceState(name) == kServiceRunning; }
bool IsServiceStopped(const std::string& name) { return GetServiceState(name) == kServiceStopped; }
bool IsServicePaused(const std::string& name) { return GetServiceState(name) == kServicePaused; }

bool IsServiceRunningOrPending(const std::string& name) {
    int s = GetServiceState(name);
    return s >= kServiceStartPending && s <= kServicePaused;
}

bool IsServiceInstalled(const std::string& name) {
    if (Connect(false)) return false;
    if (Open(name, srQueryStatus)) return true;
    if (GetLastErrorQV() == winerr::kServiceDoesNotExist) SetLastErrorQV(0);
    return false;
}

std::string ServiceExecutableFromCommandLine(const std::string& commandLine) {
    std::string text = Trim(commandLine);
    if (size_t q1 = text.find('"'); q1 != std::string::npos) {
        size_t q2 = text.find('"', q1 + 1);
        return text.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
    }
    for (size_t from = 0;;) {
        size_t at = FindText(std::string_view(text).substr(from), ".exe");
        if (at == std::string_view::npos) return text;
        size_t end = from + at + 4;
        if (end == text.size() || text[end] == ' ' || text[end] == '\t') return text.substr(0, end);
        from = from + at + 1;
    }
}

std::string GetServiceBinaryPath(const std::string& name) {
    if (Connect(false)) return "";
    auto h = Open(name, srQueryConfig);
    if (!h) return "";
    std::string commandLine;
    if (Noted(h->QueryCommandLine(commandLine))) return "";
    return ServiceExecutableFromCommandLine(commandLine);
}

bool KillServiceProcess(ServiceHandle& service, bool log) {
    ServiceStatusInfo st;
    if (Query(service, st) || st.processId == 0) return false;
    if (log) GlobalLogP(nullptr, 1, "STOP Fail, 1061, Killing PID:" + std::to_string(st.processId));
    // A process that cannot be reached any more counts as done: the status
    // read below tells whether the service went down.
    Noted(service.TerminateProcess(st.processId));
    SleepQV(500);
    if (Query(service, st)) return false;
    return st.state == kServiceStopped;
}

bool ControlServiceKill(ServiceHandle& service, ServiceControlCode control, bool allowKill, bool log) {
    if (Noted(service.Control(control)) == 0) return true;
    int e = GetLastErrorQV();
    if (control == ServiceControlCode::Stop && e == winerr::kServiceNotActive) SetLastErrorQV(0);
    if (e == winerr::kServiceCannotAcceptCtrl && control == ServiceControlCode::Stop && allowKill) {
        LogLastError();
        SetLastErrorQV(0);
        return KillServiceProcess(service, log);
    }
    return false;
}

bool ControlServiceWait(const TCancelSource& cancel, ServiceHandle& service, ServiceOp op, uint32_t timeoutMs, int force) {
    bool requested = false;
    switch (op) {
        case soStop: requested = ControlServiceKill(service, ServiceControlCode::Stop, force != 0, true); break;
        case soPause: requested = ControlServiceKill(service, ServiceControlCode::Pause, force != 0, true); break;
        case soContinue:
            requested = ControlServiceKill(service, ServiceControlCode::Continue, force != 0, true);
            break;
        case soStart: requested = Noted(service.Start()) == 0; break;
        case soKill: requested = KillServiceProcess(service, true); break;
        default: SetLastErrorQV(winerr::kInvalidParameter); return false;
    }
    if (!requested || timeoutMs == 0) return requested;
    uint64_t start = GetTickCount64QV();
    for (;;) {
        ServiceStatusInfo st;
        if (Query(service, st)) return requested;
        int verdict = WaitVerdict(op, st.state);
        if (verdict >= 0) return verdict == 1;
        if (TimeLimitPassed(start, timeoutMs, GetTickCount64QV())) {
            if (force == 2 && op == soStop && st.state == kServiceStopPending) return KillServiceProcess(service, true);
            return false;
        }
        if (cancel.StopRequested()) return false;
        SleepQV(kPollMs);
    }
}

int ServiceControlEx(const TCancelSource& cancel, TErr* err, uint32_t timeoutMs, const std::string& name, ServiceOp op, int force) {
    bool ok = false;
    if (Connect(false) == 0) {
        if (auto h = Open(name, RightsFor(op))) ok = ControlServiceWait(cancel, *h, op, timeoutMs, force);
    }
    if (ok) return 0;
    int e = GetLastErrorQV();
    if (err) err->AddGetLastError(nullptr, ErrorCodeFor(op), name, true, "");
    return e != 0 ? e : winerr::kServiceCannotAcceptCtrl;
}

bool ServiceStop(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t timeoutMs, int force) {
    return ServiceControlEx(cancel, err, timeoutMs, name, soStop, force) == 0;
}

bool StopAndWaitService(const TCancelSource& cancel, ServiceHandle& service, bool deleteService, bool force) {
    uint64_t start = GetTickCount64QV();
    bool forced = false;
    for (bool firstPass = true;; firstPass = false) {
        if (TimeLimitPassed(start, kStopWaitLimitMs, GetTickCount64QV()) || cancel.StopRequested()) return false;
        ServiceStatusInfo st;
        if (Query(service, st)) {
            SleepQV(100);
            continue;
        }
        if (force && !forced && TimeLimitPassed(start, kForceAfterMs, GetTickCount64QV()) &&
            st.state >= kServiceStartPending && st.state <= kServiceRunning) {
            forced = true;
            // Stop, or kill when it cannot accept the stop. After a request
            // that worked go on with the fresh state: a kill has just seen the
            // service stopped, and sleeping on the older state could run into
            // the time limit and report a stopped service as a failure.
            if (ControlServiceWait(cancel, service, soStop, 0, 2)) Query(service, st);
        }
        switch (st.state) {
            case kServiceStopped:
                if (!deleteService || Noted(service.Delete()) == 0) return true;
                SleepQV(100);
                break;
            case kServicePaused:
                ControlServiceWait(cancel, service, soContinue, 0, 0);
                SleepQV(100);
                break;
            case kServiceRunning:
                ControlServiceWait(cancel, service, soStop, kControlTimeoutMs, 0);
                if (!firstPass) SleepQV(TimeLimitPassed(start, 1000, GetTickCount64QV()) ? 100 : 10);
                break;
            default:  // start or stop pending, or a state we do not know
                SleepQV(100);
                break;
        }
    }
}

bool StopServiceWait(const TCancelSource& cancel, TErr* err, const std::string& name, bool deleteService, bool force) {
    bool ok = false;
    if (Connect(deleteService) == 0) {
        // Pause-continue too: a paused service is continued before it can stop.
        auto h = Open(name, deleteService ? srAllAccess : srStop | srPauseContinue | srQueryStatus);
        // A missing service has nothing to stop. A service we may not open or
        // a name that is none is no success: something may still run.
        if (!h && GetLastErrorQV() == winerr::kServiceDoesNotExist) return true;
        if (h) ok = StopAndWaitService(cancel, *h, deleteService, force);
    }
    // A wait the operator cut short is no service that cannot be stopped.
    if (!ok && err && !cancel.StopRequested())
        err->AddGetLastError(nullptr, deleteService ? kErrServiceDelete : kErrServiceStop, name, true, "");
    return ok;
}

bool WaitOutPendingStop(const TCancelSource& cancel, const std::string& name) {
    const uint64_t start = GetTickCount64QV();
    while (GetServiceState(name) == kServiceStopPending) {
        if (TimeLimitPassed(start, kStopWaitLimitMs, GetTickCount64QV()) || cancel.StopRequested()) return false;
        SleepQV(kPollMs);
    }
    return true;
}

bool StartServiceWait(const TCancelSource& cancel, TErr* err, const std::string& name, bool ifNotRunning, bool stopFirst) {
    if (ifNotRunning && IsServiceRunning(name)) return true;
    bool ok = false;
    if (Connect(false) == 0) {
        if (auto h = Open(name, srStart | srQueryStatus | (stopFirst ? srStop | srPauseContinue : 0u))) {
            if (stopFirst) StopAndWaitService(cancel, *h, false, false);
            ok = ControlServiceWait(cancel, *h, soStart, kControlTimeoutMs, 0);
        }
    }
    if (!ok && err) err->AddGetLastError(nullptr, kErrServiceStart, name, true, "");
    return ok;
}

namespace {

// One attempt of a stop or start ladder: its message, whether the pause
// comes before the message (else after it), and the force level.
struct ControlAttempt {
    std::string message;
    bool pauseFirst;
    int force;
};

enum class LadderEnd { Reached, Denied, GaveUp };

// Up to three control requests with a pause between them, until `reached`
// (asked with the attempt's number) says the service is where it should be.
// A refused access ends it at once; with `lookFirst` only when the service
// is not there anyway (a service that stopped while its stop was refused is
// stopped). A failed last request adds `failed`.
LadderEnd ControlLadder(const TCancelSource& cancel, TErr* err, const std::string& name, ServiceOp op, const ControlAttempt (&attempts)[3],
                        uint32_t retryDelayMs, const ServiceMessageProc& callback,
                        const std::function<bool(int)>& reached, bool lookFirst, const std::string& failed) {
    for (int k = 0; k < 3; ++k) {
        const ControlAttempt& a = attempts[k];
        if (k > 0 && a.pauseFirst) SleepUnlessCancelled(cancel, retryDelayMs);
        Message(callback, a.message);
        if (k > 0 && !a.pauseFirst) SleepUnlessCancelled(cancel, retryDelayMs);
        int r = ServiceControlEx(cancel, err, kControlTimeoutMs, name, op, a.force);
        if (k == 2) {
            if (r != 0) Message(callback, failed);
            break;
        }
        if (!lookFirst && r == winerr::kAccessDenied) return LadderEnd::Denied;
        if (reached(k)) {
            SetLastErrorQV(0);
            return LadderEnd::Reached;
        }
        if (r == winerr::kAccessDenied) return LadderEnd::Denied;
    }
    return LadderEnd::GaveUp;
}

}  // namespace

bool StopServiceEx(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t waitAfterMs, const ServiceMessageProc& callback,
                   bool logStatus, uint32_t retryDelayMs, bool kill) {
    TErrBackupData saved;
    if (err) err->BackupError(saved);
    bool result = true;
    if (!IsServiceInstalled(name)) {
        // Missing (the last error was reset) is success; refused or a bad
        // name is not, as something may still run.
        if (GetLastErrorQV() != 0) {
            result = false;
            if (err) err->AddGetLastError(nullptr, kErrServiceStop, name, true, "");
        }
    } else if (!IsServiceStopped(name)) {
        const ControlAttempt attempts[3] = {
            {"Čekáme na ukončení služby " + name, false, 0},
            {"Pokus o ukončení 2 " + name, false, 0},
            {"Pokus o ukončení 3 " + std::string(kill ? "[kill] " : "") + name, false, kill ? 2 : 0},
        };
        if (ControlLadder(cancel, err, name, soStop, attempts, retryDelayMs, callback,
                          [&](int) { return IsServiceStopped(name); }, true,
                          "Pokus o ukončení selhal " + name) == LadderEnd::Denied)
            return false;
        if (waitAfterMs > 0) SleepUnlessCancelled(cancel, waitAfterMs);
        result = IsServiceStopped(name);
    }
    if (logStatus) LogServiceStatus(name, callback);
    if (result && err) err->RestoreError(saved);
    return result;
}

bool StartServiceEx(const TCancelSource& cancel, TErr* err, const std::string& name, uint32_t waitAfterMs, const ServiceMessageProc& callback,
                    bool logStatus, uint32_t retryDelayMs) {
    TErrBackupData saved;
    if (err) err->BackupError(saved);
    if (!IsServiceInstalled(name)) {
        Message(callback, "Služba " + name + " není nainstalovaná!");
        return false;
    }
    if (!IsServiceRunning(name)) {
        if (IsServicePaused(name)) {
            Message(callback, "Čekáme na pokračování služby " + name);
            if (ServiceControlEx(cancel, err, kControlTimeoutMs, name, soContinue, 0) == winerr::kAccessDenied) return false;
        }
        const ControlAttempt attempts[3] = {
            {"Čekáme na spuštění služby " + name, false, 0},
            {"Pokus o spuštění 2 " + name, false, 0},
            {"Pokus o spuštění 3 " + name, true, 0},
        };
        // After the first request the service gets six looks 100 ms apart.
        auto running = [&](int attempt) {
            for (int check = 0; check < (attempt == 0 ? 6 : 1); ++check) {
                if (IsServiceRunning(name)) return true;
                if (attempt == 0) SleepQV(100);
            }
            return false;
        };
        if (ControlLadder(cancel, err, name, soStart, attempts, retryDelayMs, callback, running, false,
                          "Pokusy o spuštění selhaly " + name) == LadderEnd::Denied)
            return false;
        if (waitAfterMs > 0) SleepUnlessCancelled(cancel, waitAfterMs);
    }
    if (logStatus) LogServiceStatus(name, callback);
    bool result = IsServiceRunning(name);
    if (result && err) err->RestoreError(saved);
    return result;
}

void LogServiceStatus(const std::string& name, const ServiceMessageProc& callback) {
    if (!callback) return;
    if (!IsServiceInstalled(name)) {
        callback("Služba " + name + " není nainstalovaná.");
        return;
    }
    callback("Služba " + name + " je nainstalovaná.");
    callback("Exe služby: " + GetServiceBinaryPath(name));
    switch (GetServiceState(name)) {
        case kServiceRunning: callback("Služba běží " + name); break;
        case kServicePaused: callback("Služba je pozastavena " + name); break;
        default: callback("Služba je zastavena " + name); break;
    }
}

}  // namespace tresorio
