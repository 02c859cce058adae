// Service control against real runit services: a runsvdir of our own on a
// temporary service directory with small shell services.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/service_control.h"
#include "framework/log.h"
#include "platform/last_error.h"

using namespace tresorio;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// One folder is made per entry, with the text as its run script. The exec in "quick" and "doomed"
// replaces the shell, so TERM reaches sleep itself and ends it at once. "slow" acts on TERM when
// its current 0.2 s sleep is over and then takes 3 s more.
const struct {
    const char* name;
    const char* run;
} kServices[] = {
    {"quick", "#!/bin/sh\nexec /bin/sleep 1000\n"},
    // Tells when its trap is set, so that the stop does not come before it.
    {"stubborn", "#!/bin/sh\ntrap '' TERM\ntouch ready\nwhile :; do sleep 0.2; done\n"},
    {"slow", "#!/bin/sh\ntrap 'sleep 3; exit 0' TERM\ntouch ready\nwhile :; do sleep 0.2; done\n"},
    {"exiter", "#!/bin/sh\nexit 0\n"},
    {"doomed", "#!/bin/sh\nexec /bin/sleep 1000\n"},
};

// The services live for the whole suite and are not reset between tests, so a test that starts
// "quick" has to leave it stopped for the next one. Each test does get its own TErr and a cleared
// log.
class RunitServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Orphans of our runsvdir (its runsv processes once it is killed) come
        // back to us, so the tear-down can reap every one of them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        char tmpl[] = "/tmp/tresorio-sv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Set only once the folder exists; while it is empty the tear-down removes nothing.
        sDir = tmpl;
        for (const auto& s : kServices) {
            fs::create_directories(sDir + "/" + s.name);
            // The stream is a temporary that closes at the end of the statement, so the script is
            // written out before anything can run it.
            std::ofstream(sDir + "/" + s.name + "/run") << s.run;
            fs::permissions(sDir + "/" + s.name + "/run", fs::perms::owner_all);
            std::ofstream(sDir + "/" + s.name + "/down");  // started only when asked
        }
        // The fork comes after all folders are filled, so the first scan of runsvdir finds the
        // down files in place and starts nothing by itself.
        sRunsvdir = fork();
        ASSERT_GE(sRunsvdir, 0);
        if (sRunsvdir == 0) {
            // Kills runsvdir if the test process dies before its tear-down; the setting survives
            // the exec below.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setpgid(0, 0);
            execlp("runsvdir", "runsvdir", sDir.c_str(), static_cast<char*>(nullptr));
            // Reached only when the exec fails. _exit keeps the child from running the test
            // program's exit handlers and flushing its copied output buffers.
            _exit(127);
        }
        // Parent and child both set the group, so it exists before the parent goes on, whichever
        // runs first. Once the child has called exec this call fails, which does not matter
        // because the child has set the group by then.
        setpgid(sRunsvdir, sRunsvdir);
        sManager = CreateRunitServiceManager(sDir);
        SetServiceManager(sManager.get());
        // runsv creates supervise/status when it takes a service over.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The 15 s are shared by all services, not given to each. A timeout is reported by the
        // assertion after the loop, which names the service.
        for (const auto& s : kServices)
            while (!fs::exists(sDir + "/" + s.name + "/supervise/status") && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& s : kServices) ASSERT_TRUE(fs::exists(sDir + "/" + s.name + "/supervise/status")) << s.name;
    }

    static void TearDownTestSuite() {
        // The global pointer does not own the manager, so it is cleared before the manager is
        // destroyed.
        SetServiceManager(nullptr);
        sManager.reset();
        // The value is still -1 when the set-up ended before the fork; negated, it would address
        // process 1 instead of our group.
        if (sRunsvdir > 0) {
            // runsvdir, its runsv processes and the services share one process group.
            kill(-sRunsvdir, SIGKILL);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                // A positive result is one reaped child and the loop asks again at once; 0 means
                // that children are left but none has ended yet, so it sleeps first. ECHILD means
                // that the last one is gone.
                pid_t r = waitpid(-1, nullptr, WNOHANG);
                if (r < 0 && errno == ECHILD) break;
                if (r <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::error_code ec;
        if (!sDir.empty()) fs::remove_all(sDir, ec);
    }

    void SetUp() override { GlobalLogClearLastLines(); }

    static bool LogHas(const std::string& text) {
        auto lines = GlobalLogLastLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static uint32_t ProcessIdOf(const std::string& name) {
        std::unique_ptr<ServiceHandle> h;
        ServiceStatusInfo st;
        if (GetServiceManager().Open(name, srQueryStatus, h) == 0) h->QueryStatus(st);
        return st.processId;
    }
    // A service that sets a trap says so with a "ready" file in its folder.
    static bool WaitReady(const std::string& name) {
        // The file is not removed when the service stops, so this wait tells something only about
        // the first start of a service in the suite.
        std::string file = sDir + "/" + name + "/ready";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(file);
    }
    static long long MsSince(std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
    }

    static std::string sDir;
    static pid_t sRunsvdir;
    static std::unique_ptr<ServiceManager> sManager;
    TErr err;
};

std::string RunitServices::sDir;
pid_t RunitServices::sRunsvdir = -1;
std::unique_ptr<ServiceManager> RunitServices::sManager;

TEST_F(RunitServices, RunningServiceThatAcceptsTheStopStopsWithinThePoll) {
    EXPECT_EQ(GetServiceState("quick"), kServiceStopped);
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, "quick", true, false));
    EXPECT_TRUE(IsServiceRunning("quick"));
    EXPECT_NE(ProcessIdOf("quick"), 0u);
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "quick", false, false));
    EXPECT_LT(MsSince(t), 8000);
    EXPECT_TRUE(IsServiceStopped("quick"));
    EXPECT_TRUE(IsServiceInstalled("quick"));
    EXPECT_TRUE(err.NoError());
}

TEST_F(RunitServices, PausedServiceIsContinuedAndStopped) {
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, "quick", true, false));
    ASSERT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "quick", soPause, 0), 0);
    EXPECT_TRUE(IsServicePaused("quick"));
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "quick", false, false));
    EXPECT_TRUE(IsServiceStopped("quick"));
    EXPECT_TRUE(err.NoError());
}

TEST_F(RunitServices, ServiceIgnoringTheStopIsKilled) {
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, "stubborn", true, false));
    uint32_t pid = ProcessIdOf("stubborn");
    ASSERT_NE(pid, 0u);
    ASSERT_TRUE(WaitReady("stubborn"));
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "stubborn", false, true));
    EXPECT_TRUE(LogHas("STOP Fail, 1061, Killing PID:" + std::to_string(pid)));
    EXPECT_TRUE(IsServiceStopped("stubborn"));
    EXPECT_EQ(kill(static_cast<pid_t>(pid), 0) == 0 && ProcessIdOf("stubborn") == pid, false);
}

TEST_F(RunitServices, SlowServiceStopsWithinTheWait) {
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, "slow", true, false));
    ASSERT_TRUE(WaitReady("slow"));
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "slow", false, false));
    EXPECT_GE(MsSince(t), 3000);  // it was waited for while stop pending
    EXPECT_TRUE(IsServiceStopped("slow"));
    EXPECT_FALSE(LogHas("Killing PID"));
}

TEST_F(RunitServices, ServiceThatEndsWhenStartedDoesNotStart) {
    EXPECT_FALSE(StartServiceWait(ProcessCancel(), &err, "exiter", true, false));
    EXPECT_EQ(err.XLastError(), kErrServiceStart);
    EXPECT_TRUE(IsServiceStopped("exiter"));
}

TEST_F(RunitServices, DeleteOfAStoppedServiceRemovesIt) {
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "doomed", true, true));
    EXPECT_FALSE(fs::exists(sDir + "/doomed"));
    EXPECT_FALSE(IsServiceInstalled("doomed"));
    EXPECT_TRUE(IsServiceInstalled("quick"));
}

TEST_F(RunitServices, SequencesWithMessages) {
    Strings messages;
    auto collect = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_TRUE(StartServiceEx(ProcessCancel(), &err, "quick", 0, collect, true, 1000));
    EXPECT_EQ(messages, (Strings{"Čekáme na spuštění služby quick", "Služba quick je nainstalovaná.",
                                 "Exe služby: /bin/sleep", "Služba běží quick"}));
    messages.clear();
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "quick", 0, collect, false, 1000, true));
    EXPECT_EQ(messages, Strings{"Čekáme na ukončení služby quick"});
    EXPECT_TRUE(err.NoError());
}

TEST_F(RunitServices, MissingService) {
    Strings messages;
    auto collect = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "nosuch", 0, collect, false, 1000, true));
    EXPECT_EQ(messages, Strings{});
    EXPECT_FALSE(StartServiceEx(ProcessCancel(), &err, "nosuch", 0, collect, false, 1000));
    EXPECT_EQ(messages, Strings{"Služba nosuch není nainstalovaná!"});
    EXPECT_EQ(GetServiceState("nosuch"), -1060);
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "nosuch", true, true));
}

TEST_F(RunitServices, BadInputFailsWithALogLineAndTouchesNothing) {
    for (const char* name : {"../" , "quick/..", "..", ""}) {
        GlobalLogClearLastLines();
        EXPECT_EQ(GetServiceState(name), -winerr::kInvalidName) << name;
        EXPECT_TRUE(LogHas("invalid service name")) << name;
        EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, name, true, true)) << name;
    }
    EXPECT_TRUE(fs::exists(sDir + "/quick/run"));

    auto elsewhere = CreateRunitServiceManager(sDir + "/missing-dir");
    SetServiceManager(elsewhere.get());
    GlobalLogClearLastLines();
    EXPECT_EQ(GetServiceState("quick"), -winerr::kDatabaseDoesNotExist);
    EXPECT_TRUE(LogHas("does not exist"));
    SetServiceManager(sManager.get());

    auto noSv = CreateRunitServiceManager(sDir, sDir + "/no-sv");
    SetServiceManager(noSv.get());
    GlobalLogClearLastLines();
    EXPECT_FALSE(StartServiceWait(ProcessCancel(), &err, "quick", true, false));
    EXPECT_TRUE(LogHas("not found"));
    SetServiceManager(sManager.get());
    EXPECT_TRUE(IsServiceStopped("quick"));
}

}  // namespace
