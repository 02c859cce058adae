// The service control algorithms against a scripted service manager on a fake
// clock: exact poll and time-limit behaviour without waiting.
#include "db/service_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "framework/app_closing.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "platform/last_error.h"

using namespace tresorio;
using namespace tresorio::test;

namespace {

using Strings = std::vector<std::string>;

// A fake clock that raises the application-closing flag at a given time,
// or, with `raise`, that cancel source (the Cancel button of a job).
class ClosingClock : public FakeClock {
public:
    uint64_t closeAt = 0;
    TCancelSource* raise = nullptr;
    void SleepMs(uint32_t ms) override {
        FakeClock::SleepMs(ms);
        if (!closeAt || TickMs() < closeAt) return;
        if (raise) raise->RequestCancel();
        else SetApplicationClosing(true);
    }
};

// A test scripts a service through the fields of the object that Add returns, calls the function
// and then compares up to three traces: the requests in m.calls, the texts in messages and the
// time in Elapsed(). Times are compared exactly, so a change of a poll step or a limit in the
// algorithms shows up here.
class ServiceControlTest : public ::testing::Test {
protected:
    // The log and the last error are global and outlive a test, so both are reset here.
    void SetUp() override {
        GlobalLogClearLastLines();
        SetLastErrorQV(0);
        start = clock.TickMs();
    }

    uint64_t Elapsed() { return clock.TickMs() - start; }
    static bool LogHas(const std::string& text) {
        auto lines = GlobalLogLastLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // The returned function keeps a pointer to the fixture and appends, so a test that checks
    // messages twice clears them in between.
    ServiceMessageProc Collect() {
        return [this](const std::string& m) { messages.push_back(m); };
    }

    // The clock and the manager are declared before the guard that points to them. Members are
    // destroyed in reverse order, so the guard goes first and never refers to a dead object.
    ClosingClock clock;
    FakeServiceManager m;
    // One guard for the clock and the manager; it also takes the closing flag down.
    TScopedServices services{{.clock = &clock, .serviceManager = &m}};
    TErr err;
    Strings messages;
    uint64_t start = 0;
};

// --- state queries ---

TEST_F(ServiceControlTest, StateOfEachKindOfService) {
    // The loop relies on the state constants being consecutive from stopped to paused. Adding "S"
    // again in each round gives it the next state.
    for (int s = kServiceStopped; s <= kServicePaused; ++s) {
        m.Add("S", s);
        EXPECT_EQ(GetServiceState("S"), s);
        EXPECT_EQ(IsServiceRunning("S"), s == kServiceRunning) << s;
        EXPECT_EQ(IsServiceStopped("S"), s == kServiceStopped) << s;
        EXPECT_EQ(IsServicePaused("S"), s == kServicePaused) << s;
        EXPECT_EQ(IsServiceRunningOrPending("S"), s != kServiceStopped) << s;
        EXPECT_TRUE(IsServiceInstalled("S"));
    }
}

// The steps fail in the order connect, open, query, and the first failure gives the result.
// "broken" has a query error of 31, yet it returns -1065 as soon as the connection fails too.
TEST_F(ServiceControlTest, StateIsMinusTheErrorWhenItCannotBeRead) {
    EXPECT_EQ(GetServiceState("missing"), -1060);
    // A negative result also differs from "stopped", so a plain comparison would take an
    // unreadable service for a running one.
    EXPECT_FALSE(IsServiceRunningOrPending("missing"));
    m.Add("denied").openError = 5;
    EXPECT_EQ(GetServiceState("denied"), -5);
    m.Add("broken", kServiceRunning).queryError = 31;
    EXPECT_EQ(GetServiceState("broken"), -31);
    EXPECT_FALSE(IsServiceRunningOrPending("broken"));
    m.connectError = 1065;
    EXPECT_EQ(GetServiceState("broken"), -1065);
}

TEST_F(ServiceControlTest, BadNamesFailWithALogLine) {
    for (const char* name : {"", "a/b", "..", "../S"}) {
        GlobalLogClearLastLines();
        EXPECT_EQ(GetServiceState(name), -123) << name;
        EXPECT_TRUE(LogHas("invalid service name")) << name;
    }
}

TEST_F(ServiceControlTest, InstalledResetsTheLastErrorOnlyForAMissingService) {
    // A leftover value is planted first, so that the 0 below proves a reset and not just an
    // untouched error.
    SetLastErrorQV(77);
    EXPECT_FALSE(IsServiceInstalled("missing"));
    EXPECT_EQ(GetLastErrorQV(), 0);
    m.Add("denied").openError = 5;
    EXPECT_FALSE(IsServiceInstalled("denied"));
    EXPECT_EQ(GetLastErrorQV(), 5);
}

// A quoted path ends at the closing quote, or at the end of the text if there is none. An unquoted
// one ends after ".exe" in either case, but not inside "My.exeFiles", where more letters follow.
// Without ".exe" the whole text is taken, so "-forever" stays part of the unquoted Linux path.
TEST_F(ServiceControlTest, ExecutableOfACommandLine) {
    struct {
        const char* commandLine;
        const char* exe;
    } cases[] = {
        {"\"C:\\Program Files\\Firebird\\bin\\fbserver.exe\" -s KorviInstance",
         "C:\\Program Files\\Firebird\\bin\\fbserver.exe"},
        {"  C:\\Firebird\\bin\\fbguard.exe -s x  ", "C:\\Firebird\\bin\\fbguard.exe"},
        {"C:\\My.exeFiles\\fbserver.EXE -a", "C:\\My.exeFiles\\fbserver.EXE"},
        {"C:\\Firebird\\bin\\fbserver.exe", "C:\\Firebird\\bin\\fbserver.exe"},
        {"/opt/firebird/bin/fbguard -forever", "/opt/firebird/bin/fbguard -forever"},
        {"\"/opt/firebird/bin/fbguard\" -forever", "/opt/firebird/bin/fbguard"},
        {"\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ServiceExecutableFromCommandLine(c.commandLine), c.exe) << c.commandLine;
}

TEST_F(ServiceControlTest, BinaryPath) {
    m.Add("S");
    EXPECT_EQ(GetServiceBinaryPath("S"), "/opt/korvi/bin/server");
    EXPECT_EQ(GetServiceBinaryPath("missing"), "");
}

// --- one control request ---

TEST_F(ServiceControlTest, StopThatIsAcceptedEndsWithinThePoll) {
    m.Add("S", kServiceRunning).stopDelayMs = 500;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 0), 0);
    EXPECT_EQ(Elapsed(), 600u);  // reads at 0, 200, 400, 600
    EXPECT_TRUE(IsServiceStopped("S"));
    EXPECT_TRUE(err.NoError());
}

TEST_F(ServiceControlTest, FailedStatusReadEndsTheWaitWithTheRequestsResult) {
    auto& s = m.Add("S", kServiceRunning);
    s.stopDelayMs = FakeServiceManager::kNever;
    s.queryFailures = 1;  // the first poll after the accepted stop
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 0), 0);
    EXPECT_EQ(Elapsed(), 0u);
    EXPECT_EQ(GetServiceState("S"), kServiceStopPending);
}

TEST_F(ServiceControlTest, RefusedStopKillsTheProcessWithForce) {
    for (int force : {1, 2}) {
        GlobalLogClearLastLines();
        m.calls.clear();
        m.Add("S", kServiceRunning).refuse[soStop] = 1061;
        EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, force), 0) << force;
        EXPECT_EQ(m.calls, (Strings{"stop S", "kill S 4321"}));
        EXPECT_TRUE(LogHas("STOP Fail, 1061, Killing PID:4321"));
        EXPECT_TRUE(IsServiceStopped("S"));
    }
}

TEST_F(ServiceControlTest, RefusedStopWithoutForceFails) {
    m.Add("S", kServiceRunning).refuse[soStop] = 1061;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 0), 1061);
    EXPECT_EQ(m.calls, (Strings{"stop S"}));
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_FALSE(LogHas("Killing PID"));
}

TEST_F(ServiceControlTest, KilledProcessThatDoesNotGoDownFails) {
    auto& s = m.Add("S", kServiceRunning);
    s.refuse[soStop] = 1061;
    s.survivesKill = true;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 1), 1061);
    EXPECT_EQ(Elapsed(), 500u);
    EXPECT_EQ(err.XLastError(), 113);
}

TEST_F(ServiceControlTest, StillStopPendingAtTheLimit) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 1), 1061);
    EXPECT_EQ(Elapsed(), 8200u);
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_EQ(m.calls, (Strings{"stop S"}));

    m.Add("T", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "T", soStop, 2), 0);
    EXPECT_EQ(m.calls.back(), "kill T 4321");
    EXPECT_TRUE(LogHas("STOP Fail, 1061, Killing PID:4321"));
}

TEST_F(ServiceControlTest, ErrorCodesByOperation) {
    struct {
        ServiceOp op;
        int code;
    } cases[] = {{soStop, 113}, {soKill, 113}, {soStart, 112}, {soPause, 153}, {soContinue, 153}};
    for (const auto& c : cases) {
        TErr e;
        EXPECT_EQ(ServiceControlEx(ProcessCancel(), &e, 8000, "missing", c.op, 0), 1060);
        EXPECT_EQ(e.XLastError(), c.code);
        EXPECT_EQ(e.XLastErrorExtraText().rfind("missing", 0), 0u) << e.XLastErrorExtraText();
        EXPECT_EQ(GetLastErrorQV(), 0);  // taken by the error object
    }
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), nullptr, 8000, "missing", soStop, 0), 1060);
}

TEST_F(ServiceControlTest, StopOfAStoppedServiceIsRefusedWithoutSystemError) {
    m.Add("S", kServiceStopped);
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 0), 1061);  // 1062 reset, so "cannot accept"
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_EQ(err.XLastErrorExtraText(), "S");
}

TEST_F(ServiceControlTest, PauseContinueStart) {
    m.Add("S", kServiceRunning);
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soPause, 0), 0);
    EXPECT_TRUE(IsServicePaused("S"));
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soContinue, 0), 0);
    EXPECT_TRUE(IsServiceRunning("S"));
    EXPECT_TRUE(ServiceStop(ProcessCancel(), &err, "S", 0, 0));
    EXPECT_TRUE(IsServiceStopped("S"));
    m.Get("S").startDelayMs = 300;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStart, 0), 0);
    EXPECT_TRUE(IsServiceRunning("S"));
    EXPECT_TRUE(err.NoError());
}

TEST_F(ServiceControlTest, ServiceThatEndsWhenStartedFailsAfterTheLimit) {
    m.Add("S").exitsWhenStarted = true;
    EXPECT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStart, 0), 1061);
    EXPECT_EQ(Elapsed(), 8200u);
    EXPECT_EQ(err.XLastError(), 112);
}

TEST_F(ServiceControlTest, ClosingEndsTheWaitEarly) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    clock.closeAt = start + 1000;
    EXPECT_NE(ServiceControlEx(ProcessCancel(), &err, 8000, "S", soStop, 2), 0);
    EXPECT_EQ(Elapsed(), 1000u);
    EXPECT_EQ(m.calls, (Strings{"stop S"}));
}

// --- stop and wait ---

TEST_F(ServiceControlTest, StopServiceWaitStopsWithoutDeleting) {
    m.Add("S", kServiceRunning).stopDelayMs = 300;
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "S", false, false));
    EXPECT_TRUE(m.Has("S"));
    EXPECT_EQ(m.calls, (Strings{"stop S"}));
    EXPECT_TRUE(err.NoError());
}

TEST_F(ServiceControlTest, StopServiceWaitDeletesAStoppedServiceAtOnce) {
    m.Add("S", kServiceStopped);
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "S", true, true));
    EXPECT_FALSE(m.Has("S"));
    EXPECT_EQ(m.calls, (Strings{"delete S"}));
    EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(ServiceControlTest, StopServiceWaitStopsThenDeletes) {
    m.Add("S", kServiceRunning).stopDelayMs = 300;
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "S", true, false));
    EXPECT_EQ(m.calls, (Strings{"stop S", "delete S"}));
}

TEST_F(ServiceControlTest, StopServiceWaitMissingIsDone) {
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "missing", true, true));
    EXPECT_TRUE(err.NoError());
}

TEST_F(ServiceControlTest, StopServiceWaitFailures) {
    m.Add("S", kServiceRunning);
    m.connectError = 1065;
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, "S", true, false));
    EXPECT_EQ(err.XLastError(), 152);
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, "S", false, false));
    EXPECT_EQ(err.XLastError(), 113);
    m.connectError = 0;
    TErr bad;
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &bad, "../S", false, false));  // never "nothing to stop"
    EXPECT_EQ(bad.XLastError(), 113);
    EXPECT_EQ(m.calls, Strings{});
}

TEST_F(ServiceControlTest, UnreadableStatusIsRetriedEvery100msUntil9s) {
    m.Add("S", kServiceRunning).queryError = 31;
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, "S", false, true));
    EXPECT_EQ(Elapsed(), 9100u);
    EXPECT_EQ(m.Get("S").queries, 91);
    EXPECT_EQ(err.XLastError(), 113);
}

TEST_F(ServiceControlTest, PausedServiceIsContinuedBeforeItStops) {
    m.Add("S", kServicePaused);
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "S", false, false));
    EXPECT_EQ(m.calls, (Strings{"continue S", "stop S"}));
}

TEST_F(ServiceControlTest, ServiceIgnoringStopIsKilledAfter8s) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, "S", true, true));
    EXPECT_EQ(m.calls, (Strings{"stop S", "stop S", "kill S 4321", "delete S"}));
    EXPECT_TRUE(LogHas("STOP Fail, 1061, Killing PID:4321"));
    EXPECT_GT(Elapsed(), 8000u);
    EXPECT_LE(Elapsed(), 9000u);
    EXPECT_TRUE(err.NoError());
}

TEST_F(ServiceControlTest, ServiceIgnoringStopWithoutForceFailsAfter9s) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, "S", false, false));
    EXPECT_EQ(m.calls, (Strings{"stop S"}));
    EXPECT_GT(Elapsed(), 9000u);
    EXPECT_EQ(err.XLastError(), 113);
}

TEST_F(ServiceControlTest, StopServiceWaitGivesUpWhenClosing) {
    m.Add("S", kServiceRunning).queryError = 31;
    clock.closeAt = start + 500;
    EXPECT_FALSE(StopServiceWait(ProcessCancel(), &err, "S", false, true));
    EXPECT_EQ(Elapsed(), 500u);
    // A wait cut short is no service that cannot be stopped.
    EXPECT_TRUE(err.NoError()) << err.EStr();
}

// --- start and wait ---

TEST_F(ServiceControlTest, StartServiceWait) {
    m.Add("R", kServiceRunning);
    EXPECT_TRUE(StartServiceWait(ProcessCancel(), &err, "R", true, false));
    EXPECT_EQ(m.calls, Strings{});
    EXPECT_FALSE(StartServiceWait(ProcessCancel(), &err, "R", false, false));  // already running
    EXPECT_EQ(err.XLastError(), 112);

    TErr e2;
    m.Add("S").startDelayMs = 400;
    EXPECT_TRUE(StartServiceWait(ProcessCancel(), &e2, "S", true, false));
    EXPECT_TRUE(IsServiceRunning("S"));
    EXPECT_TRUE(e2.NoError());

    EXPECT_FALSE(StartServiceWait(ProcessCancel(), &e2, "missing", true, false));
    EXPECT_EQ(e2.XLastError(), 112);
}

TEST_F(ServiceControlTest, StartServiceWaitStopsFirst) {
    m.Add("S", kServiceRunning);
    EXPECT_TRUE(StartServiceWait(ProcessCancel(), &err, "S", false, true));
    EXPECT_EQ(m.calls, (Strings{"stop S", "start S"}));
}

TEST_F(ServiceControlTest, StartServiceWaitOfAServiceThatEndsAtOnce) {
    m.Add("S").exitsWhenStarted = true;
    EXPECT_FALSE(StartServiceWait(ProcessCancel(), &err, "S", true, false));
    EXPECT_EQ(Elapsed(), 8200u);
    EXPECT_EQ(err.XLastError(), 112);
}

// --- stop sequence ---

TEST_F(ServiceControlTest, StopServiceExMissingIsSilentSuccess) {
    err.AddError(999, "earlier");
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "missing", 500, Collect(), false, 1000, true));
    EXPECT_EQ(messages, Strings{});
    EXPECT_EQ(err.XLastError(), 999);
    EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(ServiceControlTest, StopServiceExFirstAttempt) {
    m.Add("S", kServiceRunning).stopDelayMs = 300;
    err.AddError(999, "earlier");
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "S", 500, Collect(), false, 1000, false));
    EXPECT_EQ(messages, Strings{"Čekáme na ukončení služby S"});
    EXPECT_EQ(err.XLastError(), 999);
    EXPECT_EQ(Elapsed(), 400u + 500u);
}

TEST_F(ServiceControlTest, StopServiceExKillsOnTheThirdAttempt) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    err.AddError(999, "earlier");
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "S", 0, Collect(), false, 1000, true));
    EXPECT_EQ(messages, (Strings{"Čekáme na ukončení služby S", "Pokus o ukončení 2 S",
                                 "Pokus o ukončení 3 [kill] S"}));
    EXPECT_EQ(m.calls, (Strings{"stop S", "stop S", "stop S", "kill S 4321"}));
    // The failed attempts leave nothing behind; the caller's error is back.
    EXPECT_EQ(err.XLastError(), 999);
    EXPECT_EQ(err.ErrCounter(), 1);
}

TEST_F(ServiceControlTest, StopServiceExThatFailsKeepsOnlyItsOwnErrors) {
    m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever;
    err.AddError(999, "earlier");
    EXPECT_FALSE(StopServiceEx(ProcessCancel(), &err, "S", 0, Collect(), false, 1000, false));
    EXPECT_EQ(messages, (Strings{"Čekáme na ukončení služby S", "Pokus o ukončení 2 S", "Pokus o ukončení 3 S",
                                 "Pokus o ukončení selhal S"}));
    EXPECT_EQ(err.XFirstError(), 113);
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_EQ(err.ErrCounter(), 3);
}

TEST_F(ServiceControlTest, StopServiceExAccessDeniedEndsAtOnce) {
    m.Add("S", kServiceRunning).refuse[soStop] = 5;
    EXPECT_FALSE(StopServiceEx(ProcessCancel(), &err, "S", 500, Collect(), true, 1000, true));
    EXPECT_EQ(messages, Strings{"Čekáme na ukončení služby S"});  // no status lines either
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_EQ(Elapsed(), 0u);
}

// A service that is stopped when its stop request comes back refused has
// stopped all the same: the ladder looks before it gives up, after the
// first request and after the second. (The first request of the second case
// is not answered in time: the service stays stop pending.)
TEST_F(ServiceControlTest, StopServiceExLooksBeforeTakingAccessDeniedAsFailure) {
    struct Case {
        const char* refusedAt;  // the message before the request that is refused
        Strings messages;
    } cases[] = {
        {"Čekáme na ukončení služby S", {"Čekáme na ukončení služby S"}},
        {"Pokus o ukončení 2 S", {"Čekáme na ukončení služby S", "Pokus o ukončení 2 S"}},
    };
    for (const Case& c : cases) {
        messages.clear();
        auto& s = m.Add("S", kServiceRunning);
        s.stopDelayMs = FakeServiceManager::kNever;
        err.ClearError();
        err.AddError(999, "earlier");
        auto refuseThere = [&](const std::string& text) {
            messages.push_back(text);
            if (text != c.refusedAt) return;
            s.refuse[soStop] = 5;  // refused, and stopped by someone else meanwhile
            s.stateWhenRefusing = kServiceStopped;
        };
        EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "S", 0, refuseThere, false, 1000, false)) << c.refusedAt;
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(err.XLastError(), 999);  // the caller's errors are back
    }
}

TEST_F(ServiceControlTest, StopServiceExWithStatusLines) {
    m.Add("S", kServiceRunning);
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, "S", 0, Collect(), true, 1000, false));
    EXPECT_EQ(messages, (Strings{"Čekáme na ukončení služby S", "Služba S je nainstalovaná.",
                                 "Exe služby: /opt/korvi/bin/server", "Služba je zastavena S"}));
}

TEST_F(ServiceControlTest, StopServiceExOfABadNameFails) {
    EXPECT_FALSE(StopServiceEx(ProcessCancel(), &err, "a/../b", 0, Collect(), false, 1000, true));
    EXPECT_EQ(err.XLastError(), 113);
    EXPECT_EQ(messages, Strings{});
}

// --- start sequence ---

TEST_F(ServiceControlTest, StartServiceExMissing) {
    EXPECT_FALSE(StartServiceEx(ProcessCancel(), &err, "missing", 500, Collect(), false, 1000));
    EXPECT_EQ(messages, Strings{"Služba missing není nainstalovaná!"});
}

TEST_F(ServiceControlTest, StartServiceExStarts) {
    m.Add("S").startDelayMs = 300;
    err.AddError(999, "earlier");
    EXPECT_TRUE(StartServiceEx(ProcessCancel(), &err, "S", 500, Collect(), false, 1000));
    EXPECT_EQ(messages, Strings{"Čekáme na spuštění služby S"});
    EXPECT_EQ(err.XLastError(), 999);
}

TEST_F(ServiceControlTest, StartServiceExContinuesAPausedService) {
    m.Add("S", kServicePaused);
    err.AddError(999, "earlier");
    EXPECT_TRUE(StartServiceEx(ProcessCancel(), &err, "S", 0, Collect(), false, 1000));
    EXPECT_EQ(messages, (Strings{"Čekáme na pokračování služby S", "Čekáme na spuštění služby S"}));
    EXPECT_EQ(m.calls, (Strings{"continue S", "start S"}));
    EXPECT_EQ(err.XLastError(), 999);  // the start refused as already running leaves no error
}

TEST_F(ServiceControlTest, StartServiceExRetriesAndGivesUp) {
    m.Add("S").exitsWhenStarted = true;
    EXPECT_FALSE(StartServiceEx(ProcessCancel(), &err, "S", 0, Collect(), true, 1000));
    EXPECT_EQ(messages, (Strings{"Čekáme na spuštění služby S", "Pokus o spuštění 2 S", "Pokus o spuštění 3 S",
                                 "Pokusy o spuštění selhaly S", "Služba S je nainstalovaná.",
                                 "Exe služby: /opt/korvi/bin/server", "Služba je zastavena S"}));
    EXPECT_EQ(err.XLastError(), 112);
}

TEST_F(ServiceControlTest, StartServiceExAccessDeniedEndsAtOnce) {
    m.Add("S").refuse[soStart] = 5;
    EXPECT_FALSE(StartServiceEx(ProcessCancel(), &err, "S", 0, Collect(), true, 1000));
    EXPECT_EQ(messages, Strings{"Čekáme na spuštění služby S"});
}

TEST_F(ServiceControlTest, StatusLines) {
    m.Add("P", kServicePaused);
    LogServiceStatus("P", Collect());
    LogServiceStatus("missing", Collect());
    // An empty callback is accepted and adds nothing: the four lines below come from the two calls
    // before it.
    LogServiceStatus("P", nullptr);
    EXPECT_EQ(messages, (Strings{"Služba P je nainstalovaná.", "Exe služby: /opt/korvi/bin/server",
                                 "Služba je pozastavena P", "Služba missing není nainstalovaná."}));
    messages.clear();
    m.Add("R", kServiceRunning);
    LogServiceStatus("R", Collect());
    EXPECT_EQ(messages.back(), "Služba běží R");
}

}  // namespace

namespace {

// Each wait of the service control hears the cancel of the job it is handed,
// and only that one: a raised process-wide cancel does not cut it.
TEST_F(ServiceControlTest, EachWaitHearsTheJobsOwnCancel) {
    struct Case {
        const char* name;
        std::function<void(FakeServiceManager&)> arrange;
        std::function<void(const TCancelSource&, TErr&)> wait;
    } cases[] = {
        {"control request", [](FakeServiceManager& m) { m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever; },
         [](const TCancelSource& c, TErr& e) { ServiceControlEx(c, &e, 8000, "S", soStop, 0); }},
        {"stop and wait", [](FakeServiceManager& m) { m.Add("S", kServiceRunning).queryError = 31; },
         [](const TCancelSource& c, TErr& e) { StopServiceWait(c, &e, "S", false, true); }},
        {"start and wait", [](FakeServiceManager& m) { m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever; },
         [](const TCancelSource& c, TErr& e) { StartServiceWait(c, &e, "S", false, true); }},
        {"stop ladder", [](FakeServiceManager& m) { m.Add("S", kServiceRunning).stopDelayMs = FakeServiceManager::kNever; },
         [](const TCancelSource& c, TErr& e) { StopServiceEx(c, &e, "S", 10000, nullptr, false, 10000, false); }},
        {"start ladder", [](FakeServiceManager& m) { m.Add("S", kServiceStopped); },
         [](const TCancelSource& c, TErr& e) { StartServiceEx(c, &e, "S", 10000, nullptr, false, 10000); }},
        {"sleep", [](FakeServiceManager&) {}, [](const TCancelSource& c, TErr&) { SleepUnlessCancelled(c, 10000); }},
    };
    for (const Case& c : cases) {
        for (bool own : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (own ? ": the job's cancel" : ": the process cancel"));
            FakeServiceManager fresh;
            TScopedServices scoped{{.clock = &clock, .serviceManager = &fresh}};
            c.arrange(fresh);
            TCancelSource job;
            clock.raise = own ? &job : &ProcessCancel();
            const uint64_t begin = clock.TickMs();
            clock.closeAt = begin + 500;
            TErr e;
            c.wait(job, e);
            const uint64_t spent = clock.TickMs() - begin;
            if (own) EXPECT_LT(spent, 1000u);
            else EXPECT_GE(spent, 5000u);
            clock.closeAt = 0;
            clock.raise = nullptr;
            ProcessCancel().Reset();
        }
    }
}

}  // namespace
