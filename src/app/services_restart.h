// Starts the product's services again when a backup or a restore leaves,
// however it leaves.
#pragma once
#include <string>

#include "app/korvi_tresorio.h"

namespace tresorio {

class TServicesRestart {
public:
    // With `rediscover` the installation is found again first (quietly), so
    // a restored version that needs the other Firebird gets it.
    TServicesRestart(TKorviTresorio& owner, std::string startingVersion, bool rediscover = false)
        : fOwner(owner), fStartingVersion(std::move(startingVersion)), fRediscover(rediscover) {}
    ~TServicesRestart() {
        if (fRediscover) fOwner.DiscoverInstallation(false, false);
        fOwner.StartKorviServices(fStartingVersion);
    }
    TServicesRestart(const TServicesRestart&) = delete;
    TServicesRestart& operator=(const TServicesRestart&) = delete;

private:
    TKorviTresorio& fOwner;
    std::string fStartingVersion;
    bool fRediscover;
};

}  // namespace tresorio
