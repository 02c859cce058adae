// tresorio-cli started as real processes, in folders of the test only.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/discovery.h"
#include "platform/file_registry.h"
#include "platform/user_name.h"
#include "support/pe_fixtures.h"
#include "support/proc_child.h"
#include "support/spawn_child.h"
#include "support/temp_tree.h"

// Starts the command-line program as child processes whose settings, log, lock, registry and
// temporary folders are moved by environment variables into one temporary tree, then checks exit
// codes, captured output and the log. Run is Start followed by Wait. Tests of two copies keep the
// pid from Start, wait for the first copy's log to show its start wait, and only then launch the
// second. The copies in a test share the lock and temporary folders, which is what lets them meet.
// Output files are complete only after Wait.
extern char** environ;

namespace tresorio {
namespace {

using test::ReadText;

class CliTest : public ::testing::Test {
protected:
    std::string Cli() const { return std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio-cli"; }
    // The program and its libraries copied into the test's tree, for a run
    // as another user: the build folder may lie in a checkout that only its
    // owner can enter. "" when the copy cannot be made.
    std::string CliCopyForOthers() {
        namespace fs = std::filesystem;
        std::error_code ec;
        tree.Dir("prog");
        tree.Mode("prog", 0755);
        fs::copy_file(Cli(), tree.Path("prog/tresorio-cli"), ec);
        for (const auto& entry : fs::directory_iterator(TRESORIO_BINARY_DIR, ec)) {
            const std::string name = entry.path().filename().string();
            // The !ec test stops copying after the first library that fails, so a later success
            // cannot clear the error that is read after the loop.
            if (name.rfind("libtresorio_", 0) == 0 && !ec)
                fs::copy_file(entry.path(), tree.Path("prog/" + name), ec);
        }
        if (ec) return "";
        // The other user needs read and execute permission on the program and its libraries,
        // whatever modes the build gave them.
        for (const auto& entry : fs::directory_iterator(tree.Path("prog"))) chmod(entry.path().c_str(), 0755);
        return tree.Path("prog/tresorio-cli");
    }
    // Every folder above `path` lets other users pass.
    static bool OthersCanReach(const std::string& path) {
        // The walk ends at the root by the break: the parent of "/" is "/" again, so the
        // empty-path condition alone would loop forever on an absolute path.
        for (auto p = std::filesystem::path(path).parent_path(); !p.empty(); p = p.parent_path()) {
            struct stat st{};
            // On a folder, S_IXOTH is the right to pass through it; one folder without it blocks
            // the whole path, even if the program itself is executable by others.
            if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
            if (p == p.root_path()) break;
        }
        return true;
    }
    // The program makes this folder below TMPDIR, which Start points at the tree's "tmp".
    std::string TempDirOfCli() const { return tree.Path("tmp/Temp_QV/tresorio/"); }
    std::string LogFile() const { return tree.Path("log/tresorio.log"); }

    // The log folder is not made here, so a test can tell from a missing log file that the program
    // wrote none.
    void SetUp() override {
        tree.Dir("ud");
        tree.Dir("tmp");
        tree.Dir("lock");
    }

    // Starts the program with the test's folders; its output goes to files.
    // With `asUser` the child runs as that user (the test must run as root).
    pid_t Start(const std::vector<std::string>& args, const std::string& name, const passwd* asUser = nullptr,
                const std::string& userDataDir = "ud") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            // Inherited settings are dropped first, because the test's own are appended below and
            // a lookup commonly finds the first of two entries with the same name.
            if (v.rfind("TRESORIO_", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("TRESORIO_USER_DATA_DIR=" + tree.Path(userDataDir));
        env.push_back("TRESORIO_INI_FILE=" + tree.Path(userDataDir + "/tresorio.ini"));
        // The default "ud" logs to "log", where LogFile looks. Another folder such as "ud2" gets
        // "ud2/log", so a second user needs no write access to the first copy's log and the two
        // logs stay apart.
        env.push_back("TRESORIO_LOG_DIR=" + tree.Path(userDataDir == "ud" ? "log" : userDataDir + "/log"));
        env.push_back("TRESORIO_LOCK_DIR=" + tree.Path("lock"));
        env.push_back("TRESORIO_REGISTRY_DIR=" + tree.Path("reg"));
        env.push_back("TMPDIR=" + tree.Path("tmp"));
        // Another user runs a copy with its libraries beside it.
        const std::string program = asUser ? fOthersCli : Cli();
        if (asUser) env.push_back("LD_LIBRARY_PATH=" + std::filesystem::path(program).parent_path().string());
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        // These arrays point into the strings of argv and env, so neither vector may change from
        // here until the child has started. The null at the end of each is how execve finds its
        // length.
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : env) e.push_back(s.data());
        e.push_back(nullptr);
        std::string out = tree.Path(name + ".out"), err = tree.Path(name + ".err");
        if (asUser) {
            // The user can only be changed between fork and exec, hence the separate path.
            // Everything the child needs is built before the fork.
            pid_t pid = fork();
            if (pid == 0) {
                // Opened while the child is still root, since the other user may have no right to
                // create files in the tree.
                int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                // Codes 120 to 122 tell a failed setup of the child from the exit codes 0 to 4
                // that the tests expect of the program.
                if (o < 0 || r < 0 || dup2(o, 1) < 0 || dup2(r, 2) < 0) _exit(120);
                // The order matters: groups and group id go first, because after setuid the
                // process has no right to change them.
                if (setgroups(0, nullptr) != 0 || setgid(asUser->pw_gid) != 0 || setuid(asUser->pw_uid) != 0)
                    _exit(121);
                execve(program.c_str(), a.data(), e.data());
                _exit(122);
            }
            return pid;
        }
        return test::SpawnToFiles(argv, env, out, err);
    }

    // Gives the exit code, or the negated signal number when a signal ended the child, as the test
    // with SIGKILL expects.
    int Wait(pid_t pid) { return test::WaitExitCode(pid); }

    int Run(const std::vector<std::string>& args, const std::string& name) { return Wait(Start(args, name)); }
    std::string Out(const std::string& name) { return ReadText(tree.Path(name + ".out")); }
    std::string Err(const std::string& name) { return ReadText(tree.Path(name + ".err")); }

    // A Korvi installation in "inst", its data folder "KorviData" beside it,
    // registered in the test's registry.
    bool MakeInstallation() {
        // The relative path counts from "inst", so the discovery shows KorviData beside it. The
        // ini only names that folder; nothing here creates it.
        tree.File("inst/korvi.ini", "[Korvi]\r\nUserDataDirectory=../KorviData\r\n");
        return test::MakePeFile(tree.Path("inst/KServerSvc.exe"), "--version 2.1.0.5") &&
               FileRegistry(tree.Path("reg")).WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey,
                                                          "InstallLocation", tree.Path("inst"));
    }

    // Waits until the first copy has passed its start checks and is waiting.
    bool WaitForStartWait() {
        // Reads the log instead of sleeping a fixed time. The tests that use it start the first
        // copy with /debug.
        return test::WaitUntil([&] { return ReadText(LogFile()).find("StartupWaiting") != std::string::npos; });
    }

    test::TempTree tree;
    // Must be set from CliCopyForOthers before Start is called with a user; otherwise the program
    // path is empty.
    std::string fOthersCli;
};

TEST_F(CliTest, HelpIsPrintedAndNothingElseRuns) {
    EXPECT_EQ(Run({"/backup", "/?"}, "help"), 0);
    EXPECT_NE(Out("help").find("Nápověda k příkazovému řádku Tresorio"), std::string::npos);
    EXPECT_NE(Out("help").find("/file:<filename>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(CliTest, ActionShowsTheDiscoveryOnStandardOutput) {
    ASSERT_TRUE(MakeInstallation());
    const std::string discovery = "Adresář aplikace Korvi je: " + tree.Path("inst/") +
                                  "\nDatový adresář aplikace Korvi je: " + tree.Path("KorviData/") +
                                  "\nInstalovaná verze Korvi je : 2.1.0.5\n\n";

    // No services and no data folder here: the backup runs and fails.
    EXPECT_EQ(Run({"/backup", "/filename:" + tree.Path("x.7z")}, "backup"), 1);
    // Searching back from position 0 tests for a prefix. One of the two closing newlines is cut
    // off, because the backup goes on printing after the version line; the restore run below
    // compares the whole text.
    EXPECT_EQ(Out("backup").rfind(discovery.substr(0, discovery.size() - 1), 0), 0u) << Out("backup");
    EXPECT_NE(Out("backup").find("Chyba při provádění.\n"), std::string::npos) << Out("backup");
    // A missing file name is found only after the discovery has been printed, while a run without
    // arguments gives the same code 2 and prints nothing on standard output.
    EXPECT_EQ(Run({"/restore"}, "nofile"), 2);
    EXPECT_EQ(Out("nofile"), discovery);
    EXPECT_NE(Err("nofile").find("Nebyl zadán zdrojový soubor!"), std::string::npos);
    EXPECT_EQ(Run({}, "none"), 2);
    EXPECT_EQ(Out("none"), "");
}

TEST_F(CliTest, MissingInstallationEndsTheProgramBeforeAnythingElse) {
    // The registry of this test is empty, so no installation is found. The message must reach both
    // standard error and the log.
    EXPECT_EQ(Run({"/debug", "/backup", "/filename:x.7z"}, "missing"), 1);
    EXPECT_EQ(Out("missing"), "");
    EXPECT_NE(Err("missing").find("korvi.ini !"), std::string::npos);
    EXPECT_NE(ReadText(LogFile()).find("korvi.ini !"), std::string::npos);
}

TEST_F(CliTest, SecondCopyIsRefusedAndLeavesTheFirstCopysTempFolderAlone) {
    // The start wait keeps this copy alive while the second one runs. It comes before the search
    // for an installation, so none is made here.
    pid_t first = Start({"/debug", "/startwait:5", "/backup"}, "first");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForStartWait());
    std::string marker = TempDirOfCli() + "marker";
    std::ofstream(marker) << "first";
    // A stream that cannot open its file fails silently; without this check a marker never written
    // would look like one deleted by the second copy.
    ASSERT_TRUE(std::filesystem::exists(marker));

    EXPECT_EQ(Run({"/backup"}, "second"), 4);
    std::string err = Err("second");
    EXPECT_NE(err.find("Aplikace je již spuštěna!"), std::string::npos) << err;
    EXPECT_NE(err.find("\nUživatel: " + CurrentUserName() + "\n"), std::string::npos) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("\nDatum: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << err;
    EXPECT_TRUE(std::filesystem::exists(marker));  // at the second's start and end

    // Asked to stop, the first copy ends its wait: cancelled, and it cleans up.
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 3);
    EXPECT_FALSE(std::filesystem::exists(TempDirOfCli()));
}

TEST_F(CliTest, CopyOfAnotherUserIsRefusedToo) {
    const passwd* nobody = getpwnam("nobody");
    // Changing the child's user and the owner of the lock folder both need root.
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    // A folder every user of the machine may use, like /tmp; the lock folder
    // is the super-user's, writable by the program's group (here nobody's).
    chmod(tree.Root().c_str(), 0755);
    fOthersCli = CliCopyForOthers();
    if (fOthersCli.empty()) GTEST_SKIP() << "the program cannot be copied into " << tree.Root();
    if (!OthersCanReach(fOthersCli))
        GTEST_SKIP() << "other users cannot reach the temporary folder " << tree.Root();
    tree.Mode("lock", 0775);
    ASSERT_EQ(chown(tree.Path("lock").c_str(), 0, nobody->pw_gid), 0);
    // Like /tmp, the sticky bit lets both users create entries here but not remove each other's.
    tree.Mode("tmp", 01777);
    tree.Dir("ud2");
    tree.Mode("ud2", 0777);
    pid_t first = Start({"/debug", "/startwait:10", "/backup"}, "first");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForStartWait());
    EXPECT_EQ(Wait(Start({"/backup"}, "other", nobody, "ud2")), 4);
    EXPECT_NE(Err("other").find("Aplikace je již spuštěna!"), std::string::npos) << Err("other");
    // The second copy runs as nobody, so the name in its message has to be that of the first
    // copy's user, not its own.
    EXPECT_NE(Err("other").find("\nUživatel: " + CurrentUserName() + "\n"), std::string::npos) << Err("other");
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 3);
}

TEST_F(CliTest, KilledCopyDoesNotBlockTheNextStart) {
    pid_t first = Start({"/debug", "/startwait:60", "/backup"}, "first");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForStartWait());
    // SIGKILL cannot be caught, so the first copy gets no chance to release or clean up anything
    // itself.
    kill(first, SIGKILL);
    EXPECT_EQ(Wait(first), -SIGKILL);
    // Code 1 instead of 4 shows that the start got past the check for a running copy and failed
    // later, as no installation exists.
    EXPECT_EQ(Run({"/backup"}, "next"), 1);
    EXPECT_EQ(Err("next").find("Aplikace je již spuštěna!"), std::string::npos) << Err("next");
}

TEST_F(CliTest, DebugLogLinesFollowTheLogFormat) {
    EXPECT_EQ(Run({"/debug", "/backup"}, "debug"), 1);
    std::string log = ReadText(LogFile());
    ASSERT_FALSE(log.empty());
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    std::regex format("^\\d{8} \\d{6} \\d{3} \\d{5} .*");
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a CRLF ending in the line, and "." in this regex
        // syntax does not match it, so every such line would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        EXPECT_TRUE(std::regex_match(line, format)) << line;
        ++count;
    }
    // Keeps the loop from passing on a log with hardly any lines to check.
    EXPECT_GT(count, 5);
    EXPECT_NE(log.find("tresorio-cli verze"), std::string::npos);
    EXPECT_NE(log.find("parametry: /debug /backup"), std::string::npos);
    EXPECT_NE(log.find("TmpDatDir:  " + TempDirOfCli()), std::string::npos);
    EXPECT_NE(log.find("GloMut 0"), std::string::npos);
}

TEST_F(CliTest, TooLittleDiskSpaceEndsTheProgram) {
    // The number is just below 10 to the 18th: it still fits a signed 64-bit integer, yet asks for
    // more than a disk can offer.
    tree.File("ud/tresorio.ini", "[General]\r\nMinimumDiskSpace=999999999999999999\r\n");
    EXPECT_EQ(Run({"/backup"}, "space"), 1);
    std::string err = Err("space");
    EXPECT_NE(err.find("Nedostatek místa na disku "), std::string::npos) << err;
    EXPECT_NE(err.find(", min. "), std::string::npos) << err;
    // Rules out the different message that something is not available; the disk was measured and
    // found too small.
    EXPECT_EQ(err.find("není k dispozici"), std::string::npos) << err;
}

TEST_F(CliTest, BadValuesTakeTheirDefaults) {
    tree.File("ud/tresorio.ini", "[General]\r\nMinimumDiskSpace=abc\r\n");
    tree.Dir("ud/Settings/qvxml.ini");  // unreadable as a file
    ASSERT_TRUE(MakeInstallation());
    // Text that is no number falls back to 0 for the start wait, but -5 is a valid number and is
    // logged unchanged. The run ends with 1 because the backup itself fails, after its start line
    // was printed.
    EXPECT_EQ(Run({"/debug", "/startwait:abc", "/closewait:-5", "/backup", "/filename:x.7z"}, "bad"), 1);
    EXPECT_NE(Out("bad").find("Spuštěno: Zálohovat do souboru"), std::string::npos) << Out("bad");
    std::string log = ReadText(LogFile());
    EXPECT_NE(log.find("StartupWaiting miliseconds: 0"), std::string::npos);
    EXPECT_NE(log.find("CloseWaiting seconds: -5"), std::string::npos);
}

TEST_F(CliTest, StartWaitQuestionIsAnsweredAutomatically) {
    // The 1 after the semicolon is the answer given to the question, and it returns at the end of
    // the logged line, so nobody has to respond.
    EXPECT_EQ(Run({"/debug", "/startwait:30;1", "/backup"}, "ask"), 1);
    std::string log = ReadText(LogFile());
    EXPECT_NE(log.find("[MB:EV:OC:auto:auto]Spustit aplikaci tresorio?:1"), std::string::npos) << log;
}

}  // namespace
}  // namespace tresorio
