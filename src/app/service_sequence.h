// The service sequence of one installation: the stop with the clients'
// logout, and the start again in order, with the Firebird instance switched
// when the installed version needs the other generation. Which services
// exist depends on the installed version.
#pragma once
#include <string>

#include "app/korvi_services.h"

namespace tresorio {

class TKorviTresorio;

class TServiceSequence : public TKorviServices {
public:
    // `installation`: its folders and version are read, its pane gets the
    // lines and its TErr the reasons.
    explicit TServiceSequence(TKorviTresorio& installation) : fInst(installation) {}

    bool StopKorviServices(const TCancelSource& cancel, bool stopServer, bool stopPrintServer,
                           bool stopFirebird) override;
    // A service it starts that is still stop pending is waited out first.
    void StartKorviServices(const std::string& startingVersion) override;
    std::vector<std::string> ActiveKorviServices() override;

private:
    bool RequestStop(const TCancelSource& cancel, const std::string& name, const std::string& shown);
    bool StopServerGroup(const TCancelSource& cancel);
    bool StopOrmClients(const TCancelSource& cancel);
    void Start(const std::string& name, const std::string& shown);

    TKorviTresorio& fInst;
};

}  // namespace tresorio
