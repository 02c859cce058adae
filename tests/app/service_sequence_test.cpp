// The stop and restart of the product's services over the scripted service
// manager, an in-memory registry with a server that obeys the logout
// command, and the fake clock.
#include <gtest/gtest.h>

#include <functional>

#include "app/korvi_tresorio.h"
#include "db/korvi_server.h"
#include "db/service_control.h"
#include "framework/operation.h"
#include "framework/app_closing.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/instsvc_standin.h"
#include "support/memory_registry.h"
#include "support/recording_view.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::FakeServiceManager;

// A registry whose "database server" answers LOGOUTCLIENTS by dropping the
// ORM clients (with CommandData "1" the configuration clients too) from its
// LoggedClients, and which records the command values written.
class ServerRegistry : public test::MemoryRegistry {
public:
    // The base class stores the value before anything reacts to it, because Logout() reads
    // CommandData back from the store. The logout then runs inside this write, so when a caller's
    // "Command" write returns, the ORM clients are already gone from LoggedClients.
    bool WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value, TRegView view) override {
        bool ok = MemoryRegistry::WriteValue(root, subKey, value, view);
        // The whole history is kept in write order, so a test can check that CommandData was
        // written before Command, and how many logout rounds took place.
        if (subKey == kKServerSvcCommandsRegKey) commands.push_back(value.name + "=" + value.AsString());
        // CommandData has to be in the store by now. Written after Command, it would be missed and
        // the previous value would decide whether the CONF clients go too.
        if (value.name == "Command" && value.AsString() == "LOGOUTCLIENTS" && obeysLogout) Logout();
        return ok;
    }
    // Calls the base class directly, so setting up the clients neither shows up in `commands` nor
    // sets off a logout.
    void SetClients(const std::string& clients) {
        MemoryRegistry::WriteValue(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcRegKey,
                                   TRegValue::String("LoggedClients", clients), TRegView::rvDefault);
    }
    std::vector<std::string> commands;
    // When false, the commands are still stored and recorded but LoggedClients stays as it is,
    // which makes the code under test wait for its limit or for a cancel.
    bool obeysLogout = true;

private:
    // Rebuilds LoggedClients without the dropped names, keeping the order of the rest. From
    // "ORM_1,CONF1,POS" it leaves "CONF1,POS" when CommandData is empty and "POS" when it is "1".
    void Logout() {
        std::string all, data, kept;
        ReadString(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcRegKey, "LoggedClients", all);
        ReadString(TRegRoot::HKEY_LOCAL_MACHINE, kKServerSvcCommandsRegKey, "CommandData", data);
        size_t pos = 0;
        // The `<=` lets an empty list through for one pass with an empty name, which is skipped
        // below. After the last name, `comma` equals the size, so `pos` becomes size + 1 and the
        // loop ends.
        while (pos <= all.size()) {
            size_t comma = std::min(all.find(',', pos), all.size());
            std::string client = all.substr(pos, comma - pos);
            // The match is on a part of the name anywhere in it, so test clients meant to stay
            // must contain neither "ORM_" nor, with CommandData "1", "CONF".
            bool drop = client.find("ORM_") != std::string::npos || (data == "1" && client.find("CONF") != std::string::npos);
            if (!client.empty() && !drop) kept += (kept.empty() ? "" : ",") + client;
            pos = comma + 1;
        }
        SetClients(kept);
    }
};

// Fixture that wires one presenter to a fake clock, a fake service manager and the scripted
// registry. A test sets up services and clients, runs a stop or start, and compares three records:
// the pane's lines, the manager's calls and the registry's commands.
class ServiceSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistry(&reg); }
    // The global pointer is withdrawn while `reg` still exists. The cancel source is shared by the
    // whole process, so a cancel left raised here would end the stop in a later test.
    void TearDown() override {
        SetRegistry(nullptr);
        ProcessCancel().Reset();
    }
    // Returns the fixture's own manager. Tests that declare a local ScopedFakeServiceManager must
    // go through that object instead, or they would look at services the presenter isn't using.
    FakeServiceManager& sm() { return services.manager; }
    void Add(const std::string& name, int state = kServiceRunning) { sm().Add(name, state); }
    // Lines of the pane and service calls since the last call.
    std::vector<std::string> TakeLines() {
        // Copying and then emptying the pane lets a test compare the lines of the stop and of the
        // start separately.
        std::vector<std::string> lines = view.Lines();
        view.text.clear();
        return lines;
    }
    std::vector<std::string> TakeCalls() { return std::exchange(sm().calls, {}); }

    test::ScopedFakeClock clock;
    test::ScopedFakeServiceManager services;
    ServerRegistry reg;
    test::RecordingView view;
    // Must stay below `view`: members are initialised in the order of declaration, and the
    // presenter is constructed from it.
    TKorviTresorio presenter{view};
};

const std::string kNet = "KorviNetService", kOrm = "KorviOrmClientSvc", kServer = "KorviServerSvc",
                  kPrn = "KorviPrnServerSvc", kFb = "FirebirdServerKorviInstance";
const std::string kOrm1 = "KorviOrmClientSvc_ORM_1", kOrm2 = "KorviOrmClientSvc_ORM_2",
                  kOrm3 = "KorviOrmClientSvc_ORM_3";

// Runs a full stop and restart for one version out of each band and pins the exact order of lines,
// calls and commands. Order matters here: the ORM clients go down before the server and Firebird
// goes last, and the restart begins with Firebird.
TEST_F(ServiceSequenceTest, VersionBands) {
    struct Case {
        const char* version;
        std::vector<std::pair<std::string, int>> services;
        const char* clients;
        std::vector<std::string> stopLines, stopCalls, commands, startLines, startCalls;
    } cases[] = {
        {"",  // below every threshold: no logout command, the network service is not started again
         {{kNet, kServiceRunning}, {kOrm, kServiceRunning}, {kServer, kServiceRunning}, {kPrn, kServiceRunning},
          {kFb, kServiceRunning}},
         "",
         {"Zastavuji službu: KorviNetService", "Zastavuji službu: Klient Korvi Order",
          "Zastavuji službu: Korvi - databázový server", "Zastavuji službu: Korvi - tiskový server",
          "Zastavuji službu: Firebird Server Korvi Instance"},
         {"stop " + kNet, "stop " + kOrm, "stop " + kServer, "stop " + kPrn, "stop " + kFb},
         {},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server", "Startuji službu: Klient Korvi Order"},
         {"start " + kFb, "start " + kServer, "start " + kPrn, "start " + kOrm}},
        {"1.1.9.20",  // numbered instances are removed; the server's own logout of its clients
         {{kOrm, kServiceRunning}, {kOrm3, kServiceStopped}, {kServer, kServiceRunning}, {kPrn, kServiceStopped},
          {kFb, kServiceRunning}},
         "ORM_1",
         {"Zastavuji službu: Klient Korvi Order", "Zastavuji službu: Korvi - databázový server",
          "Zastavuji službu: Firebird Server Korvi Instance"},
         {"delete " + kOrm3, "stop " + kOrm, "stop " + kServer, "stop " + kFb},
         {"CommandData=", "Command=LOGOUTCLIENTS"},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server", "Startuji službu: Klient Korvi Order"},
         {"start " + kFb, "start " + kServer, "start " + kPrn, "start " + kOrm}},
        {"2.0.2.9",  // ORM clients logged out before the server stops
         {{kOrm, kServiceRunning}, {kServer, kServiceRunning}, {kPrn, kServiceRunning}, {kFb, kServiceRunning}},
         "ORM_1,ORM_2",
         {"Zastavuji službu: Klient Korvi Order", "Odhlašuji klienty Korvi Order",
          "Zastavuji službu: Korvi - databázový server", "Zastavuji službu: Korvi - tiskový server",
          "Zastavuji službu: Firebird Server Korvi Instance"},
         {"stop " + kOrm, "stop " + kServer, "stop " + kPrn, "stop " + kFb},
         {"CommandData=", "Command=LOGOUTCLIENTS"},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server", "Startuji službu: Klient Korvi Order"},
         {"start " + kFb, "start " + kServer, "start " + kPrn, "start " + kOrm}},
        {"2.0.3.0",  // the leftover single ORM service is removed and not started again
         {{kNet, kServiceStopped}, {kOrm, kServiceRunning}, {kOrm1, kServiceRunning}, {kOrm2, kServicePaused},
          {kServer, kServiceRunning}, {kPrn, kServiceRunning}, {kFb, kServiceRunning}},
         "",
         {"Zastavuji službu: Klient Korvi Order", "Zastavuji službu: Klient Korvi Order",
          "Zastavuji službu: Korvi - databázový server", "Zastavuji službu: Korvi - tiskový server",
          "Zastavuji službu: Firebird Server Korvi Instance"},
         {"stop " + kOrm, "delete " + kOrm, "stop " + kOrm1, "stop " + kOrm2, "stop " + kServer, "stop " + kPrn,
          "stop " + kFb},
         {},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server"},
         {"start " + kFb, "start " + kServer, "start " + kPrn}},
        {"4.0.0.5",  // the network service comes back
         {{kNet, kServiceRunning}, {kOrm1, kServiceRunning}, {kServer, kServiceRunning}, {kPrn, kServiceRunning},
          {kFb, kServiceStopped}},
         "",
         {"Zastavuji službu: KorviNetService", "Zastavuji službu: Klient Korvi Order",
          "Zastavuji službu: Korvi - databázový server", "Zastavuji službu: Korvi - tiskový server"},
         {"stop " + kNet, "stop " + kOrm1, "stop " + kServer, "stop " + kPrn},
         {},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server", "Startuji službu: KorviNetService"},
         {"start " + kFb, "start " + kServer, "start " + kPrn, "start " + kNet}},
        {"5.0.0.0",
         {{kNet, kServiceRunning}, {kServer, kServiceRunning}, {kPrn, kServiceRunning}, {kFb, kServiceRunning}},
         "ORM_4,ORM_5",
         {"Zastavuji službu: KorviNetService", "Odhlašuji klienty Korvi Order",
          "Zastavuji službu: Korvi - databázový server", "Zastavuji službu: Korvi - tiskový server",
          "Zastavuji službu: Firebird Server Korvi Instance"},
         {"stop " + kNet, "stop " + kServer, "stop " + kPrn, "stop " + kFb},
         {"CommandData=", "Command=LOGOUTCLIENTS"},
         {"Startuji službu: Firebird Server Korvi Instance", "Startuji službu: Korvi - databázový server",
          "Startuji službu: Korvi - tiskový server", "Startuji službu: KorviNetService"},
         {"start " + kFb, "start " + kServer, "start " + kPrn, "start " + kNet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version \"") + c.version + "\"");
        // A new manager for each row, so that services of the row before don't linger: the first
        // row has kNet and the second must not. The registry and the presenter are shared, which
        // is why clients, commands and version are set again below.
        test::ScopedFakeServiceManager fresh;
        for (const auto& [name, state] : c.services) fresh.manager.Add(name, state);
        reg.SetClients(c.clients);
        reg.commands.clear();
        presenter.KorviActualVerStr = c.version;
        EXPECT_TRUE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
        EXPECT_EQ(TakeLines(), c.stopLines);
        // Emptying the call list here leaves just the restart's calls for the comparison after
        // StartKorviServices.
        EXPECT_EQ(std::exchange(fresh.manager.calls, {}), c.stopCalls);
        EXPECT_EQ(reg.commands, c.commands);
        EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
        presenter.Services().StartKorviServices(c.version);
        EXPECT_EQ(TakeLines(), c.startLines);
        EXPECT_EQ(fresh.manager.calls, c.startCalls);
        EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
        // The error object outlives the row, so an error left in it would be blamed on the next
        // version.
        presenter.ErrLink().ClearError();
    }
}

TEST_F(ServiceSequenceTest, RestoreAcrossFiveSwitchesFirebirdBeforeStartingIt) {
    test::TempTree tree;
    presenter.KorviDirName = tree.Path("prog/");
    test::MakeInstsvcStandIns(presenter.KorviDirName);
    test::RunStandInsInRealTime(clock.clock);
    Add(kFb, kServiceStopped);
    // Places the current instance in Firebird/bin, the same folder from which the log below shows
    // the stop and the remove being run.
    sm().Get(kFb).commandLine = "\"" + presenter.KorviDirName + SlashesToNative("Firebird/bin/firebird") + "\"";
    for (const std::string& name : {kServer, kPrn}) Add(name, kServiceStopped);
    presenter.KorviActualVerStr = "5.0.0.0";
    SetApplicationClosing(true);  // a cancel changes nothing here
    presenter.Services().StartKorviServices("4.0.0.5");
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Zastavení služby FirebirdServerKorviInstance 2.5",
                                                     "Odinstalace služby FirebirdServerKorviInstance 2.5",
                                                     "Instalace služby FirebirdServerKorviInstance 3.0",
                                                     "Spuštění služby FirebirdServerKorviInstance 3.0",
                                                     "Startuji službu: Firebird Server Korvi Instance",
                                                     "Startuji službu: Korvi - databázový server",
                                                     "Startuji službu: Korvi - tiskový server"}));
    // The old instance has to be stopped and removed from its own folder before the new one is
    // installed, because both are registered under the same name, KorviInstance.
    EXPECT_EQ(test::ReadText(presenter.KorviDirName + "instsvc.log"),
              "bin stop -n KorviInstance\nbin remove -z -n KorviInstance\n"
              "30 install -auto -guardian -z -n KorviInstance\n30 start -n KorviInstance\n");
    EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
    // The same generation on both sides: no switch.
    presenter.Services().StartKorviServices("5.1");
    // With the server's line in front, there were no switch lines and no Firebird start line
    // either: the instance is already running from the first restart.
    EXPECT_EQ(TakeLines().front(), "Startuji službu: Korvi - databázový server");
}

// POKLADNA1 is not an ORM client, so no logout command removes it. The stop must then fail at the
// server and leave the services behind it alone.
TEST_F(ServiceSequenceTest, ClientsThatStayLoggedInKeepTheServerRunning) {
    for (const std::string& name : {kOrm1, kServer, kPrn, kFb}) Add(name);
    reg.SetClients("ORM_1,POKLADNA1");
    presenter.KorviActualVerStr = "2.0.3.0";
    EXPECT_FALSE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"stop " + kOrm1}));
    EXPECT_EQ(reg.commands, (std::vector<std::string>{"CommandData=", "Command=LOGOUTCLIENTS", "CommandData=",
                                                      "Command=LOGOUTCLIENTS"}));
    EXPECT_EQ(ReadLoggedClients(), "POKLADNA1");
    EXPECT_EQ(presenter.ErrLink().XLastError(), kErrServerClientsLoggedIn);
    EXPECT_EQ(presenter.ErrLink().XLastErrorExtraText(), "Jsou přihlášení klienti POKLADNA1");
    // These three come after the failed step in the stop order, so they must not have been asked
    // to stop.
    for (const std::string& name : {kServer, kPrn, kFb}) EXPECT_EQ(sm().Get(name).state, kServiceRunning) << name;
}

// With all three flags false the call succeeds without a service call, a pane line or any sleep on
// the clock. The running server is there to show that it is left alone.
TEST_F(ServiceSequenceTest, NothingToStopOnlyProcessesMessages) {
    Add(kServer);
    EXPECT_TRUE(presenter.Services().StopKorviServices(ProcessCancel(), false, false, false));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(view.text.empty());
    EXPECT_EQ(clock.clock.Slept(), 0u);
}

TEST_F(ServiceSequenceTest, ServiceIgnoringItsStopLeavesTheLaterOnesRunning) {
    for (const std::string& name : {kServer, kPrn, kFb}) Add(name);
    // The print server accepts the stop but never finishes it, so the sequence has to give up by
    // itself. The wait passes on the fake clock, not in real time.
    sm().Get(kPrn).stopDelayMs = FakeServiceManager::kNever;
    presenter.KorviActualVerStr = "4.0.0.5";
    EXPECT_FALSE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    // The last line names the service that hung, which shows that the stop of Firebird was not
    // even announced.
    EXPECT_EQ(TakeLines().back(), "Zastavuji službu: Korvi - tiskový server");
    EXPECT_EQ(sm().Get(kFb).state, kServiceRunning);
    EXPECT_EQ(sm().Get(kServer).state, kServiceStopped);
    presenter.Services().StartKorviServices("4.0.0.5");
    EXPECT_EQ(sm().Get(kServer).state, kServiceRunning);
}

// A cancel from any source, raised in any wait of the stop, ends the stop
// within a second; the restart that follows ignores the cancel and leaves
// every service it starts running, also one still on its way down.
TEST_F(ServiceSequenceTest, CancelEndsTheStopWithinASecondAndTheRestartStartsEverything) {
    using Raise = void (TCancelSource::*)();
    // Pointers to member functions let the three ways of raising a cancel run through the same set
    // of moments.
    const std::pair<const char*, Raise> sources[] = {{"Zrušit", &TCancelSource::RequestCancel},
                                                     {"closing", &TCancelSource::RequestClosing},
                                                     {"Ctrl+C", &TCancelSource::Interrupt}};
    struct Moment {
        const char* name;
        // False just for the logout moment: an obeying server drops its clients within the
        // registry write, which would leave no logout wait to interrupt.
        bool serverObeysLogout;
        // Tells whether the moment has come. It is asked once before the stop and then at each
        // sleep of the fake clock, with the milliseconds slept since the stop began.
        std::function<bool(FakeServiceManager&, uint64_t slept)> now;
    } moments[] = {
        {"before the stop", true, [](FakeServiceManager&, uint64_t) { return true; }},
        {"in the first pause", true, [](FakeServiceManager&, uint64_t slept) { return slept >= 500; }},
        {"while the clients log out", false,
         [](FakeServiceManager& m, uint64_t) { return m.Get(kOrm1).state == kServiceStopped; }},
        {"while the server stops", true,
         [](FakeServiceManager& m, uint64_t) { return m.Get(kServer).state == kServiceStopPending; }},
        {"while Firebird stops", true,
         [](FakeServiceManager& m, uint64_t) { return m.Get(kFb).state == kServiceStopPending; }},
    };
    for (const auto& [source, raise] : sources) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(source) + " " + moment.name);
            // The previous round left its cancel raised on purpose through the restart. Without
            // this reset the next stop would be cancelled from the outset, whatever its moment.
            ProcessCancel().Reset();
            test::ScopedFakeServiceManager fresh;
            FakeServiceManager& m = fresh.manager;
            for (const std::string& name : {kNet, kOrm1, kServer, kPrn, kFb}) m.Add(name, kServiceRunning);
            // Both delays are longer than the one-second bound checked below, so a stop that
            // simply waited for the service to finish would not pass. They also keep the stop
            // pending state visible at a sleep.
            m.Get(kServer).stopDelayMs = 1500;
            m.Get(kFb).stopDelayMs = 1500;
            reg.SetClients("ORM_1");
            reg.obeysLogout = moment.serverObeysLogout;
            presenter.KorviActualVerStr = "4.0.0.5";
            uint64_t raisedAt = 0;
            bool raised = false;
            // Raises the cancel once, at the first sleep where the moment holds, and notes when,
            // so that the reaction time can be measured from there.
            auto check = [&](uint64_t slept) {
                if (!raised && moment.now(m, slept)) {
                    (ProcessCancel().*raise)();
                    raised = true;
                    raisedAt = slept;
                }
            };
            const uint64_t start = clock.clock.Slept();
            // Covers "before the stop", which must be raised without waiting for a sleep. The
            // other moments don't hold yet at zero, with every service still running.
            check(0);
            // The clock adds up its sleeps over all rounds, so `start` is subtracted to give `now`
            // the time within this stop.
            clock.clock.onSleep = [&](uint64_t slept) { check(slept - start); };
            EXPECT_FALSE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
            // The callback refers to locals of this round and must not outlive them; it also has
            // no business in the restart's sleeps.
            clock.clock.onSleep = nullptr;
            // If the moment never came, raisedAt would still be 0 and the bound below would
            // measure something else, so the test ends here.
            ASSERT_TRUE(raised);
            // Time from the cancel to the return of the stop. Raised at 500 with 900 slept in
            // total, it would be 400.
            EXPECT_LT(clock.clock.Slept() - start - raisedAt, 1000u);
            // The interrupted stop may have left an error; clearing it makes the check after the
            // restart speak for the restart alone.
            presenter.ErrLink().ClearError();
            // ProcessCancel() is deliberately still raised, which is what shows that the restart
            // ignores it.
            presenter.Services().StartKorviServices("4.0.0.5");
            for (const std::string& name : {kServer, kPrn, kFb, kNet})
                EXPECT_EQ(m.Get(name).state, kServiceRunning) << name;
            EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
            TakeLines();
        }
    }
    reg.obeysLogout = true;
    ProcessCancel().Reset();
}

// Each service the restart starts ends up running when the restart finds
// it still stop pending: the pending stop is waited out, then it is started.
TEST_F(ServiceSequenceTest, RestartWaitsOutAPendingStop) {
    struct Case {
        const char* version;
        std::string pending;
        std::vector<std::string> started;
    } cases[] = {
        {"4.0.0.5", kFb, {kFb, kServer, kPrn, kNet}},     {"4.0.0.5", kServer, {kFb, kServer, kPrn, kNet}},
        {"4.0.0.5", kPrn, {kFb, kServer, kPrn, kNet}},    {"4.0.0.5", kNet, {kFb, kServer, kPrn, kNet}},
        {"2.0.2.9", kOrm, {kFb, kServer, kPrn, kOrm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        test::ScopedFakeServiceManager fresh;
        for (const std::string& name : c.started) fresh.manager.Add(name, kServiceRunning);
        fresh.manager.Get(c.pending).stopDelayMs = 3000;
        // With both last arguments 0 the call returns true without waiting out the 3000 ms, so the
        // service is still stop pending when the restart begins. The next assertion makes sure of
        // it.
        ASSERT_TRUE(ServiceStop(ProcessCancel(), nullptr, c.pending, 0, 0));
        ASSERT_EQ(fresh.manager.Get(c.pending).state, kServiceStopPending);
        presenter.KorviActualVerStr = c.version;
        presenter.Services().StartKorviServices(c.version);
        for (const std::string& name : c.started) EXPECT_EQ(fresh.manager.Get(name).state, kServiceRunning) << name;
        EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
        TakeLines();
    }
}

TEST_F(ServiceSequenceTest, SuccessfulServerStopClearsEarlierErrors) {
    // Below 2.0.3.0 the stop request goes to the single ORM service even when it is missing.
    presenter.KorviActualVerStr = "1.0";
    // No server is added yet, so nothing in this first stop can clear the error from the missing
    // ORM service. The stop still returns true: that error alone doesn't fail it.
    Add(kFb, kServiceStopped);
    EXPECT_TRUE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    EXPECT_EQ(presenter.ErrLink().XLastError(), 113);
    presenter.ErrLink().ClearError();
    // The second stop meets the missing ORM service again, but now the server is stopped after it,
    // and that success wipes the error.
    Add(kServer);
    EXPECT_TRUE(presenter.Services().StopKorviServices(ProcessCancel(), true, true, true));
    EXPECT_FALSE(presenter.ErrLink().IsError()) << presenter.ErrLink().EStr();
}

// The result depends only on the clients asked for: "CONF1,POS" left over is a success without
// withConf. When the server doesn't obey, the wait ends at 5000 ms, or at 10000 ms with the
// configuration clients.
TEST_F(ServiceSequenceTest, LogoutWaitsOnTheClockUntilItsLimit) {
    struct Case {
        bool withConf, obeys;
        const char* clients;
        bool result;
        const char* left;
        // Serves as the lower bound and, with 100 ms added, as the upper one. It is 0 where the
        // server obeys, since the clients vanish during the write.
        uint64_t maxWaitMs;
    } cases[] = {
        {false, true, "ORM_1,CONF1,POS", true, "CONF1,POS", 0},
        {true, true, "ORM_1,CONF1,POS", true, "POS", 0},
        {false, false, "ORM_1", false, "ORM_1", 5000},
        {true, false, "CONF1", false, "CONF1", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clients);
        reg.obeysLogout = c.obeys;
        reg.SetClients(c.clients);
        reg.commands.clear();
        uint64_t before = clock.clock.Slept();
        EXPECT_EQ(LogoutOrmClients(ProcessCancel(), c.withConf), c.result);
        EXPECT_EQ(ReadLoggedClients(), c.left);
        // One pair is expected in the failing cases too: the command is not repeated while
        // waiting.
        EXPECT_EQ(reg.commands, (std::vector<std::string>{c.withConf ? "CommandData=1" : "CommandData=",
                                                          "Command=LOGOUTCLIENTS"}));
        uint64_t waited = clock.clock.Slept() - before;
        EXPECT_GE(waited, c.maxWaitMs);
        EXPECT_LE(waited, c.maxWaitMs + 100);
    }
}

TEST_F(ServiceSequenceTest, StopServerAsksAndReportsUnlessTold) {
    Add(kServer);
    EXPECT_TRUE(StopKorviServerService(ProcessCancel(), nullptr, true, false, false, false));  // no clients
    // Puts the server back to running after the successful stop above.
    Add(kServer);
    // POS1 is no ORM client, so it survives the logout and blocks the stop.
    reg.SetClients("POS1");
    EXPECT_FALSE(StopKorviServerService(ProcessCancel(), nullptr, true, true, false, false));  // no error object: just false
    EXPECT_EQ(sm().Get(kServer).state, kServiceRunning);
    TErr err;
    EXPECT_FALSE(StopKorviServerService(ProcessCancel(), &err, true, true, false, false));
    EXPECT_EQ(err.XLastError(), kErrServerClientsLoggedIn);
    EXPECT_EQ(err.XLastErrorExtraText(), "Jsou přihlášení klienti POS1");
    reg.SetClients("");
    // `err` still holds the error from the call before, on purpose: stopping a server that is
    // already stopped returns true and must leave it untouched.
    Add(kServer, kServiceStopped);
    EXPECT_TRUE(StopKorviServerService(ProcessCancel(), &err, true, false, false, false));
    EXPECT_EQ(err.XLastError(), kErrServerClientsLoggedIn);  // nothing to stop: nothing cleared
    // The operator cut the logout short: the clients that stay are no error.
    Add(kServer);
    reg.SetClients("ORM_1");
    // A new object, because `err` still carries the earlier error and NoError() could not hold for
    // it.
    TErr cut;
    // Raised before the call, so the logout is cut off at once. The stop returns false and the
    // server keeps running, but unlike the POS1 case no error is set.
    ProcessCancel().RequestCancel();
    EXPECT_FALSE(StopKorviServerService(ProcessCancel(), &cut, true, true, false, false));
    ProcessCancel().Reset();
    EXPECT_TRUE(cut.NoError()) << cut.EStr();
    EXPECT_EQ(sm().Get(kServer).state, kServiceRunning);
}

}  // namespace
}  // namespace tresorio
