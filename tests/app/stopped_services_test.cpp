// The services a job stopped, left stopped by a kill: the marker written
// before the first stop and removed once they run again, and the next start
// of the program that finds the marker of a process that is gone and starts
// them again, over the scripted service manager.
#include <gtest/gtest.h>

#include <string>

#include "app/action_outcome.h"
#include "app/job.h"
#include "app/korvi_tresorio.h"
#include "app/services_restart.h"
#include "app/stopped_services.h"
#include "db/firebird_sys_visual.h"
#include "db/korvi_server.h"
#include "files/staged_tree.h"
#include "platform/process_launcher.h"
#include "platform/process_presence.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/memory_registry.h"
#include "support/proc_child.h"
#include "support/recording_view.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// A job that stops the services and is then killed: it never starts them.
class KilledAfterTheStop : public TJob {
public:
    using TJob::TJob;

private:
    TOpResult Work() override { return StopServices(); }
    std::string OutcomeSubject() const override { return ""; }
};

// The id of a process that has ended: a child run to its end.
uint32_t DeadProcessId() {
    TProcessLaunchRequest r;
    r.program = test::ProcChildPath();
    r.arguments = {"exit", "0"};
    std::unique_ptr<ChildProcess> child;
    EXPECT_EQ(SystemProcessLauncher().Launch(r, child), 0);
    if (!child) return 0;
    EXPECT_TRUE(test::WaitUntil([&] { return child->HasEnded(); }));
    const uint32_t pid = static_cast<uint32_t>(child->ProcessId());
    EXPECT_FALSE(ProcessIsRunning(pid));
    return pid;
}

class StoppedServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetActionOutcomeReceiver([this](const TActionOutcome& o) { outcomes.push_back(o); });
        for (const char* name : {kKorviServerService, kKorviPrnServerService, kKorviFbServerInstance})
            services.manager.Add(name, kServiceRunning);
        tree.Dir("prog");
        for (TKorviTresorio* p : {&presenter, &nextStart}) {
            p->KorviDirName = tree.Path("prog/");
            p->KorviActualVerStr = "5.2.1.7";
        }
    }
    void TearDown() override { SetActionOutcomeReceiver({}); }
    bool Running(const char* name) { return services.manager.Get(name).state == kServiceRunning; }
    bool AllRunning() {
        return Running(kKorviServerService) && Running(kKorviPrnServerService) && Running(kKorviFbServerInstance);
    }
    bool MarkerLeft() {
        TStoppedServicesMarker m;
        return ReadStoppedServicesMarker(tree.Path("prog/"), m);
    }
    // The marker as a process `pid` would have left it.
    void MarkerOf(uint32_t pid) {
        TStoppedServicesMarker m;
        ASSERT_TRUE(ReadStoppedServicesMarker(tree.Path("prog/"), m));
        const std::string text = test::ReadText(tree.Path("prog/") + kStoppedServicesMarkerName);
        const std::string own = "pid\t" + std::to_string(m.processId) + "\n";
        ASSERT_NE(text.find(own), std::string::npos) << text;
        std::string changed = text;
        changed.replace(text.find(own), own.size(), "pid\t" + std::to_string(pid) + "\n");
        test::WriteText(tree.Path("prog/") + kStoppedServicesMarkerName, changed);
    }

    test::ScopedFakeClock clock;
    test::ScopedFakeServiceManager services;
    test::ScopedMemoryRegistry reg;
    test::TempTree tree;
    test::RecordingView view, nextView;
    TKorviTresorio presenter{view}, nextStart{nextView};
    std::vector<TActionOutcome> outcomes;
};

// Killed between the stop and the start: the marker names the installation,
// the services the job stopped and its process; a start of the program while
// that process runs leaves them, the next start once it is gone starts them
// again with a line and a warning, and removes the marker.
TEST_F(StoppedServicesTest, AKillBetweenTheStopAndTheStartIsNoticedByTheNextStart) {
    KilledAfterTheStop(presenter, ProcessOperation()).Run();
    ASSERT_FALSE(Running(kKorviServerService));
    TStoppedServicesMarker m;
    ASSERT_TRUE(ReadStoppedServicesMarker(tree.Path("prog/"), m));
    EXPECT_EQ(m.processId, OwnProcessId());
    EXPECT_EQ(m.installation, tree.Path("prog/"));
    EXPECT_EQ(m.version, "5.2.1.7");
    EXPECT_EQ(m.services, (std::vector<std::string>{kKorviServerService, kKorviPrnServerService, kKorviFbServerInstance}));

    // Its process still at work: nothing is started.
    EXPECT_FALSE(RestartServicesLeftStopped(nextStart));
    EXPECT_FALSE(Running(kKorviServerService));

    const uint32_t dead = DeadProcessId();
    MarkerOf(dead);
    services.manager.calls.clear();
    EXPECT_TRUE(RestartServicesLeftStopped(nextStart));
    EXPECT_TRUE(AllRunning());
    EXPECT_EQ(services.manager.calls, (std::vector<std::string>{"start FirebirdServerKorviInstance",
                                                                "start KorviServerSvc", "start KorviPrnServerSvc"}));
    const std::string which = "Služby Korvi (KorviServerSvc, KorviPrnServerSvc, FirebirdServerKorviInstance) "
                              "zastavil proces " + std::to_string(dead) + ", který skončil dřív, než je znovu spustil";
    const std::vector<std::string> lines = nextView.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), which + ": spouštím je znovu.");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TEventKind::ekWarning);
    EXPECT_NE(outcomes[0].text.find(which), std::string::npos) << outcomes[0].text;
    EXPECT_FALSE(MarkerLeft());
    // Once is enough.
    EXPECT_FALSE(RestartServicesLeftStopped(nextStart));
}

// A job that runs to its end leaves no marker; while it is stopped the
// marker is there; a second stop inside the same job keeps the services it
// found active the first time.
TEST_F(StoppedServicesTest, TheMarkerLivesFromTheFirstStopUntilTheStart) {
    std::vector<std::string> during;
    std::string fatal;
    RunWithServicesRestart(presenter, presenter.KorviActualVerStr, false, [&] {
        KilledAfterTheStop(presenter, ProcessOperation()).Run();
        KilledAfterTheStop(presenter, ProcessOperation()).Run();
        TStoppedServicesMarker m;
        EXPECT_TRUE(ReadStoppedServicesMarker(tree.Path("prog/"), m));
        during = m.services;
        return TOpResult::orDone;
    }, fatal);
    EXPECT_EQ(during.size(), 3u);
    EXPECT_TRUE(AllRunning());
    EXPECT_FALSE(MarkerLeft());
}

// A marker left by a dead process on a half-restored installation: the
// services stay stopped (the rollback of that start starts them) and the
// marker stays for it.
TEST_F(StoppedServicesTest, AHalfRestoredInstallationKeepsThemStopped) {
    KilledAfterTheStop(presenter, ProcessOperation()).Run();
    MarkerOf(DeadProcessId());
    test::WriteText(tree.Path("prog/") + kSwapDirName + "/swap.journal", "TRESORIO SWAP 1\nend\n");
    ASSERT_TRUE(SwapLeftMixed(tree.Path("prog/")));
    EXPECT_FALSE(RestartServicesLeftStopped(nextStart));
    EXPECT_FALSE(Running(kKorviServerService));
    EXPECT_TRUE(MarkerLeft());
    ASSERT_EQ(nextView.Lines().size(), 1u);
    EXPECT_NE(nextView.Lines()[0].find("zůstávají zastavené, instalace je napůl obnovená."), std::string::npos);
}

}  // namespace
}  // namespace tresorio
