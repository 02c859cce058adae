// The Korvi database server as a service: its logged-in clients and the
// logout command it obeys through the registry, and stopping it only once
// the clients are gone. Also the names of the product's services.
#pragma once
#include <string>

#include "db/firebird_sys_visual.h"
#include "framework/err.h"

namespace tresorio {

// The product's services (the server and the Firebird instance: firebird_sys_visual.h).
inline const char* const kKorviNetService = "KorviNetService";
inline const char* const kKorviOrmClientService = "KorviOrmClientSvc";
inline const char* const kKorviPrnServerService = "KorviPrnServerSvc";
inline constexpr int kKorviOrmClientInstances = 20;

// The product's registry key under HKEY_LOCAL_MACHINE and the server's keys in it.
inline const char* const kKorviRegKey = "SOFTWARE\\Olvemark\\Korvi\\";
inline const char* const kKServerSvcRegKey = "SOFTWARE\\Olvemark\\Korvi\\KServerSvc\\";
inline const char* const kKServerSvcCommandsRegKey = "SOFTWARE\\Olvemark\\Korvi\\KServerSvc\\Commands\\";

// "Nelze zastavit server.\r\n%s": clients still logged in.
inline constexpr int kErrServerClientsLoggedIn = 11045;

// "KorviOrmClientSvc_ORM_" + n: the numbered ORM client instances (n = 1..20).
std::string KorviOrmClientServiceName(int n);
// The server's list of logged-in clients ("" when missing).
std::string ReadLoggedClients();
// Tells the server to log out its ORM clients (with `withConf` every client)
// and waits until they are gone, 5000 ms (10000 ms with `withConf`) at most.
bool LogoutOrmClients(const TCancelSource& cancel, bool withConf);
// Stops the database server service once its clients are logged out; true
// when it no longer runs. Clients left: error 11045 with their list in `err`
// (which may be null). A successful stop clears the earlier errors of `err`.
bool StopKorviServerService(const TCancelSource& cancel, TErr* err, bool noQuestion, bool logoutClients, bool force,
                            bool withConf);

// The database server of this machine for the Firebird maintenance (TFirebirdSysKorvi).
class TKorviServerServiceControl final : public TKorviServerControl {
public:
    bool StopKorviServerService(const TCancelSource& cancel, TErr* err, bool noQuestion, bool logoutClients, bool force,
                                bool withConf) override {
        return tresorio::StopKorviServerService(cancel, err, noQuestion, logoutClients, force, withConf);
    }
    std::string ReadLoggedClients() override { return tresorio::ReadLoggedClients(); }
};

}  // namespace tresorio
