// Stopping the product's services before an action and starting them after
// it. Which services exist depends on the installed version.
#include "app/korvi_tresorio.h"
#include "app/services_restart.h"
#include "db/firebird_instance.h"
#include "db/korvi_server.h"
#include "db/service_control.h"
#include "framework/app_closing.h"
#include "framework/operation.h"
#include "framework/version_number.h"
#include "platform/clock.h"
#include "platform/process_messages.h"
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
bool StoppedAfterWait(const std::string& name) {
    if (!IsServiceRunningOrPending(name)) return true;
    SleepUnlessCancelled(kStopSettleMs);
    return !IsServiceRunningOrPending(name);
}

}  // namespace

bool TKorviTresorio::StopKorviServices(bool stopServer, bool stopPrintServer, bool stopFirebird) {
    auto requestStop = [this](const std::string& name, const std::string& shown) {
        AddLogLine("Zastavuji službu: " + shown);
        ServiceStop(&fErrLink, name, 0, 0);
        return StoppedAfterWait(name);
    };
    if (stopServer || stopFirebird) {
        SleepUnlessCancelled(kStopSettleMs);
        if (IsServiceInstalled(kKorviNetService) && IsServiceRunning(kKorviNetService) &&
            !requestStop(kKorviNetService, kKorviNetService))
            return false;
        if (VersionAtLeast(KorviActualVerStr, kNumberedOrmFromVersion)) {
            // The single client service of older versions is obsolete here.
            if (IsServiceInstalled(kKorviOrmClientService)) StopServiceWait(&fErrLink, kKorviOrmClientService, true, true);
            for (int n = 1; n <= kKorviOrmClientInstances; ++n) {
                std::string name = KorviOrmClientServiceName(n);
                if (IsServiceRunningOrPending(name) && !requestStop(name, "Klient Korvi Order")) return false;
            }
        } else {
            for (int n = 1; n <= kKorviOrmClientInstances; ++n) {
                std::string name = KorviOrmClientServiceName(n);
                if (IsServiceInstalled(name)) StopServiceWait(&fErrLink, name, true, true);
            }
            if (!requestStop(kKorviOrmClientService, "Klient Korvi Order")) return false;
        }
        if (IsServiceRunningOrPending(kKorviServerService)) {
            if (VersionAtLeast(KorviActualVerStr, kLogoutFromVersion) && ContainsText(ReadLoggedClients(), "ORM_")) {
                AddLogLine("Odhlašuji klienty Korvi Order");
                if (LogoutOrmClients(false)) SleepUnlessCancelled(500);
                ProcessMessages();
            }
            AddLogLine("Zastavuji službu: Korvi - databázový server");
            if (!StopKorviServerService(&fErrLink, true, true, false, false)) return false;
            ProcessMessages();
        }
    }
    ProcessMessages();
    if (stopPrintServer && IsServiceRunningOrPending(kKorviPrnServerService) &&
        !requestStop(kKorviPrnServerService, "Korvi - tiskový server"))
        return false;
    ProcessMessages();
    if (stopFirebird && IsServiceRunningOrPending(kKorviFbServerInstance) &&
        !requestStop(kKorviFbServerInstance, "Firebird Server Korvi Instance"))
        return false;
    ProcessMessages();
    return true;
}

void TKorviTresorio::StartKorviServices(const std::string& startingVersion) {
    // A cancel must not leave the product stopped or on the wrong Firebird.
    TIgnoreCancelScope finishWhateverHappens;
    // A service still on its way down (a cancel cut its stop wait short) is
    // waited out first, so it is started rather than left to stop.
    auto start = [this](const std::string& name, const std::string& shown) {
        AddLogLine("Startuji službu: " + shown);
        WaitOutPendingStop(name);
        StartServiceWait(&fErrLink, name, true, false);
    };
    int targetClass = FirebirdVersionClass(KorviActualVerStr);
    if (FirebirdVersionClass(startingVersion) != targetClass) {
        SwitchFirebirdInstance(&fErrLink, KorviDirName, targetClass, [this](const std::string& line) { AddLogLine(line); });
    }
    if (GetServiceState(kKorviFbServerInstance) == kServiceStopPending || !IsServiceRunningOrPending(kKorviFbServerInstance))
        start(kKorviFbServerInstance, "Firebird Server Korvi Instance");
    start(kKorviServerService, "Korvi - databázový server");
    start(kKorviPrnServerService, "Korvi - tiskový server");
    if (!VersionAtLeast(KorviActualVerStr, kNumberedOrmFromVersion)) {
        SleepQV(kStopSettleMs);
        if (IsServiceInstalled(kKorviOrmClientService)) start(kKorviOrmClientService, "Klient Korvi Order");
    }
    if (VersionAtLeast(KorviActualVerStr, kNetServiceRestartFromVersion) && IsServiceInstalled(kKorviNetService))
        start(kKorviNetService, kKorviNetService);
}

bool RunWithServicesRestart(TKorviTresorio& owner, const std::string& startingVersion, bool rediscover,
                            const std::function<bool()>& work, std::string& fatal) {
    bool result = false;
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
    try {
        owner.StartKorviServices(startingVersion);
    } catch (const ExceptionQVFatal& e) {
        if (fatal.empty()) fatal = e.what();
    } catch (const std::exception& e) {
        owner.ErrLink().AddErrorException(e);
    }
    return result && fatal.empty();
}

void EndWithFatal(const std::string& fatal) {
    if (!fatal.empty()) FatalAppExitQV(fatal);
}

}  // namespace tresorio
