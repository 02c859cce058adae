// Stopping the product's services before an action and starting them after it.
#include "app/service_sequence.h"

#include "app/korvi_tresorio.h"
#include "db/firebird_instance.h"
#include "db/korvi_server.h"
#include "db/service_control.h"
#include "framework/app_closing.h"
#include "framework/operation.h"
#include "framework/version_number.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// From this version on ORM clients are logged out before the server stops.
constexpr const char* kLogoutFromVersion = "1.1.9.21";
// From this version on the ORM clients run as numbered instances.
constexpr const char* kNumberedOrmFromVersion = "2.0.3.0";
// From this version on the network service is started again after an action.
constexpr const char* kNetServiceRestartFromVersion = "4.0.0.5";
constexpr uint32_t kStopSettleMs = 2000;

// A stop request already went out: a service still active gets two seconds.
bool StoppedAfterWait(const TCancelSource& cancel, const std::string& name) {
    if (!IsServiceRunningOrPending(name)) return true;
    SleepUnlessCancelled(cancel, kStopSettleMs);
    return !IsServiceRunningOrPending(name);
}

}  // namespace

bool TServiceSequence::RequestStop(const TCancelSource& cancel, const std::string& name, const std::string& shown) {
    fInst.AddLogLine("Zastavuji službu: " + shown);
    ServiceStop(cancel, &fInst.ErrLink(), name, 0, 0);
    return StoppedAfterWait(cancel, name);
}

bool TServiceSequence::StopOrmClients(const TCancelSource& cancel) {
    TErr* err = &fInst.ErrLink();
    if (VersionAtLeast(fInst.KorviActualVerStr, kNumberedOrmFromVersion)) {
        // The single client service of older versions is obsolete here.
        if (IsServiceInstalled(kKorviOrmClientService)) StopServiceWait(cancel, err, kKorviOrmClientService, true, true);
        for (int n = 1; n <= kKorviOrmClientInstances; ++n) {
            std::string name = KorviOrmClientServiceName(n);
            if (IsServiceRunningOrPending(name) && !RequestStop(cancel, name, "Klient Korvi Order")) return false;
        }
        return true;
    }
    for (int n = 1; n <= kKorviOrmClientInstances; ++n) {
        std::string name = KorviOrmClientServiceName(n);
        if (IsServiceInstalled(name)) StopServiceWait(cancel, err, name, true, true);
    }
    return RequestStop(cancel, kKorviOrmClientService, "Klient Korvi Order");
}

bool TServiceSequence::StopServerGroup(const TCancelSource& cancel) {
    SleepUnlessCancelled(cancel, kStopSettleMs);
    if (IsServiceInstalled(kKorviNetService) && IsServiceRunning(kKorviNetService) &&
        !RequestStop(cancel, kKorviNetService, kKorviNetService))
        return false;
    if (!StopOrmClients(cancel)) return false;
    if (!IsServiceRunningOrPending(kKorviServerService)) return true;
    if (VersionAtLeast(fInst.KorviActualVerStr, kLogoutFromVersion) && ContainsText(ReadLoggedClients(), "ORM_")) {
        fInst.AddLogLine("Odhlašuji klienty Korvi Order");
        if (LogoutOrmClients(cancel, false)) SleepUnlessCancelled(cancel, 500);
    }
    fInst.AddLogLine("Zastavuji službu: Korvi - databázový server");
    if (!StopKorviServerService(cancel, &fInst.ErrLink(), true, true, false, false)) return false;
    return true;
}

bool TServiceSequence::StopKorviServices(const TCancelSource& cancel, bool stopServer, bool stopPrintServer,
                                         bool stopFirebird) {
    if ((stopServer || stopFirebird) && !StopServerGroup(cancel)) return false;
    if (stopPrintServer && IsServiceRunningOrPending(kKorviPrnServerService) &&
        !RequestStop(cancel, kKorviPrnServerService, "Korvi - tiskový server"))
        return false;
    if (stopFirebird && IsServiceRunningOrPending(kKorviFbServerInstance) &&
        !RequestStop(cancel, kKorviFbServerInstance, "Firebird Server Korvi Instance"))
        return false;
    return true;
}

// A service still on its way down (a cancel cut its stop wait short) is
// waited out first, so it is started rather than left to stop. The start
// runs to its end whatever the operator cancels: no cancel reaches it.
void TServiceSequence::Start(const std::string& name, const std::string& shown) {
    fInst.AddLogLine("Startuji službu: " + shown);
    WaitOutPendingStop(NeverCancelled(), name);
    StartServiceWait(NeverCancelled(), &fInst.ErrLink(), name, true, false);
}

void TServiceSequence::StartKorviServices(const std::string& startingVersion) {
    // A cancel must not leave the product stopped or on the wrong Firebird.
    TIgnoreCancelScope finishWhateverHappens;
    const std::string& version = fInst.KorviActualVerStr;
    int targetClass = FirebirdVersionClass(version);
    if (FirebirdVersionClass(startingVersion) != targetClass) {
        SwitchFirebirdInstance(&fInst.ErrLink(), fInst.KorviDirName, targetClass,
                               [this](const std::string& line) { fInst.AddLogLine(line); });
    }
    if (GetServiceState(kKorviFbServerInstance) == kServiceStopPending || !IsServiceRunningOrPending(kKorviFbServerInstance))
        Start(kKorviFbServerInstance, "Firebird Server Korvi Instance");
    Start(kKorviServerService, "Korvi - databázový server");
    Start(kKorviPrnServerService, "Korvi - tiskový server");
    if (!VersionAtLeast(version, kNumberedOrmFromVersion)) {
        SleepQV(kStopSettleMs);
        if (IsServiceInstalled(kKorviOrmClientService)) Start(kKorviOrmClientService, "Klient Korvi Order");
    }
    if (VersionAtLeast(version, kNetServiceRestartFromVersion) && IsServiceInstalled(kKorviNetService))
        Start(kKorviNetService, kKorviNetService);
}

std::vector<std::string> TServiceSequence::ActiveKorviServices() {
    std::vector<std::string> names = {kKorviNetService, kKorviOrmClientService};
    for (int n = 1; n <= kKorviOrmClientInstances; ++n) names.push_back(KorviOrmClientServiceName(n));
    for (const char* name : {kKorviServerService, kKorviPrnServerService, kKorviFbServerInstance}) names.push_back(name);
    std::vector<std::string> active;
    for (const std::string& name : names)
        if (IsServiceRunningOrPending(name)) active.push_back(name);
    return active;
}

}  // namespace tresorio
