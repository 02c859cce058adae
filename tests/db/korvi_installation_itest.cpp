// The Korvi installation the integration tests and the demo run against:
// its services under runit, its Firebird server, the database server's
// stand-in and the Firebird service installer's stand-in, all real.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "db/service_control.h"
#include "platform/file_registry.h"
#include "platform/service_manager.h"
#include "support/korvi_installation.h"
#include "support/proc_child.h"

namespace tresorio {
namespace {

using test::KorviInstallation;
using Options = test::KorviInstallationOptions;
using test::ReadText;

// The database server keeps its list of logged-in clients here while it runs.
const char* const kServerKey = "SOFTWARE\\Olvemark\\Korvi\\KServerSvc";
// Commands for the server go here: it picks up Command, uses CommandData as its argument and
// removes Command when done.
const char* const kCommandKey = "SOFTWARE\\Olvemark\\Korvi\\KServerSvc\\Commands";

// Uses the steady clock, so a change of the system time cannot distort a measured stop.
long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The installation's services through the program's own runit backend.
class KorviInstallationTest : public ::testing::Test {
protected:
    // The service functions get a plain pointer while fManager stays the owner, so the manager
    // must live as long as it is set.
    void Use(const KorviInstallation& inst) {
        fManager = CreateRunitServiceManager(inst.ServiceDir());
        SetServiceManager(fManager.get());
    }
    // Runs before the fixture's members are destroyed, so the service functions never hold a
    // pointer to a dead manager.
    void TearDown() override { SetServiceManager(nullptr); }

    // isql against the installation's server with the given password (in the
    // environment, never on the command line).
    static int Sql(const KorviInstallation& inst, const std::string& password, const std::string& sql,
                   std::string& out) {
        std::string script = inst.Root() + "tmp/query.sql";
        // The unnamed stream is closed at the end of the statement, so the script is complete on
        // disk before isql opens it. Each call writes over the same file.
        std::ofstream(script) << sql;
        return KorviInstallation::Run({"/usr/bin/isql-fb", "-q", "-ch", "UTF8", "-i", script,
                                       "127.0.0.1/" + std::to_string(inst.Port()) + ":" + inst.DatabaseFile()},
                                      &out, {"ISC_USER=" + inst.User(), "ISC_PASSWORD=" + password});
    }

    // The result of the read is dropped, so a caller cannot tell a missing value from an empty
    // one. The logout test uses ReadValue at its end for that reason.
    static std::string LoggedClients(FileRegistry& reg) {
        std::string clients;
        reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, kServerKey, "LoggedClients", clients);
        return clients;
    }
    // Within the five seconds the product waits for a logout; a shorter
    // bound would measure the machine's load, not the stand-in.
    static bool ClientsBecome(FileRegistry& reg, const std::string& clients) {
        return test::WaitUntil([&] { return LoggedClients(reg) == clients; }, 5000);
    }

    std::unique_ptr<ServiceManager> fManager;
};

// Also the order in which they are stopped below: the database server, which holds a connection,
// goes before the Firebird server. A service left out of this list is not tested.
const char* const kServices[] = {"KorviNetService",   "KorviOrmClientSvc_ORM_1",     "KorviServerSvc",
                                  "KorviPrnServerSvc", "FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance"};

TEST_F(KorviInstallationTest, MadeWithRealVersionResourcesConfigAndRegistry) {
    KorviInstallation inst(Options().Version("4.1.0.3").DataForm("absolute"));
    ASSERT_TRUE(inst.Made()) << inst.Failure();
    // An independent reader of the version resource.
    for (const char* exe : {"KServerSvc.exe", "KServer.exe", "Korvi.exe", "KPrnServerSvc.exe"}) {
        std::string out;
        ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "l", "-slt", inst.ProgramDir() + exe}, &out), 0) << out;
        EXPECT_NE(out.find("FileVersion: 4.1.0.3"), std::string::npos) << exe << "\n" << out;
    }
    EXPECT_EQ(inst.DataDir(), inst.Root() + "KorviData/");
    // The ini holds the folder without its closing slash, while DataDir() has one. The line end is
    // part of the match, so a longer path would fail.
    EXPECT_NE(ReadText(inst.ProgramDir() + "korvi.ini").find("UserDataDirectory=" + inst.Root() + "KorviData\r\n"),
              std::string::npos);
    std::string xml = ReadText(inst.ConfigXml());
    EXPECT_NE(xml.find("<db_server>127.0.0.1:" + std::to_string(inst.Port()) + "</db_server>"), std::string::npos);
    EXPECT_EQ(xml.find(inst.Password()), std::string::npos);  // only encoded
    EXPECT_TRUE(std::filesystem::exists(inst.DatabaseFile()));
    // The mask keeps only the read, write and execute bits. What is left must be read and write
    // for the owner and nothing for others.
    EXPECT_EQ(std::filesystem::status(inst.Root() + "demo.conf").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    FileRegistry reg(inst.RegistryDir());
    std::string location;
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "{5A3C19E2-77D4-4B0A-9E61-0C2F8B4D6A13}_is1",
                               "InstallLocation", location));
    EXPECT_EQ(location, inst.ProgramDir());
    EXPECT_TRUE(reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, "SOFTWARE\\Olvemark\\Korvi"));
    // The program finds it through the environment the fixture gives.
    std::string out;
    // The exit code is not looked at; the run serves only to show which data folder and version
    // the program detected.
    inst.RunCli({"/backup", "/filename:" + inst.BackupDir() + "x.7z"}, &out);
    EXPECT_NE(out.find("Datový adresář aplikace Korvi je: " + inst.Root() + "KorviData/"), std::string::npos) << out;
    EXPECT_NE(out.find("Instalovaná verze Korvi je : 4.1.0.3"), std::string::npos) << out;
    // Below 5.0.0.0 the instance runs from the older generation's folder.
    EXPECT_NE(ReadText(inst.ServiceDir() + "FirebirdServerKorviInstance/run")
                  .find("exec " + inst.ProgramDir() + "Firebird/bin/firebird\n"),
              std::string::npos);
}

TEST_F(KorviInstallationTest, ServicesRunDatabaseAnswersAndEveryServiceStopsWithinTwoSeconds) {
    KorviInstallation inst(Options().Clients("ORM_1,POKLADNA1"));
    ASSERT_TRUE(inst.Made()) << inst.Failure();
    ASSERT_TRUE(inst.Start()) << inst.Failure();
    Use(inst);
    for (const char* name : kServices) EXPECT_TRUE(IsServiceRunning(name)) << name;
    // With the default version the server runs from Firebird/30, against Firebird/bin for the
    // older version in the test above.
    EXPECT_EQ(GetServiceBinaryPath("FirebirdServerKorviInstance"), inst.ProgramDir() + "Firebird/30/firebird");

    std::string out;
    // A real query with accented text in its result, so it proves the login, the data and the
    // character set at once.
    EXPECT_EQ(Sql(inst, inst.Password(), "select NAZEV from ZBOZI where ID = 4;", out), 0) << out;
    EXPECT_NE(out.find("Řízek vepřový s bramborovým salátem"), std::string::npos) << out;
    // One letter too many in the password must be refused, which shows that the server really
    // checks it.
    EXPECT_NE(Sql(inst, inst.Password() + "x", "select 1 from rdb$database;", out), 0);
    // The database server's stand-in holds a connection, as the real one does.
    EXPECT_EQ(Sql(inst, inst.Password(), "select iif(count(*) > 0, 'HELD', 'NONE') from mon$attachments "
                                         "where mon$remote_process is not null and "
                                         "mon$attachment_id <> current_connection;", out), 0);
    EXPECT_NE(out.find("HELD"), std::string::npos) << out;

    // Collected while the services still run, because the process numbers are needed after they
    // have stopped.
    std::set<uint32_t> pids;
    for (const char* name : kServices) {
        std::unique_ptr<ServiceHandle> h;
        ServiceStatusInfo st;
        // Ends the test on failure, since the next line uses the handle.
        ASSERT_EQ(GetServiceManager().Open(name, srQueryStatus, h), 0);
        h->QueryStatus(st);
        pids.insert(st.processId);
        // The time starts before the request, so the two seconds cover the whole stop. The wait
        // below allows five, so a slow stop is reported with its measured time.
        auto t = std::chrono::steady_clock::now();
        EXPECT_TRUE(ServiceStop(ProcessCancel(), nullptr, name, 0, 0)) << name;
        EXPECT_TRUE(test::WaitUntil([&] { return IsServiceStopped(name); }, 5000)) << name;
        EXPECT_LT(MsSince(t), 2000) << name;
    }
    EXPECT_TRUE(inst.Stop()) << inst.Failure();
    // A service can report itself stopped while its process lives on, so the processes themselves
    // are looked for.
    for (uint32_t pid : pids) EXPECT_FALSE(test::ProcessAlive(static_cast<int>(pid))) << pid;
}

TEST_F(KorviInstallationTest, DatabaseServerLogsOutClientsOnTheRegistryCommand) {
    KorviInstallation inst(Options().Clients("ORM_1,POKLADNA1,ORM_2"));
    ASSERT_TRUE(inst.Made()) << inst.Failure();
    ASSERT_TRUE(inst.Start()) << inst.Failure();
    FileRegistry reg(inst.RegistryDir());
    EXPECT_EQ(LoggedClients(reg), "ORM_1,POKLADNA1,ORM_2");

    // The argument is written before the command. The server acts on Command, and in the other
    // order it could pick up the command with an old argument.
    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kCommandKey, "CommandData", ""));
    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kCommandKey, "Command", "LOGOUTCLIENTS"));
    // With an empty argument only the ORM clients are logged out and the till stays; with "1"
    // further down the till goes too.
    EXPECT_TRUE(ClientsBecome(reg, "POKLADNA1")) << LoggedClients(reg);
    TRegValue command;
    // The server removes the command once it has taken it. Waiting for that keeps the second
    // command from being mixed up with the first.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return !reg.ReadValue(TRegRoot::HKEY_LOCAL_MACHINE, kCommandKey, "Command", command); }, 2000));

    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kCommandKey, "CommandData", "1"));
    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kCommandKey, "Command", "LOGOUTCLIENTS"));
    EXPECT_TRUE(ClientsBecome(reg, "")) << LoggedClients(reg);

    // The value lives while the server runs.
    EXPECT_TRUE(inst.Stop()) << inst.Failure();
    TRegValue clients;
    // The value itself must be gone, not just empty, so ReadValue is used here.
    EXPECT_FALSE(reg.ReadValue(TRegRoot::HKEY_LOCAL_MACHINE, kServerKey, "LoggedClients", clients));
}

TEST_F(KorviInstallationTest, InstanceServiceSwitchesFromBinTo30WithTheInstallerCommandLines) {
    KorviInstallation inst(Options().Version("4.1.0.3"));
    ASSERT_TRUE(inst.Made()) << inst.Failure();
    ASSERT_TRUE(inst.Start()) << inst.Failure();
    Use(inst);
    EXPECT_EQ(GetServiceBinaryPath("FirebirdServerKorviInstance"), inst.ProgramDir() + "Firebird/bin/firebird");

    const std::string fb = inst.ProgramDir() + "Firebird/";
    // The order is fixed: the old folder's installer stops and removes the service, and only then
    // can the new folder's installer register the same instance name and start it.
    const std::vector<std::vector<std::string>> steps = {
        {fb + "bin/instsvc", "stop", "-n", "KorviInstance"},
        {fb + "bin/instsvc", "remove", "-z", "-n", "KorviInstance"},
        {fb + "30/instsvc", "install", "-auto", "-guardian", "-z", "-n", "KorviInstance"},
        {fb + "30/instsvc", "start", "-n", "KorviInstance"},
    };
    const std::vector<std::string> env = {"TRESORIO_SERVICE_DIR=" + inst.ServiceDir()};
    for (size_t i = 0; i < steps.size(); ++i) {
        auto t = std::chrono::steady_clock::now();
        std::string out;
        EXPECT_EQ(KorviInstallation::Run(steps[i], &out, env), 0) << steps[i][1] << ": " << out;
        EXPECT_LT(MsSince(t), 5000) << steps[i][1];
        // Step 1 is the removal; after it the service must count as stopped before the new one is
        // installed.
        if (i == 1) {
            EXPECT_TRUE(IsServiceStopped("FirebirdServerKorviInstance"));
        }
    }
    // Pending is accepted, because the services were started only a moment ago.
    EXPECT_TRUE(IsServiceRunningOrPending("FirebirdServerKorviInstance"));
    EXPECT_TRUE(IsServiceRunningOrPending("FirebirdGuardianKorviInstance"));
    EXPECT_EQ(GetServiceBinaryPath("FirebirdServerKorviInstance"), inst.ProgramDir() + "Firebird/30/firebird");
    std::string out;
    // A started service is not yet a server that answers, so the query is repeated until it
    // succeeds. On failure, out shows what the last attempt printed.
    EXPECT_TRUE(test::WaitUntil([&] { return Sql(inst, inst.Password(), "select 1 from rdb$database;", out) == 0; },
                                5000))
        << out;

    // A bad instance name or a missing service folder is refused.
    EXPECT_NE(KorviInstallation::Run({fb + "30/instsvc", "start", "-n", "../x"}, &out, env), 0);
    EXPECT_NE(KorviInstallation::Run({fb + "30/instsvc", "stop", "-n", "Other"}, &out, env), 0);
}

}  // namespace
}  // namespace tresorio
