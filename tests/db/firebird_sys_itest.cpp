// The Firebird tool driver against a real Firebird server: the demo
// installation's own server, tools and database.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "db/firebird_files.h"
#include "db/firebird_sys_visual.h"
#include "files/temp_dir.h"
#include "framework/folders.h"
#include "platform/file_registry.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "support/korvi_installation.h"
#include "support/log_lines.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::KorviInstallation;

// Every command line of every process, read from /proc.
std::string AllCommandLines() {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        // A process may end while it is read: its line is then simply missing.
        try {
            // The line break keeps the arguments of two processes apart, so a match cannot span
            // both.
            all += test::ReadText(entry.path() / "cmdline") + '\n';
        } catch (const std::exception&) {
        }
    }
    return all;
}

// Each test runs on a demo installation of its own. SetUp starts it and points the global service
// manager, registry and folders at it before `fb` reads its settings from there. A test can
// therefore damage the database freely.
class FirebirdSysITest : public ::testing::Test {
protected:
    // The order matters: the managers and folders take their paths from the installation, and the
    // driver is initialized last, when all of them are in place. The assertions end SetUp early,
    // and the test body is then skipped.
    void SetUp() override {
        ASSERT_TRUE(inst.Made()) << inst.Failure();
        ASSERT_TRUE(inst.Start()) << inst.Failure();
        fManager = CreateRunitServiceManager(inst.ServiceDir());
        SetServiceManager(fManager.get());
        fRegistry = std::make_unique<FileRegistry>(inst.RegistryDir());
        SetRegistry(fRegistry.get());
        InitStandardFolders({inst.Root() + "tresorio/tresorio", "tresorio", inst.Root(), inst.Root() + "tmp"});
        InitTempDir({inst.Root() + "tmp", inst.Root() + "tresorio", "tresorio"});
        fb.InitFirebirdKorvi();
        fb.InitFromConfig(inst.ConfigXml());
        fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB | fsoDontShowOKDone | fsoDontHandleError;
    }
    // Runs even when SetUp failed. The globals hold plain pointers to members of this fixture, so
    // they are cleared here, before those members are destroyed.
    void TearDown() override {
        ResetTempDir();
        ResetStandardFolders();
        SetRegistry(nullptr);
        SetServiceManager(nullptr);
    }

    // isql against the server: the output of `sql` on `database`.
    std::string Sql(const std::string& sql, const std::string& database = "") {
        const std::string script = inst.Root() + "tmp/itest-query.sql";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before isql opens it.
        std::ofstream(script) << sql;
        std::string out;
        // The user and password go through the environment, which keeps them off the command line
        // of isql.
        KorviInstallation::Run({"/usr/bin/isql-fb", "-q", "-ch", "UTF8", "-i", script,
                                "127.0.0.1/" + std::to_string(inst.Port()) + ":" +
                                    (database.empty() ? inst.DatabaseFile() : database)},
                               &out, {"ISC_USER=" + inst.User(), "ISC_PASSWORD=" + inst.Password()});
        return out;
    }
    // A fingerprint of the schema, the number of relations and the list of tables, for comparison
    // before and after. It does not look at the rows of the user tables.
    std::string Rows() { return Sql("SELECT COUNT(*) FROM RDB$RELATIONS;\nSHOW TABLES;\n"); }

    // Declared first and so destroyed last, after the managers and the driver that work on it.
    KorviInstallation inst;
    std::unique_ptr<ServiceManager> fManager;
    std::unique_ptr<FileRegistry> fRegistry;
    TErr err;
    // Keeps a pointer to `err`, which must therefore be declared before it.
    TFirebirdSysKorvi fb{&err, nullptr};
};

// Runs the whole backup and restore on the live database, then checks the result from three sides:
// the schema, the files left beside the database and the log text.
TEST_F(FirebirdSysITest, RoundTripRewritesTheDatabaseAndKeepsThePrevious) {
    // The generator's config.xml reads back to what it was made with.
    EXPECT_EQ(fb.DBConData().db_pass(), inst.Password());
    EXPECT_EQ(fb.DBConData().db_user(), inst.User());
    EXPECT_EQ(fb.DBConData().db_filename(), inst.DatabaseFile());
    EXPECT_EQ(fb.FirebirdBinPath, inst.ProgramDir() + "Firebird/30/");
    EXPECT_EQ(fb.DBConData().GetHostAddressFirebirdFmt(true), "127.0.0.1/" + std::to_string(inst.Port()));
    const std::string before = Rows();
    const std::string db = inst.DatabaseFile();
    const TFbFileNames names = FbFileNames(db);
    const std::string dayFirst = test::ReadText(names.DayFirst);

    // Watch every process's command line while the tools run.
    std::atomic<bool> running{true}, seen{false};
    // `seen` is only ever set, never cleared, so a single hit in any pass is remembered.
    std::thread watch([&] {
        while (running)
            if (AllCommandLines().find(inst.Password()) != std::string::npos) seen = true;
    });
    // An expectation and not an assertion: leaving the test here would destroy a thread that is
    // still joinable, which terminates the program.
    EXPECT_TRUE(fb.DoDBBak(db)) << err.EStr();
    running = false;
    // The result is read only after the thread has ended, so its last pass counts too.
    watch.join();
    EXPECT_FALSE(seen) << "the password was on a command line";

    EXPECT_TRUE(err.NoError()) << err.EStr();
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(FsIsFile(names.Bak));  // day_first is of today: the previous stays as .FDBBAK
    EXPECT_EQ(test::ReadText(names.DayFirst), dayFirst);
    // The intermediate files must be gone after a success.
    EXPECT_FALSE(FsExists(names.Fbk));
    EXPECT_FALSE(FsExists(names.New));
    EXPECT_NE(fb.LastTextResult.find("Dokončeno OK"), std::string::npos);
}

// The tool folder of a gbak that restores as the real one does and then
// spoils what it restored, as Firebird 3.0.10 and 4.0.2 can: offline, an
// index inactive, a table more. The other tools are the real ones.
std::string SpoilingToolFolder(const KorviInstallation& inst, const std::string& spoil) {
    const std::string real = inst.ProgramDir() + "Firebird/30/";
    const std::string dir = inst.Root() + "spoiling-tools/";
    fs::create_directories(dir);
    // The wrappers use exec, so the arguments, the output and the exit code are those of the real
    // tool.
    for (const char* tool : {"gstat", "isql", "gfix"})
        test::WriteText(dir + tool, std::string("#!/bin/sh\nexec ") + real + tool + " \"$@\"\n");
    // The position of the lines matters: "head -4" below takes the index and its deactivation,
    // "tail -2" takes the extra table. A line added here shifts both.
    test::WriteText(dir + "spoil.sql", "CREATE INDEX ITEST_IX ON ZBOZI (NAZEV);\nCOMMIT;\n"
                                       "ALTER INDEX ITEST_IX INACTIVE;\nCOMMIT;\n"
                                       "CREATE TABLE ITEST_EXTRA (A INTEGER);\nCOMMIT;\n");
    const std::string server = "127.0.0.1/" + std::to_string(inst.Port()) + ":";
    // Stays empty for an unknown kind, and gbak then restores without spoiling anything.
    std::string then;
    if (spoil == "offline") then = real + "gfix -shut full -force 0 \"" + server + "$new\"";
    if (spoil == "inactive") then = "head -4 " + dir + "spoil.sql > " + dir + "run.sql && " + real + "isql -q -i " +
                                    dir + "run.sql \"" + server + "$new\"";
    if (spoil == "extra table") then = "tail -2 " + dir + "spoil.sql > " + dir + "run.sql && " + real +
                                       "isql -q -i " + dir + "run.sql \"" + server + "$new\"";
    // The real gbak runs first and its failure is passed on. Only a call with -c, a restore, goes
    // further. The empty loop leaves the last argument in $new, the restored database, which the
    // spoiling command then opens through the server.
    test::WriteText(dir + "gbak", "#!/bin/sh\n" + real + "gbak \"$@\" || exit $?\n"
                                  "case \" $* \" in *\" -c \"*) ;; *) exit 0 ;; esac\n"
                                  "for new; do :; done\n" + then + "\n");
    // The shell scripts are written as plain text files and need the execute right before the
    // driver can start them.
    for (const char* tool : {"gbak", "gstat", "isql", "gfix"}) fs::permissions(dir + tool, fs::perms::owner_all);
    return dir;
}

// A rename brings another inode to the same path, so an equal number before and after means the
// file was not replaced. A missing file gives 0, so one that is absent both times compares as
// equal.
ino_t InodeOf(const std::string& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each case restores successfully and fails only in the check afterwards. The live and previous
// databases must stay where they are, while the rejected one is kept under its own name.
TEST_F(FirebirdSysITest, RestoredDatabaseThatFailsItsCheckIsNeverSwappedIn) {
    const struct {
        const char* spoil;
        const char* reason;
    } cases[] = {
        {"offline", "hlavička hlásí stav \"full shutdown\""},
        {"inactive", "neaktivní indexy: 1"},
        {"extra table", "počet uživatelských tabulek"},
    };
    const std::string db = inst.DatabaseFile();
    const TFbFileNames names = FbFileNames(db);
    const std::string before = Rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoil);
        // The cases share one error object, and the error of the case before would otherwise still
        // be in it.
        err.ClearError();
        fb.FirebirdBinPath = SpoilingToolFolder(inst, c.spoil);
        const ino_t live = InodeOf(db);
        const ino_t previous = InodeOf(names.Bak);
        std::string report;
        EXPECT_FALSE(fb.GBakProc(db, report));
        EXPECT_EQ(InodeOf(db), live) << "the live database was replaced";
        EXPECT_EQ(InodeOf(names.Bak), previous) << "the previous database was rotated";
        EXPECT_TRUE(FsIsFile(names.NewRejected));
        EXPECT_FALSE(FsExists(names.New));
        EXPECT_EQ(err.XLastError(), kErrFbResult);
        EXPECT_NE(err.EStr().find(c.reason), std::string::npos) << err.EStr();
        EXPECT_NE(fb.RestoredCheckFailure.find("olvemark.new.FDBBAK"), std::string::npos) << fb.RestoredCheckFailure;
        // The server still answers from the untouched database.
        EXPECT_EQ(Rows(), before);
    }
}

TEST_F(FirebirdSysITest, BinaryBackupAndRestore) {
    const std::string fbk = inst.Root() + "Zalohy/olvemark.fbk";
    // Success is the value 1 here, not true. The assertions stop the test because each step needs
    // the file made by the one before.
    ASSERT_EQ(fb.DoDBBinDataBackup(nullptr, inst.DatabaseFile(), fbk), 1) << err.EStr();
    ASSERT_TRUE(FsIsFile(fbk));
    // Restored under a new name, so the original stays available for the comparison.
    const std::string copy = inst.DataDir() + "Data/Server/copy.fdb";
    ASSERT_EQ(fb.DoDBBinDataRestore(nullptr, fbk, copy), 1) << err.EStr();
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM RDB$RELATIONS;\nSHOW TABLES;\n", copy), Rows());
}

TEST_F(FirebirdSysITest, GFixIsqlAndOds) {
    EXPECT_TRUE(fb.GFixProc(inst.DatabaseFile())) << err.EStr();
    EXPECT_TRUE(err.NoError()) << err.EStr();  // a sound database: no repair
    // The log is the only sign that no repair was run, since a successful repair could also return
    // true.
    EXPECT_FALSE(test::LogHas("Oprava GFIX -m -i"));
    EXPECT_TRUE(fb.RunScriptISQL(inst.DatabaseFile(), "CREATE TABLE ITEST_NEW (A INTEGER);\nCOMMIT;\n"))
        << err.EStr();
    EXPECT_NE(Sql("SHOW TABLES;\n").find("ITEST_NEW"), std::string::npos);
    double version = 0;
    EXPECT_EQ(fb.GStatGetODSVersionTypeEx(inst.DatabaseFile(), version), fovtFirebird30) << err.EStr();
    // Firebird 3 databases have on-disk structure 12; the cast drops the minor part, so 12.2 would
    // pass as well.
    EXPECT_EQ(static_cast<int>(version), 12);
}

TEST_F(FirebirdSysITest, WrongPasswordFailsWithTheToolsExitCodeAndRenamesNothing) {
    // Only the password is wrong. The address is right, so the tool reaches the server and is
    // refused there.
    fb.InitFromData(inst.User(), "not-the-password", "127.0.0.1/" + std::to_string(inst.Port()));
    // Names are compared, not contents: a rename or a leftover file would change the set.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(inst.DataDir() + "Data/Server")) names.insert(e.path().string());
        return names;
    };
    const auto before = listing();
    std::string report;
    EXPECT_FALSE(fb.GBakProc(inst.DatabaseFile(), report));
    // The first error keeps the cause, the exit code of the tool, and the last one states that the
    // whole operation failed.
    EXPECT_EQ(err.XFirstError(), kErrFbExitCode);
    // Finding the text at position 0 means it is a prefix; the number after it is left open.
    EXPECT_EQ(err.XFirstErrorExtraText().rfind("Firebird GBak vrátil chybu č. ", 0), 0u);
    EXPECT_EQ(err.XLastError(), kErrFbResult);
    EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace tresorio
