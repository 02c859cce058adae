#include "db/korvi_server.h"

#include "db/service_control.h"
#include "framework/app_closing.h"
#include "framework/dialogs.h"
#include "framework/operation.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// The server answers the command by rewriting its registry value; reading the
// value back to back would only keep a processor busy re-reading a file.
constexpr uint32_t kLogoutPollMs = 20;

// Matches by substring. A list holding just "CONF" counts as gone without `withConf` and as still
// present with it.
bool OrmClientsGone(const std::string& clients, bool withConf) {
    return clients.find("ORM_") == std::string::npos && (!withConf || clients.find("CONF") == std::string::npos);
}

}  // namespace

std::string KorviOrmClientServiceName(int n) { return std::string(kKorviOrmClientService) + "_ORM_" + std::to_string(n); }

std::string ReadLoggedClients() {
    std::string clients;
    GetRegistry().ReadString(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcRegKey, "LoggedClients", clients);
    return clients;
}

bool LogoutOrmClients(const TCancelSource& cancel, bool withConf) {
    const uint64_t limit = withConf ? 10000 : 5000;
    Registry& reg = GetRegistry();
    reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcCommandsRegKey, "CommandData", withConf ? "1" : "");
    reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcCommandsRegKey, "Command", "LOGOUTCLIENTS");
    const uint64_t start = GetTickCount64QV();
    for (;;) {
        if (OrmClientsGone(ReadLoggedClients(), withConf)) return true;
        if (TimeLimitPassed(start, limit, GetTickCount64QV()) || cancel.StopRequested()) return false;
        SleepQV(kLogoutPollMs);
    }
}

bool StopKorviServerService(const TCancelSource& cancel, TErr* err, bool noQuestion, bool logoutClients, bool force,
                            bool withConf) {
    if (!IsServiceRunning(kKorviServerService)) return true;
    if (!noQuestion && !MsgBoxYNErr(nullptr, "Běží jako služba, zastavit?", true)) return false;
    std::string clients = ReadLoggedClients();
    if (!clients.empty() && (logoutClients || withConf)) {
        if (LogoutOrmClients(cancel, withConf)) SleepUnlessCancelled(cancel, 500);
        clients = ReadLoggedClients();
    }
    if (!clients.empty()) {
        // The operator cut the logout short: no error of clients that stay.
        if (!err || cancel.StopRequested()) return false;
        err->AddError(kErrServerClientsLoggedIn, "Jsou přihlášení klienti " + clients);
        if (!noQuestion) err->HandleError();
        return false;
    }
    bool stopped = StopServiceWait(cancel, err, kKorviServerService, false, force);
    if (err) {
        // Errors are logged as they arrive; without questions that is all.
        if (stopped) err->ClearError();
        else if (!noQuestion) err->HandleError();
    }
    return stopped;
}

}  // namespace tresorio
