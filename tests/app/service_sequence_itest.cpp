// The stop and restart of the product's services on a real installation, run
// by the presenter as the program runs it: runit services, the database
// server's stand-in obeying the logout command through the registry, and the
// Firebird instance moved between its tool folders by the stand-in installer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/korvi_tresorio.h"
#include "db/korvi_server.h"
#include "db/service_control.h"
#include "framework/folders.h"
#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "platform/service_manager_runit_parse.h"
#include "support/korvi_installation.h"
#include "support/recording_view.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::KorviInstallation;
using Options = test::KorviInstallationOptions;

const std::string kNet = "KorviNetService", kOrm1 = "KorviOrmClientSvc_ORM_1", kOrm2 = "KorviOrmClientSvc_ORM_2",
                  kServer = "KorviServerSvc", kPrn = "KorviPrnServerSvc", kFb = "FirebirdServerKorviInstance";

class ServiceSequenceITest : public ::testing::Test {
protected:
    // Starts the installation and lets the presenter find it, as the Go command does.
    void Use(KorviInstallation& inst) {
        ASSERT_TRUE(inst.Made()) << inst.Failure();
        ASSERT_TRUE(inst.Start()) << inst.Failure();
        fInst = &inst;
        fManager = CreateRunitServiceManager(inst.ServiceDir());
        SetServiceManager(fManager.get());
        fRegistry = std::make_unique<FileRegistry>(inst.RegistryDir());
        SetRegistry(fRegistry.get());
        // The product's service installer finds the services through the environment.
        setenv("TRESORIO_SERVICE_DIR", inst.ServiceDir().c_str(), 1);
        InitStandardFolders({inst.Root() + "tresorio/tresorio", "tresorio", inst.Root(), inst.Root() + "tmp"});
        presenter.DiscoverInstallation(false, false);
        ASSERT_EQ(presenter.KorviActualVerStr, inst.Version());
    }
    void TearDown() override {
        ResetStandardFolders();
        SetRegistry(nullptr);
        SetServiceManager(nullptr);
    }

    // When runsv last changed the state of `service` (it started or it ended).
    std::pair<int64_t, uint32_t> ChangedAt(const std::string& service) const {
        std::ifstream in(fInst->ServiceDir() + service + "/supervise/status", std::ios::binary);
        char record[20];
        in.read(record, sizeof record);
        SvStatusInfo info = ParseSuperviseStatus(std::string_view(record, static_cast<size_t>(in.gcount())));
        return {info.changedSec, info.changedNsec};
    }
    // Each of `services` is in `state`, and got there after the one before it.
    void ExpectReachedInOrder(const std::vector<std::string>& services, int state) const {
        for (size_t i = 0; i < services.size(); ++i) {
            EXPECT_EQ(GetServiceState(services[i]), state) << services[i];
            if (i > 0) {
                EXPECT_LT(ChangedAt(services[i - 1]), ChangedAt(services[i])) << services[i];
            }
        }
    }
    void ExpectState(const std::vector<std::string>& services, int state) const {
        for (const std::string& s : services) EXPECT_EQ(GetServiceState(s), state) << s;
    }
    TErr& Err() { return presenter.ErrLink(); }

    test::RecordingView view;
    TKorviTresorio presenter{view};

private:
    KorviInstallation* fInst = nullptr;
    std::unique_ptr<ServiceManager> fManager;
    std::unique_ptr<FileRegistry> fRegistry;
};

TEST_F(ServiceSequenceITest, StopsAndStartsInTheOrderTheServerNeeds) {
    KorviInstallation inst;  // numbered ORM clients, ORM_1 and ORM_2 logged in to the server
    ASSERT_NO_FATAL_FAILURE(Use(inst));
    ASSERT_TRUE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true)) << Err().EStr();
    ExpectReachedInOrder({kNet, kOrm1, kOrm2, kServer, kPrn, kFb}, kServiceStopped);
    // The server stopped only once its ORM clients had logged out on its command.
    EXPECT_NE(test::ReadText(inst.ProgramDir() + "log/KServerSvc.log").find("LOGOUTCLIENTS (): ORM_1,ORM_2 -> \n"),
              std::string::npos);

    presenter.Services().StartKorviServices(presenter.KorviActualVerStr);
    ExpectReachedInOrder({kFb, kServer, kPrn, kNet}, kServiceRunning);
    ExpectState({kOrm1, kOrm2}, kServiceStopped);  // the client instances are not the program's to start
    EXPECT_FALSE(Err().IsError()) << Err().EStr();
}

TEST_F(ServiceSequenceITest, OrmClientsLogOutThroughTheRegistryOthersKeepTheServerRunning) {
    KorviInstallation inst(Options().Clients("ORM_1,POKLADNA1"));
    ASSERT_NO_FATAL_FAILURE(Use(inst));
    EXPECT_FALSE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    EXPECT_EQ(ReadLoggedClients(), "POKLADNA1");
    EXPECT_EQ(Err().XLastError(), kErrServerClientsLoggedIn);
    EXPECT_EQ(Err().XLastErrorExtraText(), "Jsou přihlášení klienti POKLADNA1");
    ExpectState({kNet, kOrm1}, kServiceStopped);
    ExpectState({kServer, kPrn, kFb}, kServiceRunning);
}

TEST_F(ServiceSequenceITest, ServiceIgnoringItsStopLeavesTheLaterOnesRunningUntilTheRestart) {
    KorviInstallation inst;
    ASSERT_TRUE(inst.Made()) << inst.Failure();
    test::WriteText(inst.ServiceDir() + kPrn + "/ignore-term", "");
    ASSERT_NO_FATAL_FAILURE(Use(inst));
    EXPECT_FALSE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    EXPECT_EQ(view.Lines().back(), "Zastavuji službu: Korvi - tiskový server");
    ExpectState({kNet, kOrm1, kOrm2, kServer}, kServiceStopped);
    EXPECT_TRUE(IsServiceRunningOrPending(kPrn));
    EXPECT_EQ(GetServiceState(kFb), kServiceRunning);

    presenter.Services().StartKorviServices(presenter.KorviActualVerStr);
    ExpectState({kFb, kServer, kPrn, kNet}, kServiceRunning);
    EXPECT_FALSE(Err().IsError()) << Err().EStr();
}

TEST_F(ServiceSequenceITest, RestoreAcrossFiveSwitchesTheFirebirdInstanceAndBack) {
    // A 5.x installation whose instance still runs Firebird 2.5, as after a
    // restore of a 5.x backup over a 4.x installation. The services are left
    // running (their stop is the first test's business): the switch stops
    // the old instance itself.
    KorviInstallation inst(Options().Firebird("bin"));
    ASSERT_NO_FATAL_FAILURE(Use(inst));
    const std::string fb = inst.ProgramDir() + "Firebird/";
    struct Case {
        std::string startingVersion, restoredVersion, from, to, folder;
    } cases[] = {{"4.1.0.3", inst.Version(), "2.5", "3.0", "30"}, {inst.Version(), "4.1.0.3", "3.0", "2.5", "bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startingVersion + " -> " + c.restoredVersion);
        presenter.KorviActualVerStr = c.restoredVersion;
        view.text.clear();
        presenter.Services().StartKorviServices(c.startingVersion);
        std::vector<std::string> lines = view.Lines();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                  (std::vector<std::string>{"Zastavení služby FirebirdServerKorviInstance " + c.from,
                                            "Odinstalace služby FirebirdServerKorviInstance " + c.from,
                                            "Instalace služby FirebirdServerKorviInstance " + c.to,
                                            "Spuštění služby FirebirdServerKorviInstance " + c.to,
                                            "Startuji službu: Korvi - databázový server"}));
        EXPECT_EQ(GetServiceBinaryPath(kFb), fb + c.folder + "/firebird");
        ExpectState({kFb, "FirebirdGuardianKorviInstance", kServer, kPrn}, kServiceRunning);
        EXPECT_FALSE(Err().IsError()) << Err().EStr();
    }
}

}  // namespace
}  // namespace tresorio
