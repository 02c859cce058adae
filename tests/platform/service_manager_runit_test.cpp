// The runit backend on service folders that no runsvdir watches: bad names,
// missing folders, foreign supervise folders, a missing sv, and the answers
// that need no running supervisor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/last_error.h"
#include "platform/service_manager.h"

using namespace tresorio;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own empty service
// directory and no service carries over.
class RunitBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tresorio-runit-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so the template must be a writable
        // array and is copied to fDir only after the call. If it fails, the assertion leaves SetUp
        // and the test body does not run.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fManager = CreateRunitServiceManager(fDir);
    }
    void TearDown() override { fs::remove_all(fDir); }

    std::string AddService(const std::string& name, const std::string& run = "#!/bin/sh\nexec /bin/sleep 1000\n") {
        fs::create_directories(fDir + "/" + name);
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before its mode is set to owner-only read, write and execute.
        std::ofstream(fDir + "/" + name + "/run") << run;
        fs::permissions(fDir + "/" + name + "/run", fs::perms::owner_all);
        return fDir + "/" + name;
    }

    int Open(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& h) {
        return fManager->Open(name, rights, h);
    }

    std::string fDir;
    std::unique_ptr<ServiceManager> fManager;
};

TEST_F(RunitBackendTest, BadNamesAreRefusedWithALogReason) {
    AddService("real");
    // With "real" present, "real/.." names a path that exists, so a mere check for existence would
    // let it through; the name itself has to be refused.
    for (const char* name : {"", "real/..", "../real", "..", "a/b", ".real", "-real"}) {
        std::unique_ptr<ServiceHandle> h;
        EXPECT_EQ(Open(name, srAllAccess, h), winerr::kInvalidName) << name;
        EXPECT_EQ(GetLastErrorQV(), winerr::kInvalidName);
        EXPECT_EQ(h, nullptr);
        EXPECT_NE(TakeServiceFailureDetail().find("invalid service name"), std::string::npos) << name;
    }
}

TEST_F(RunitBackendTest, MissingServiceDirectory) {
    // Creating a manager on a missing directory still yields an object; the error comes from
    // Connect, and equally from Open without a successful Connect before it.
    auto m = CreateRunitServiceManager(fDir + "/nowhere");
    EXPECT_EQ(m->Connect(false), winerr::kDatabaseDoesNotExist);
    EXPECT_NE(TakeServiceFailureDetail().find("does not exist"), std::string::npos);
    std::unique_ptr<ServiceHandle> h;
    EXPECT_EQ(m->Open("x", srQueryStatus, h), winerr::kDatabaseDoesNotExist);
    EXPECT_EQ(CreateRunitServiceManager("")->Connect(false), winerr::kDatabaseDoesNotExist);
}

TEST_F(RunitBackendTest, MissingServiceAndFolderWithoutRunScript) {
    std::unique_ptr<ServiceHandle> h;
    EXPECT_EQ(Open("nothing", srQueryStatus, h), winerr::kServiceDoesNotExist);
    EXPECT_EQ(TakeServiceFailureDetail(), "");  // an ordinary answer, no log line
    // The folder now exists but gets the same answer as a missing one: the run script is what
    // makes a folder a service.
    fs::create_directories(fDir + "/norun");
    EXPECT_EQ(Open("norun", srQueryStatus, h), winerr::kServiceDoesNotExist);
}

TEST_F(RunitBackendTest, UnsupervisedServiceIsStoppedAndCannotStart) {
    AddService("idle");
    std::unique_ptr<ServiceHandle> h;
    // The handle holds all rights, so the refusals below come from the absent supervisor and not
    // from access checks.
    ASSERT_EQ(Open("idle", srAllAccess, h), 0);
    ServiceStatusInfo st;
    ASSERT_EQ(h->QueryStatus(st), 0);
    EXPECT_EQ(st.state, kServiceStopped);
    EXPECT_EQ(st.processId, 0u);
    EXPECT_EQ(h->Control(ServiceControlCode::Stop), winerr::kServiceNotActive);
    EXPECT_EQ(h->Start(), winerr::kServiceRequestTimeout);  // no runsv to start it
    EXPECT_NE(TakeServiceFailureDetail().find("supervise/ok"), std::string::npos);
}

TEST_F(RunitBackendTest, RightsNotAskedForAreRefused) {
    AddService("idle");
    std::unique_ptr<ServiceHandle> h;
    // Rights are fixed when the handle is opened: with srQueryStatus alone, starting, deleting and
    // reading the configuration are each refused, and the folder stays on disk.
    ASSERT_EQ(Open("idle", srQueryStatus, h), 0);
    EXPECT_EQ(h->Start(), winerr::kAccessDenied);
    EXPECT_EQ(h->Delete(), winerr::kAccessDenied);
    std::string cmd;
    EXPECT_EQ(h->QueryCommandLine(cmd), winerr::kAccessDenied);
    EXPECT_TRUE(fs::exists(fDir + "/idle"));
}

TEST_F(RunitBackendTest, CommandLineOfTheRunScript) {
    // The redirection line is passed over, "chpst -u firebird" is dropped, and the program that
    // chpst would run comes back in quotes with its argument "-forever" unquoted after it.
    AddService("fb", "#!/bin/sh\nexec 2>&1\nexec chpst -u firebird /opt/firebird/bin/fbguard -forever\n");
    std::unique_ptr<ServiceHandle> h;
    ASSERT_EQ(Open("fb", srQueryConfig, h), 0);
    std::string cmd;
    ASSERT_EQ(h->QueryCommandLine(cmd), 0);
    EXPECT_EQ(cmd, "\"/opt/firebird/bin/fbguard\" -forever");
}

TEST_F(RunitBackendTest, DeleteRemovesOnlyThatStoppedService) {
    AddService("gone");
    // "gone2" begins with "gone", so a deletion that matched by prefix would take it too.
    AddService("gone2");
    std::unique_ptr<ServiceHandle> h;
    ASSERT_EQ(Open("gone", srAllAccess, h), 0);
    EXPECT_EQ(h->Delete(), 0);
    EXPECT_FALSE(fs::exists(fDir + "/gone"));
    EXPECT_TRUE(fs::exists(fDir + "/gone2/run"));
    size_t left = 0;
    // The iterator also returns dot names, apart from "." and "..", so a folder merely renamed to
    // a hidden name would raise the count to 2.
    for (auto& e : fs::directory_iterator(fDir)) (void)e, ++left;
    EXPECT_EQ(left, 1u);  // no hidden leftovers
}

TEST_F(RunitBackendTest, ForeignSuperviseFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    std::string path = AddService("foreign");
    fs::create_directories(path + "/supervise");
    ASSERT_EQ(chown((path + "/supervise").c_str(), 65534, 65534), 0);
    std::unique_ptr<ServiceHandle> h;
    // Ownership is checked while opening, so even a request for status alone yields no usable
    // answer.
    EXPECT_EQ(Open("foreign", srQueryStatus, h), winerr::kAccessDenied);
    EXPECT_NE(TakeServiceFailureDetail().find("belongs to user 65534"), std::string::npos);
}

TEST_F(RunitBackendTest, MissingSvTool) {
    AddService("idle");
    // Open succeeds without the tool; its absence shows only at Start, as kFileNotFound instead of
    // the timeout an unsupervised service gives when sv is there.
    auto m = CreateRunitServiceManager(fDir, fDir + "/no-such-sv");
    std::unique_ptr<ServiceHandle> h;
    ASSERT_EQ(m->Open("idle", srAllAccess, h), 0);
    EXPECT_EQ(h->Start(), winerr::kFileNotFound);
    EXPECT_EQ(GetLastErrorQV(), winerr::kFileNotFound);
    EXPECT_NE(TakeServiceFailureDetail().find("not found"), std::string::npos);
    ServiceStatusInfo st;  // the status needs no sv: runsv's own record is read
    EXPECT_EQ(h->QueryStatus(st), 0);
    EXPECT_EQ(st.state, kServiceStopped);
}

TEST_F(RunitBackendTest, KillOnlyTheServicesOwnProcess) {
    std::string path = AddService("stale");
    fs::create_directories(path + "/supervise");
    // The recorded pid differs from each pid tried below, so each call must be refused.
    std::ofstream(path + "/supervise/pid") << "999999\n";
    std::unique_ptr<ServiceHandle> h;
    ASSERT_EQ(Open("stale", srQueryStatus, h), 0);
    // Our own pid is not the service's: refused, and we are still here.
    EXPECT_EQ(h->TerminateProcess(static_cast<uint32_t>(getpid())), winerr::kInvalidParameter);
    // For kill(), pid 0 means the caller's whole process group, so passing it on would hit the
    // test run itself.
    EXPECT_EQ(h->TerminateProcess(0), winerr::kInvalidParameter);
    EXPECT_EQ(h->TerminateProcess(1), winerr::kInvalidParameter);
}

}  // namespace
