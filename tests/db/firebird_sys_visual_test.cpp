// The maintenance operations of the point-of-sale installation over fake
// services and stand-in tools: the backup's silent round trip, the logged-in
// clients' questions, binary backup names and the conversion check.
#include "db/firebird_sys_visual.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/temp_dir.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "platform/file_system.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/firebird_tool_standins.h"
#include "support/log_lines.h"
#include "support/memory_registry.h"
#include "support/recording_dialogs.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Records the requests and touches no service. A stop or start of the database server seen in the
// service manager therefore comes from the driver and not from here.
class FakeServerControl : public TKorviServerControl {
public:
    // Notes only the two flags the tests check, and agrees each time so that the operation goes
    // on.
    bool StopKorviServerService(const TCancelSource&, TErr*, bool noQuestion, bool logoutClients, bool, bool) override {
        calls.push_back(std::string("stop noQuestion=") + (noQuestion ? "1" : "0") +
                        " logout=" + (logoutClients ? "1" : "0"));
        return true;
    }
    std::string ReadLoggedClients() override { return clients; }
    // Comma-separated names; empty means that nobody is logged in, and then no question about
    // clients is asked.
    std::string clients;
    std::vector<std::string> calls;
};

// Builds a small installation: the tools and the firebird program in one folder, a database with
// its config.xml, and three running services. The driver finds the tools by itself, unlike in the
// tests of the plain driver.
class FirebirdSysKorviTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalLogClearLastLines();
        ResetCmdLineQV("tresorio");
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs));
        tree.Dir("Prog");
        InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Path(""), tree.Path("")});
        InitTempDir({tree.Path("tmp"), tree.Path(""), "tresorio"});
        test::WriteFirebirdToolStandIns(tree.Path("Korvi/Firebird/30/"));
        tree.File("Korvi/Firebird/30/" + ExecutableFileName("firebird"), "#!/bin/sh\n");
        tree.File("Data/Server/olvemark.fdb", std::string(5000, 'd'));
        // Gives no user or password on purpose, so the driver has to fall back on its own
        // defaults.
        tree.File("Data/Server/config.xml",
                  "<config><db_name>olvemark.fdb</db_name><db_server>127.0.0.1:22705</db_server></config>");
        auto& server = services.manager.Add(kKorviFbServerInstance, kServiceRunning);
        // The tool folder is worked out from this path, so it must be set before InitFirebirdKorvi
        // runs.
        server.commandLine = tree.Path("Korvi/Firebird/30/" + ExecutableFileName("firebird"));
        services.manager.Add(kKorviFbGuardianInstance, kServiceRunning);
        services.manager.Add(kKorviServerService, kServiceRunning);
        fb.InitFirebirdKorvi();
        // Fixes the stamp in the backup names: 2024, 3, 5, 14, 7, 9 becomes 20240305_140709, with
        // single digits padded by a zero.
        fb.Now = [] { return TDateTimeParts{2024, 3, 5, 14, 7, 9, 0}; };
    }
    void TearDown() override {
        UnregisterWinMessages();
        ResetCmdLineQV();
        ResetTempDir();
        ResetStandardFolders();
    }
    std::vector<std::string> Calls(const std::string& tool) {
        return test::FirebirdToolCalls(tree.Path("Korvi/Firebird/30/"), tool);
    }
    // Compares whole entries such as "stop KorviServerSvc", so a longer service name is not
    // counted by mistake.
    size_t ServiceCalls(const std::string& call) {
        return std::count(services.manager.calls.begin(), services.manager.calls.end(), call);
    }

    test::TempTree tree;
    test::ScopedFakeClock clock;
    test::ScopedFakeServiceManager services;
    test::ScopedMemoryRegistry registry;
    test::RecordingDialogs::Shared dialogs;
    FakeServerControl control;
    TErr err;
    // Takes the addresses of err and control, so it must be declared after them.
    TFirebirdSysKorvi fb{&err, &control};
    const std::string cfg = tree.Path("Data/Server/config.xml");
};

TEST_F(FirebirdSysKorviTest, BackupsSilentRoundTripRestartsOnlyWhatRan) {
    EXPECT_EQ(fb.FirebirdBinPath, tree.Path("Korvi/Firebird/30/"));
    fb.InitFromConfig(cfg);
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
    EXPECT_TRUE(fb.DoDBBak(fb.DBConData().db_filename())) << err.EStr();
    EXPECT_TRUE(dialogs.boxes.empty());
    // In silent mode the clients are logged out without a question.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"stop noQuestion=1 logout=1"}));
    // fsoDontStopFB spares the Firebird server alone; the database server is still stopped and
    // started once around the run.
    EXPECT_EQ(ServiceCalls("stop " + std::string(kKorviFbServerInstance)), 0u);
    EXPECT_EQ(ServiceCalls("stop KorviServerSvc"), 1u);
    EXPECT_EQ(ServiceCalls("start KorviServerSvc"), 1u);
    EXPECT_EQ(Calls("gbak").size(), 3u);  // -z, backup, restore
    // The point-of-sale defaults fill what config.xml leaves out.
    EXPECT_NE(Calls("gbak")[1].find("env=SYSDBA/korvi2db"), std::string::npos);

    // A database server that was not running stays stopped; a stopped
    // Firebird server is started.
    services.manager.calls.clear();
    services.manager.Get(kKorviServerService).state = kServiceStopped;
    services.manager.Get(kKorviFbServerInstance).state = kServiceStopped;
    EXPECT_TRUE(fb.DoDBBak(fb.DBConData().db_filename()));
    EXPECT_EQ(ServiceCalls("start KorviServerSvc"), 0u);
    EXPECT_EQ(ServiceCalls("start " + std::string(kKorviFbServerInstance)), 1u);
}

TEST_F(FirebirdSysKorviTest, LoggedInClientsNeedTwoYesAnswers) {
    fb.InitFromConfig(cfg);
    // Without fsoSilent, so the questions appear. The closing message is switched off, which
    // leaves only questions among the boxes counted.
    fb.FirebirdSysOpts = fsoDontStopFB | fsoDontShowOKDone | fsoDontHandleError;
    control.clients = "ORM_1,POKLADNA1";
    dialogs.answers = {true, false};  // the confirmation, then no to the first question
    EXPECT_FALSE(fb.DoDBBak(fb.DBConData().db_filename()));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_NE(dialogs.boxes[1].text.find("Nyní jsou přihlášeni: ORM_1,POKLADNA1"), std::string::npos);
    // A no ends the operation before gbak is run, even for its version.
    EXPECT_TRUE(Calls("gbak").empty());

    // Emptied so that the indexes below start with this run's first box.
    dialogs.boxes.clear();
    // One yes for the confirmation and two for the clients, the second after a plain warning.
    dialogs.answers = {true, true, true};
    EXPECT_TRUE(fb.DoDBBak(fb.DBConData().db_filename()));
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_NE(dialogs.boxes[2].text.find("TAKOVÝ POSTUP NEDOPORUČUJEME"), std::string::npos);
    EXPECT_EQ(Calls("gbak").size(), 3u);
}

TEST_F(FirebirdSysKorviTest, BinaryBackupNamesFromTheCommandLine) {
    // The folder has to exist, since that is what tells /target, a place for the default name,
    // from /target/mine, a file name that only lacks its extension.
    tree.Dir("target");
    const struct {
        std::string commandLine;
        std::string target;
    } cases[] = {
        {"tresorio /SILENT /FILENAME=DUMMY", DefaultBackupDir() + "KorviBackup_20240305_140709.fbk"},
        {"tresorio /SILENT /FILENAME=" + tree.Path("target"), tree.Path("target/KorviBackup_20240305_140709.fbk")},
        {"tresorio /SILENT /FILENAME=" + tree.Path("target/mine"), tree.Path("target/mine.fbk")},
    };
    for (const auto& c : cases) {
        ResetCmdLineQV(c.commandLine);
        // Returns 1 for a backup that was made and 0, as below, for one that was not.
        EXPECT_EQ(fb.DoBinActionKorvi(nullptr, cfg, 1, true), 1) << c.commandLine;
        const std::string last = Calls("gbak").back();
        EXPECT_NE(last.find("[" + c.target + "]"), std::string::npos) << last;
        EXPECT_TRUE(FsIsFile(c.target)) << c.target;
    }
    // The two classes build the name differently: this one turns the dot of the extension into an
    // underscore, while the plain visual one drops the extension and adds the stamp without a
    // separator.
    EXPECT_EQ(fb.DefaultBinBackupName("/d/olvemark.fdb"), "olvemark_fdb_20240305_140709.fbk");
    TFirebirdSysVisual visual(&err);
    visual.Now = fb.Now;
    EXPECT_EQ(visual.DefaultBinBackupName("/d/olvemark.fdb"), "olvemark20240305_140709.fbk");
    // Without a name and without anybody to ask: nothing is written, and the
    // error is shown at the end.
    ResetCmdLineQV("tresorio /SILENT");
    std::string added;
    err.SetOnAddError([&](Sender, int, const std::string& extra, bool, bool) { added = extra; });
    // The log still holds the runs of the loop, so the count is compared with its value before the
    // call.
    const size_t gbakCalls = Calls("gbak").size();
    EXPECT_EQ(fb.DoBinActionKorvi(nullptr, cfg, 1, true), 0);
    EXPECT_EQ(Calls("gbak").size(), gbakCalls);
    EXPECT_EQ(added, "Cílový soubor nebyl definován");
}

TEST_F(FirebirdSysKorviTest, ConversionLeavesACurrentDatabaseAlone) {
    // Already the version the conversion aims at.
    tree.File("Korvi/Firebird/30/gstat.out", "\tODS version\t\t12.0\n");
    fb.InitFromConfig(cfg);
    // Nothing to convert counts as success.
    EXPECT_TRUE(fb.ConvertOldToNew(nullptr, tree.Path("Korvi/Firebird/bin/"), fb.DBConData().db_filename(), "old"));
    EXPECT_TRUE(Calls("gbak").empty());
    EXPECT_TRUE(test::LogHas("je 12, OK"));
}

}  // namespace
}  // namespace tresorio
