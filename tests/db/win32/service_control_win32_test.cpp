// Service control against real Windows services (tests/helpers/win32/
// test_service) registered in the system's service manager for this run.
//
// Under Wine a killed service process is never noticed (the manager keeps
// showing its last state) and dependencies are not honoured, so no case here
// relies on either: the stop and start order of the callers is explicit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "db/service_control.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
// The system's headers last: their macros would rename the registry's roots.
#include "platform/win32/wide.h"
#include "support/proc_child.h"

using namespace tresorio;

namespace {

using test::LogHas;

// Services of this run, named apart from any other run's.
std::string Named(const char* role) { return "TresorioTest" + std::to_string(GetCurrentProcessId()) + role; }

const struct {
    const char* role;
    const char* mode;
} kServices[] = {{"Quick", "normal"}, {"Stubborn", "hang"}, {"Doomed", "normal"}, {"Switch", "normal"}};

std::wstring ServiceProgram() {
    const std::wstring path = Wide(std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/test_service.exe");
    wchar_t full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return std::wstring(full, n);
}

class WindowsServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(scm, nullptr) << GetLastError();
        for (const auto& s : kServices) {
            const std::wstring command = L"\"" + ServiceProgram() + L"\" " + Wide(s.mode);
            SC_HANDLE h = CreateServiceW(scm, Wide(Named(s.role)).c_str(), Wide(Named(s.role)).c_str(),
                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr,
                                         nullptr);
            ASSERT_NE(h, nullptr) << s.role << " " << GetLastError();
            CloseServiceHandle(h);
        }
        CloseServiceHandle(scm);
        sManager = CreateServiceManager("", "");
        SetServiceManager(sManager.get());
    }

    // Whatever still runs is ended, then every service of this run removed.
    static void TearDownTestSuite() {
        SetServiceManager(nullptr);
        sManager.reset();
        SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        for (const auto& s : kServices) {
            SC_HANDLE h = OpenServiceW(scm, Wide(Named(s.role)).c_str(), SERVICE_ALL_ACCESS);
            if (!h) continue;
            SERVICE_STATUS_PROCESS st{};
            DWORD needed = 0;
            if (QueryServiceStatusEx(h, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof st, &needed))
                test::EndChild(static_cast<int>(st.dwProcessId));
            DeleteService(h);
            CloseServiceHandle(h);
        }
        CloseServiceHandle(scm);
    }

    void SetUp() override { GlobalLogClearLastLines(); }

    static uint32_t ProcessIdOf(const std::string& name) {
        std::unique_ptr<ServiceHandle> h;
        ServiceStatusInfo st;
        if (GetServiceManager().Open(name, srQueryStatus, h) == 0) h->QueryStatus(st);
        return st.processId;
    }

    static std::unique_ptr<ServiceManager> sManager;
    TErr err;
};

std::unique_ptr<ServiceManager> WindowsServices::sManager;

// The numbers the callers' texts depend on come straight from the system.
TEST_F(WindowsServices, ErrorNumbersOfTheSystem) {
    const std::string quick = Named("Quick");
    std::unique_ptr<ServiceHandle> h;
    EXPECT_EQ(GetServiceManager().Open("NoSuchTresorioService", srQueryStatus, h), 1060);
    EXPECT_EQ(GetServiceState("NoSuchTresorioService"), -1060);
    EXPECT_FALSE(IsServiceInstalled("NoSuchTresorioService"));
    EXPECT_EQ(GetServiceManager().Open("bad/name", srQueryStatus, h), 123);

    ASSERT_EQ(GetServiceManager().Open(quick, srAllAccess, h), 0);
    EXPECT_EQ(h->Control(ServiceControlCode::Stop), 1062);  // not started
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, quick, false, false));
    EXPECT_EQ(h->Start(), 1056);  // already running
    EXPECT_EQ(GetLastErrorQV(), 1056);
    EXPECT_EQ(h->TerminateProcess(ProcessIdOf(quick) + 4), 87);  // not the service's own process
    ASSERT_TRUE(StopServiceWait(ProcessCancel(), &err, quick, false, false));
    EXPECT_TRUE(err.NoError());

    std::unique_ptr<ServiceHandle> queryOnly;
    ASSERT_EQ(GetServiceManager().Open(quick, srQueryStatus, queryOnly), 0);
    EXPECT_EQ(queryOnly->Start(), 5);  // a right not asked for
}

TEST_F(WindowsServices, StartPauseContinueAndStop) {
    const std::string quick = Named("Quick");
    EXPECT_EQ(GetServiceState(quick), kServiceStopped);
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, quick, true, false));
    EXPECT_TRUE(IsServiceRunning(quick));
    EXPECT_NE(ProcessIdOf(quick), 0u);
    ASSERT_EQ(ServiceControlEx(ProcessCancel(), &err, 8000, quick, soPause, 0), 0);
    EXPECT_TRUE(IsServicePaused(quick));
    // A paused service is continued before it is stopped.
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, quick, false, false));
    EXPECT_TRUE(IsServiceStopped(quick));
    EXPECT_TRUE(IsServiceInstalled(quick));
    EXPECT_TRUE(err.NoError()) << err.XLastError();
}

TEST_F(WindowsServices, BinaryPathOfTheService) {
    EXPECT_TRUE(SameText(GetServiceBinaryPath(Named("Quick")), Narrow(ServiceProgram())))
        << GetServiceBinaryPath(Named("Quick"));
    EXPECT_EQ(GetServiceBinaryPath("NoSuchTresorioService"), "");
}

TEST_F(WindowsServices, DeleteOfAStoppedServiceRemovesIt) {
    EXPECT_TRUE(StopServiceWait(ProcessCancel(), &err, Named("Doomed"), true, true));
    EXPECT_FALSE(IsServiceInstalled(Named("Doomed")));
    EXPECT_TRUE(IsServiceInstalled(Named("Quick")));
}

TEST_F(WindowsServices, SequencesWithMessages) {
    const std::string name = Named("Switch");
    std::vector<std::string> messages;
    auto collect = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_TRUE(StartServiceEx(ProcessCancel(), &err, name, 0, collect, false, 1000));
    EXPECT_EQ(messages, std::vector<std::string>{"Čekáme na spuštění služby " + name});
    EXPECT_TRUE(IsServiceRunning(name));
    messages.clear();
    EXPECT_TRUE(StopServiceEx(ProcessCancel(), &err, name, 0, collect, false, 1000, true));
    EXPECT_EQ(messages, std::vector<std::string>{"Čekáme na ukončení služby " + name});
    EXPECT_TRUE(err.NoError());
}

// A server that hangs while closing stays STOP_PENDING: the wait hears the
// cancel, a second stop is refused with 1061, and with force its process is
// ended after 8 s (on the test clock). Wine does not notice that end, so the
// result of the ladder is not asked for here, only what it did.
TEST_F(WindowsServices, AServiceHangingInStopPending) {
    const std::string name = Named("Stubborn");
    ASSERT_TRUE(StartServiceWait(ProcessCancel(), &err, name, true, false));
    const uint32_t pid = ProcessIdOf(name);
    ASSERT_NE(pid, 0u);
    // Held from here, so that its exit code can be read once it has gone.
    TWinHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    ASSERT_TRUE(process.Valid()) << GetLastError();
    {
        test::ScopedFakeClock clock;
        clock.clock.onSleep = [](uint64_t slept) {
            if (slept >= 1000) ProcessCancel().RequestCancel();
        };
        EXPECT_NE(ServiceControlEx(ProcessCancel(), &err, 8000, name, soStop, 2), 0);
        EXPECT_LT(clock.clock.Slept(), 1500u) << "the wait did not hear the cancel";
        ProcessCancel().Reset();
    }
    EXPECT_EQ(GetServiceState(name), kServiceStopPending);
    std::unique_ptr<ServiceHandle> h;
    ASSERT_EQ(GetServiceManager().Open(name, srStop, h), 0);
    EXPECT_EQ(h->Control(ServiceControlCode::Stop), 1061);
    {
        test::ScopedFakeClock clock;
        StopServiceWait(ProcessCancel(), &err, name, false, true);
        EXPECT_GT(clock.clock.Slept(), 8000u);
    }
    EXPECT_TRUE(LogHas("Killing PID:" + std::to_string(pid)));
    EXPECT_TRUE(test::WaitUntil([&] { return test::ProcessGone(static_cast<int>(pid)); }));
    // Ended as a stopped service ends: exit code 0.
    ASSERT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    DWORD code = 259;
    ASSERT_TRUE(GetExitCodeProcess(process.Get(), &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
