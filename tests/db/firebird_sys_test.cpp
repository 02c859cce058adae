// The Firebird tool driver against scripted stand-ins of the tools: the
// command lines they get, the credentials in their environment (and nowhere
// else), exit codes, the swap of the database and the report.
#include "db/firebird_sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "db/firebird_files.h"
#include "db/process_exec.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "platform/file_system.h"
#include "framework/dialogs.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/firebird_tool_standins.h"
#include "support/log_lines.h"
#include "support/memory_registry.h"
#include "support/recording_dialogs.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Holds a space and a non-ASCII letter, so a value split or re-encoded on its way to a tool shows
// up. The tests spell it out again in the expected env= texts, and ExpectPasswordInNoLogLine looks
// for its first word; a change here must be made there too.
constexpr const char* kPassword = "Tajné heslo";

// Puts the driver in front of scripted tools in fb/ and a file of 3000 letters posing as the
// database. Tests steer a tool by writing a file beside it: gbak.exit sets an exit code,
// gbak.version a version, gstat.out and isql.out the output. What the tools were given is read
// back through Calls, and the outcome from the files in data/, the error stack in err and the log.
class FirebirdSysTest : public ::testing::Test {
protected:
    // The log lines are process-wide, so they are cleared first; otherwise a line from an earlier
    // test could satisfy or spoil a log check here. The services are added before InitFirebird is
    // given their names.
    void SetUp() override {
        GlobalLogClearLastLines();
        tree.Dir("Prog");
        InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Path(""), tree.Path("")});
        InitTempDir({tree.Path("tmp"), tree.Path(""), "tresorio"});
        test::WriteFirebirdToolStandIns(tree.Path("fb/"));
        // Not a real database: the uniform content lets a test prove by plain comparison that the
        // file is unchanged, and its length comes back in the size line of the report.
        tree.File("data/olvemark.fdb", std::string(3000, 'd'));
        services.manager.Add("FirebirdServerKorviInstance", kServiceRunning);
        services.manager.Add("FirebirdGuardianKorviInstance", kServiceRunning);
        fb.InitFirebird("FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance", false);
        // Set by hand, so these tests do not depend on finding the folder through the service;
        // ToolFolderFromTheServerService covers that search.
        fb.FirebirdBinPath = tree.Path("fb/");
        fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
        // A fixed clock, so that no result depends on when the test runs.
        fb.NowMs = [] { return int64_t{1'765'800'000'000}; };
    }
    // Both are process-wide settings that point into this test's tree, so they must not outlast
    // it.
    void TearDown() override {
        ResetTempDir();
        ResetStandardFolders();
    }
    // One line per run, oldest first: the tool, its arguments each in their own brackets, then
    // env=user/password. The brackets show where an argument begins and ends, which matters for
    // paths with spaces. The log grows over the whole test unless calls.log is removed.
    std::vector<std::string> Calls(const std::string& tool) { return test::FirebirdToolCalls(tree.Path("fb/"), tool); }
    // Looks for the first word of the password only, so a password cut at its space is caught as
    // well.
    void ExpectPasswordInNoLogLine() {
        for (const std::string& line : GlobalLogLastLines()) EXPECT_EQ(line.find("Tajné"), std::string::npos) << line;
    }

    // The order of the members counts: db is built from tree, and fb takes the address of err, so
    // both must come after what they use. The fake services and registry are in place before the
    // driver is constructed.
    test::TempTree tree;
    test::ScopedFakeServiceManager services;
    test::ScopedMemoryRegistry registry;
    TErr err;
    TFirebirdSys fb{&err};
    const std::string db = tree.Path("data/olvemark.fdb");
};

TEST_F(FirebirdSysTest, RoundTripThroughTheServer) {
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    std::string report;
    // One call covers the whole chain: ask gbak for its version, back up to .fbk, restore to
    // .new.fdb, check the result, then swap the files.
    ASSERT_TRUE(fb.GBakProc(db, report)) << err.EStr();
    const std::string creds = " env=SYSDBA/Tajné heslo";
    // The version question runs with an empty env=/, so the credentials go only to the two runs
    // that log in. With a server set and local paths, both of those go through service_mgr.
    EXPECT_EQ(Calls("gbak"),
              (std::vector<std::string>{
                  "gbak [-z] env=/",
                  "gbak [-se] [127.0.0.1/22705:service_mgr] [-v] [-t] [-l] [-g] [" + db + "] [" +
                      tree.Path("data/olvemark.fbk") + "]" + creds,
                  "gbak [-se] [127.0.0.1/22705:service_mgr] [-c] [-v] [" + tree.Path("data/olvemark.fbk") + "] [" +
                      tree.Path("data/olvemark.new.fdb") + "]" + creds}));
    EXPECT_EQ(test::ReadText(db), std::string(3000, 'd'));
    // The backup and the restored copy are only steps on the way and must be gone after a success.
    EXPECT_FALSE(FsExists(tree.Path("data/olvemark.fbk")));
    EXPECT_FALSE(FsExists(tree.Path("data/olvemark.new.fdb")));
    // The first round trip of the day keeps the previous database as day_first.
    EXPECT_FALSE(FsExists(tree.Path("data/olvemark.FDBBAK")));
    EXPECT_TRUE(FsIsFile(tree.Path("data/olvemark.day_first.FDBBAK")));
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The size is 3000 / 1024 = 2.93, written with a decimal comma.
    EXPECT_EQ(report.rfind("Dokončeno OK\r\n\r\nVelikost databáze předtím:  2,93 kB (3000 B)\r\n", 0), 0u) << report;
    EXPECT_EQ(fb.LastTextResult, report);
    // The log line shows -user and a masked -password, although the call list above proves that
    // gbak got neither as an argument. The line is for the reader and is not the command that ran.
    EXPECT_TRUE(test::LogHas("Start gbak -v -t -l -g -user SYSDBA -password \"***\" \"" + db + "\""));
    // The size before less the size after: 3000 - 3000 = 0.
    EXPECT_TRUE(test::LogHas("Fdb Freed Bytes : 0 B"));
    ExpectPasswordInNoLogLine();
    EXPECT_TRUE(err.NoError());
}

// What gbak restored is checked before it replaces the database; one that
// fails is kept aside as .new.FDBBAK and the database stays as it was.
TEST_F(FirebirdSysTest, RestoredDatabaseFailingItsCheckIsKeptAside) {
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    // Each row replaces the output of one tool, and reason is the part of the error text that
    // depends on it. INACTIVE=2 has to come back as the count at the end of the message, and of
    // isql's two lines the second is the one quoted.
    const struct {
        const char* name;
        const char* file;
        std::string content;
        const char* reason;
    } cases[] = {
        {"offline", "fb/gstat.out", "Database header page information:\n\tAttributes\t\tforce write, full shutdown\n",
         "databáze není online, hlavička hlásí stav \"full shutdown\" (gstat -h)"},
        {"no header", "fb/gstat.out", "Can't open database file\n", "hlavičku databáze nelze přečíst (gstat -h)"},
        {"inactive indices", "fb/isql.out", "INACTIVE=2\nTABLES=4\n", "databáze má neaktivní indexy: 2"},
        {"no connection", "fb/isql.out", "Statement failed, SQLSTATE = HY000\ndatabase /d/x shutdown\n",
         "k databázi se nelze připojit (isql): database /d/x shutdown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error object is shared by the passes, so it is emptied to make the last error belong
        // to this case.
        err.ClearError();
        // Without either file the restored copy passes its check, as in the round trip above. Both
        // are removed so that a case differs from a good run only by the file it writes next.
        FsDeleteFile(tree.Path("fb/gstat.out"));
        FsDeleteFile(tree.Path("fb/isql.out"));
        tree.File(c.file, c.content);
        std::string report;
        EXPECT_FALSE(fb.GBakProc(db, report));
        EXPECT_EQ(test::ReadText(db), std::string(3000, 'd'));
        // From the second pass on, a file of this name is left from the case before, so the driver
        // also has to cope with an existing one.
        EXPECT_TRUE(FsIsFile(tree.Path("data/olvemark.new.FDBBAK")));
        EXPECT_FALSE(FsExists(tree.Path("data/olvemark.new.fdb")));
        EXPECT_FALSE(FsExists(tree.Path("data/olvemark.day_first.FDBBAK")));  // nothing rotated
        EXPECT_EQ(err.XLastError(), kErrFbResult);
        // The whole text is compared, because it must tell the operator three things: why the copy
        // was refused, where it now lies and that the database in use did not change.
        EXPECT_EQ(err.XLastErrorExtraText(), "Databáze obnovená programem GBak neprošla kontrolou: " +
                                                 std::string(c.reason) + ". Nebyla nasazena, je uložena jako " +
                                                 tree.Path("data/olvemark.new.FDBBAK") +
                                                 "; aktuální databáze zůstala beze změny.");
        EXPECT_EQ(fb.RestoredCheckFailure, err.XLastErrorExtraText());
    }
    // The check reads through the server, the credentials in the environment only.
    const auto isql = Calls("isql");
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(isql.empty());
    // The connection names .new.fdb, which shows that the copy is opened under its temporary name,
    // before it could take the place of the database.
    EXPECT_NE(isql.back().find("[127.0.0.1/22705:" + tree.Path("data/olvemark.new.fdb") + "] env=SYSDBA/Tajné heslo"),
              std::string::npos)
        << isql.back();
    ExpectPasswordInNoLogLine();
}

TEST_F(FirebirdSysTest, WithoutServerAnOlderGBakAndAUncTarget) {
    tree.File("fb/gbak.version", "2.5.9.27139");
    fb.InitFromData("SYSDBA", kPassword, "");
    std::string report;
    ASSERT_TRUE(fb.GBakProc(db, report));
    const auto gbak = Calls("gbak");
    // Guards the indexes below; element 0 is the version question.
    ASSERT_EQ(gbak.size(), 3u);
    // With no server set there is neither -se nor a service_mgr argument, and gbak gets the bare
    // paths.
    EXPECT_EQ(gbak[1].rfind("gbak [-v] [-t] [-l] [-k] [-g] [", 0), 0u) << gbak[1];
    EXPECT_EQ(gbak[2].rfind("gbak [-c] [-v] [-k] [", 0), 0u) << gbak[2];

    // A backup on a network path goes without the service manager.
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    // The server is set again here, so only the target, \\server\share\x.fbk once the escapes are
    // read, can be what keeps -se out. The version file is still there, hence the -k.
    EXPECT_TRUE(fb.BinBackup(db, "\\\\server\\share\\x.fbk"));
    EXPECT_EQ(Calls("gbak").back().rfind("gbak [-v] [-t] [-l] [-k] [-g] [" + db + "] [\\\\server\\share\\x.fbk]", 0),
              0u);
}

TEST_F(FirebirdSysTest, AFailingToolLeavesTheDatabaseAlone) {
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    tree.File("fb/gbak.exit", "1");
    std::string report;
    EXPECT_FALSE(fb.GBakProc(db, report));
    EXPECT_EQ(report, "");
    // The errors pile up in order: first the exit code of the tool, then the summary of the whole
    // operation. Callers can read either end, so both are checked.
    EXPECT_EQ(err.XFirstError(), kErrFbExitCode);
    EXPECT_EQ(err.XFirstErrorExtraText(), "Firebird GBak vrátil chybu č. 1\r\nZkontrolujte log Firebird");
    EXPECT_EQ(err.XLastError(), kErrFbResult);
    EXPECT_EQ(err.XLastErrorExtraText(), "GBak vrátil chybný výsledek nebo neexistuje.");
    EXPECT_EQ(test::ReadText(db), std::string(3000, 'd'));
    // Counts the entries of data/, with {} as the end iterator. One entry means that only the
    // database is left, with no half-made backup or restored copy beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path("data")), {}), 1);
    ExpectPasswordInNoLogLine();
}

// A run the operator cut short ("Zrušit" or a confirmed close) is no failure
// of gbak: the runner's error says it was stopped, nothing says gbak failed,
// and the database stays.
TEST_F(FirebirdSysTest, ACutRunIsNoFailureOfTheTool) {
    // The member pointer lets each row raise its own kind of stop on the same class, and said is
    // the error that kind must leave.
    struct Case {
        const char* name;
        void (TCancelSource::*raise)();
        int said;
    } cases[] = {{"Zrušit", &TCancelSource::RequestCancel, kErrAborted},
                 {"closing the window", &TCancelSource::RequestClosing, kErrAppClosing}};
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err.ClearError();
        // Lives only for this pass while fb lives for the whole test, so fb.Cancel is pointed
        // elsewhere before the pass ends.
        TCancelSource cancel;  // the job's own
        fb.Cancel = &cancel;
        (cancel.*c.raise)();
        std::string report;
        EXPECT_FALSE(fb.GBakProc(db, report));
        fb.Cancel = &NeverCancelled();
        // First and last error are the same, so nothing was added after the stop. A failing tool
        // leaves two different ones, as the test above shows.
        EXPECT_EQ(err.XFirstError(), c.said);
        EXPECT_EQ(err.XLastError(), c.said);
        EXPECT_EQ(err.EStr().find("vrátil chybný výsledek"), std::string::npos) << err.EStr();
        EXPECT_TRUE(test::LogHas("GBak nebyl dokončen: přerušeno uživatelem."));
        EXPECT_EQ(test::ReadText(db), std::string(3000, 'd'));
    }
}

TEST_F(FirebirdSysTest, RestoreOnlyOnThisComputer) {
    fb.InitFromData("SYSDBA", kPassword, "192.0.2.1/3050");
    // The backup exists, so the refusal can come only from the server address, which is not this
    // computer.
    tree.File("data/x.fbk", "backup");
    EXPECT_FALSE(fb.BinRestore(tree.Path("data/x.fbk"), db));
    EXPECT_EQ(err.XLastErrorExtraText(), "Obnovu DB gbak lze provádět pouze na lokálním PC");
    // Not even the version question is asked: the refusal comes before gbak is run at all.
    EXPECT_TRUE(Calls("gbak").empty());

    err.ClearError();
    // An empty server counts as local, so this call gets past the address check and stops at the
    // missing file instead.
    fb.InitFromData("SYSDBA", kPassword, "");
    EXPECT_FALSE(fb.BinRestore(tree.Path("data/missing.fbk"), db));
    EXPECT_EQ(err.XLastError(), kErrFbFileMissing);
}

TEST_F(FirebirdSysTest, GFixRepairsWhenTheTestFindsErrors) {
    fb.InitFromData("SYSDBA", kPassword, "");
    EXPECT_TRUE(fb.GFixProc(db));
    // A clean result needs a single run that only tests; nothing is repaired.
    EXPECT_EQ(Calls("gfix"), (std::vector<std::string>{"gfix [-v] [-full] [" + db + "] env=SYSDBA/Tajné heslo"}));
    EXPECT_TRUE(test::LogHas("Start gfix -v -full -user SYSDBA -password \"***\""));

    tree.File("fb/gfix.exit", "2");
    // Starts the call log afresh, so the count below does not include the run above.
    std::filesystem::remove(tree.Path("fb/calls.log"));
    EXPECT_FALSE(fb.GFixProc(db));
    const auto gfix = Calls("gfix");
    ASSERT_EQ(gfix.size(), 3u);
    EXPECT_EQ(gfix[1].rfind("gfix [-m] [-i] [", 0), 0u);
    EXPECT_EQ(err.XFirstErrorExtraText(), "Firebird GFix vrátil chybu č. 2\r\nZkontrolujte log Firebird");
}

TEST_F(FirebirdSysTest, IsqlScriptThroughTemporaryFiles) {
    fb.InitFromData("SYSDBA", kPassword, "127.0.0.1/22705");
    // Two statements with accented letters, to show that the script reaches isql byte for byte.
    const std::string sql = "CREATE TABLE T (A VARCHAR(10)); INSERT INTO T VALUES ('Žluťoučký');\n";
    ASSERT_TRUE(fb.RunScriptISQL(db, sql));
    EXPECT_EQ(test::ReadText(tree.Path("fb/isql.in")), sql);
    const auto isql = Calls("isql");
    ASSERT_EQ(isql.size(), 1u);
    const std::string in = TempDir() + "isqlfbtmp.sql", out = TempDir() + "isqlfbout.sql";
    EXPECT_EQ(isql[0], "isql [-i] [" + in + "] [-o] [" + out + "] [-q] [-z] [127.0.0.1/22705:" + db +
                           "] env=SYSDBA/Tajné heslo");
    // The script must not stay behind in the temporary folder, as it can hold data.
    EXPECT_FALSE(FsExists(in));

    tree.File("fb/isql.exit", "1");
    EXPECT_FALSE(fb.RunScriptISQL(db, sql));
    EXPECT_EQ(err.XLastErrorExtraText(), "ISQL vrátil chybu!");
    ExpectPasswordInNoLogLine();
}

TEST_F(FirebirdSysTest, OdsVersionFromGStat) {
    // No InitFromData in this test: the version is read from the file's header, without a server
    // connection. ODS 12.0 stands for Firebird 3.0 and 11.2 for 2.5.
    tree.File("fb/gstat.out", "Database header page information:\n\tODS version\t\t12.0\n");
    double version = 0;
    EXPECT_EQ(fb.GStatGetODSVersionTypeEx(db, version), fovtFirebird30);
    EXPECT_DOUBLE_EQ(version, 12.0);
    EXPECT_EQ(Calls("gstat")[0].rfind("gstat [-h] [" + db + "]", 0), 0u);
    // A single space in place of the tabs and no heading line before it: the parser must not
    // depend on either.
    tree.File("fb/gstat.out", "ODS version 11.2\n");
    EXPECT_EQ(fb.GStatGetODSVersionType(db), fovtFirebird25);
    tree.File("fb/gstat.out", "nothing\n");
    EXPECT_EQ(fb.GStatGetODSVersionType(db), fovtUnknown);
    EXPECT_TRUE(test::LogHas("Firebird ODS - nelze zjistit ODS verzi databáze"));
}

TEST_F(FirebirdSysTest, ToolFolderFromTheServerService) {
    // The search accepts a path only if the executable is there, so both programs are really
    // created.
    const std::string server = tree.Path("Firebird/30/" + ExecutableFileName("firebird"));
    test::WriteText(server, "#!/bin/sh\n");
    tree.File("Win Fb/bin/fbserver.exe", "");
    // The registry's ImagePath is tried with and without quotes, and with it empty the service's
    // command line is used. In the second row the path has a space and no quotes, so cutting at
    // the first space would give the wrong folder. The last row names a program that does not
    // exist, so the result is empty.
    const struct {
        std::string imagePath;
        std::string commandLine;
        std::string folder;
    } cases[] = {
        {"\"" + tree.Path("Win Fb/bin/fbserver.exe") + "\" -s KorviInstance", "", tree.Path("Win Fb/bin/")},
        {tree.Path("Win Fb/bin/fbserver.exe") + " -s x", "", tree.Path("Win Fb/bin/")},
        {"", server, tree.Path("Firebird/30/")},
        {"", "\"/nowhere/firebird\"", ""},
    };
    for (const auto& c : cases) {
        err.ClearError();
        // Both sources are overwritten in each pass, so none keeps a value from the case before.
        registry.registry.WriteString(TRegRoot::HKEY_LOCAL_MACHINE,
                                      "SYSTEM\\CurrentControlSet\\Services\\FirebirdServerKorviInstance", "ImagePath",
                                      c.imagePath);
        services.manager.Get("FirebirdServerKorviInstance").commandLine = c.commandLine;
        EXPECT_EQ(fb.DetectFirebirdBinPath(), c.folder) << c.imagePath << c.commandLine;
        if (c.folder.empty()) {
            EXPECT_EQ(err.XLastErrorExtraText(),
                      "Nenalezena složka Firebird (je služba FirebirdServerKorviInstance nainstalovaná?)");
        }
    }
}

// The folder's absence was reported when it was looked for (error 115).
TEST_F(FirebirdSysTest, MissingToolFolderRunsNothing) {
    // An empty folder means that there is no tool to run.
    fb.FirebirdBinPath.clear();
    std::string report;
    EXPECT_FALSE(fb.GBakProc(db, report));
    // The start line is logged even though no tool can be started, so the log still shows what was
    // asked for.
    EXPECT_TRUE(test::LogHas("Start gbak -v -t -l -g -user"));
    EXPECT_EQ(test::ReadText(db), std::string(3000, 'd'));
}

}  // namespace
}  // namespace tresorio

namespace tresorio {
namespace {

// Stopping Firebird around an operation, with the default instance running
// beside the product's.
TEST(FirebirdSysServicesTest, DefaultInstanceIsStoppedOnlyAfterAYes) {
    // answers are handed to the question boxes in order, and questions is how many boxes must
    // appear. Only the option together with a yes stops the default instance; silent mode takes
    // the missing answer as a no.
    const struct {
        TFirebirdSysOpts opts;
        std::deque<bool> answers;
        size_t questions;
        bool defaultStopped;
    } cases[] = {
        {fsoCanStopFBDefInstance, {true}, 1, true},
        {fsoCanStopFBDefInstance, {false}, 1, false},
        {fsoCanStopFBDefInstance | fsoSilent, {}, 0, false},
        {0, {}, 0, false},
    };
    for (const auto& c : cases) {
        // The fakes are made anew in each pass, so the services start out running whatever the
        // case before did.
        test::ScopedFakeClock clock;
        test::ScopedFakeServiceManager services;
        test::RecordingDialogs::Shared dialogs;
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs));
        dialogs.answers = c.answers;
        for (const char* name : {"FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance",
                                 kFbDefaultServerInstance, kFbDefaultGuardianInstance})
            services.manager.Add(name, kServiceRunning);
        TErr err;
        TFirebirdSys fb(&err);
        fb.InitFirebird("FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance", false);
        fb.FirebirdSysOpts = c.opts;
        fb.StopFirebird(3000);
        EXPECT_EQ(dialogs.boxes.size(), c.questions);
        // The silent row and the row without options open no box, so there is no boxes[0] to read.
        if (c.questions) {
            EXPECT_EQ(dialogs.boxes[0].text.rfind("Je spuštěná výchozí instance FirebirdServerDefaultInstance\r\n", 0),
                      0u);
        }
        // The same value in the four rows, so it does not change when the default instance is
        // stopped.
        EXPECT_EQ(fb.FirebirdDefaultInstanceState(), 2);
        EXPECT_EQ(services.manager.Get(kFbDefaultServerInstance).state == kServiceStopped, c.defaultStopped);
        // The product's own instance stops whatever was answered; the question concerns the
        // default one alone.
        EXPECT_EQ(services.manager.Get("FirebirdServerKorviInstance").state, kServiceStopped);
        fb.StartFirebird(5000);
        EXPECT_EQ(services.manager.Get("FirebirdServerKorviInstance").state, kServiceRunning);
        // In the first row this proves a restart. In the others it proves that an instance left
        // alone is still running.
        EXPECT_EQ(services.manager.Get(kFbDefaultServerInstance).state, kServiceRunning);
        // The registration is process-wide and the next pass registers its own, so it is taken
        // back before dialogs goes out of scope.
        UnregisterWinMessages();
    }
}

}  // namespace
}  // namespace tresorio
