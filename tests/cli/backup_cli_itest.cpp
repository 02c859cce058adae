// The backup from the command line, end to end: the real tresorio-cli on a
// real Korvi installation (runit services, a Firebird server of its own),
// checked from outside with 7zz and sv.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/korvi_cli_test.h"
#include "support/proc_child.h"

namespace tresorio {
namespace {

using test::KorviInstallation;
using test::ReadText;

class BackupCliTest : public test::KorviCliTest {};

// `mb` megabytes that do not compress.
void WriteRandomFile(const std::string& path, int mb) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string block(1 << 20, '\0');
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < mb; ++i) {
        random.read(block.data(), block.size());
        out.write(block.data(), block.size());
    }
}

TEST_F(BackupCliTest, DefaultBackupHoldsBothArchivesWithServicesStoppedWhilePacking) {
    std::string target = inst.BackupDir() + "x.7z";
    pid_t pid = Start({"/backup", "/filename:" + target}, "run");
    ASSERT_GT(pid, 0);
    // While the programs are packed the services are down.
    ASSERT_TRUE(test::WaitUntil([&] { return OutHas("run", "1/3 Záloha programů..."); }, 60000)) << Out("run");
    EXPECT_EQ(ServiceState("KorviServerSvc"), "down");
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "down");
    ASSERT_EQ(Wait(pid), 0) << Out("run") << Err("run");
    EXPECT_TRUE(OutHas("run", "3/3 Kompletace zálohy...OK\nZáloha dokončena...\n")) << Out("run");
    EXPECT_TRUE(OutHas("run", "Nezálohovat: *.7z;.\\backup\\*.*;*.FDBBAK\n")) << Out("run");
    std::string out = Out("run");
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "Dokončeno.\n");
    EXPECT_EQ(ServiceState("KorviServerSvc"), "run");
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");

    EXPECT_EQ(Names7zz(target), (std::vector<std::string>{"KorviBin.7z", "KorviData.7z"}));
    std::string x = Path("x/");
    ASSERT_TRUE(Unpack(target, x));
    std::vector<std::string> bin = Names7zz(x + "KorviBin.7z");
    for (const char* reg : {"instregbackup.reg", "korviregbackup.reg", "korvireginibackup.reg", "korvi.ini",
                            "KServerSvc.exe"})
        EXPECT_TRUE(Has(bin, reg)) << reg;
    for (const std::string& name : bin) EXPECT_EQ(name.find(".7z"), std::string::npos) << name;
    // The export is UTF-16 text, as the registry editor writes it.
    std::string regText = ReadText(inst.ProgramDir() + "korviregbackup.reg");
    regText.erase(std::remove(regText.begin(), regText.end(), '\0'), regText.end());
    EXPECT_NE(regText.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi]"), std::string::npos) << regText;
    std::vector<std::string> data = Names7zz(x + "KorviData.7z");
    EXPECT_TRUE(Has(data, "Data/Server/config.xml"));
    std::string db = inst.DatabaseFile().substr(inst.DataDir().size());
    EXPECT_TRUE(Has(data, db)) << db;
}

// The window program runs the same backup and check unattended in its
// command-line mode and closes when it is done.
TEST_F(BackupCliTest, WindowProgramBacksUpUnattendedAndCloses) {
    if (!std::filesystem::exists(std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio"))
        GTEST_SKIP() << "the window program is not built here (no Qt 6)";
    std::string target = inst.BackupDir() + "okno.7z";
    ASSERT_EQ(Wait(Start({"/backup", "/filename:" + target}, "window", "tresorio")), 0) << Err("window");
    EXPECT_EQ(Names7zz(target), (std::vector<std::string>{"KorviBin.7z", "KorviData.7z"}));
    EXPECT_EQ(ServiceState("KorviServerSvc"), "run");
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");
    // "/verify" checks the backup as tresorio-cli does and closes the window:
    // a sound backup shows no box.
    ASSERT_EQ(Wait(Start({"/verify", "/file:" + target}, "verify", "tresorio")), 0) << Err("verify");
}

TEST_F(BackupCliTest, GbakRewritesTheDatabaseBeforeTheBackup) {
    std::string ini;
    for (const std::string& v : inst.Environment())
        if (v.rfind("TRESORIO_INI_FILE=", 0) == 0) ini = v.substr(v.find('=') + 1);
    ASSERT_FALSE(ini.empty());
    test::WriteText(ini, "[General]\nGBAKBefore=1\n");
    auto before = std::filesystem::last_write_time(inst.DatabaseFile());
    std::string target = inst.BackupDir() + "g.7z";
    ASSERT_EQ(Run({"/backup", "/filename:" + target}, "gbak"), 0) << Out("gbak") << Err("gbak");
    std::string out = Out("gbak");
    size_t gbak = out.find("Provedení Firebird GBAK"), packing = out.find("1/3 Záloha programů...OK");
    ASSERT_NE(gbak, std::string::npos) << out;
    EXPECT_LT(gbak, packing);
    EXPECT_NE(std::filesystem::last_write_time(inst.DatabaseFile()), before);
    EXPECT_EQ(Names7zz(target), (std::vector<std::string>{"KorviBin.7z", "KorviData.7z"}));
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");
    // What gbak and gfix say goes to the log, never onto the pane's lines.
    EXPECT_EQ(out.find("gbak:"), std::string::npos) << out;
    EXPECT_TRUE(OutHas("gbak", "\nProvedení Firebird GBAK\n")) << out;
}

// The tables and the row count of each, as isql reads them through the
// installation's server.
std::string TablesAndRows(const KorviInstallation& inst, const std::string& database) {
    const std::string script = inst.Root() + "tmp/rows.sql";
    test::WriteText(script, "SHOW TABLES;\nSELECT 'UZIVATELE=' || COUNT(*) FROM UZIVATELE;\n"
                            "SELECT 'ZBOZI=' || COUNT(*) FROM ZBOZI;\nSELECT 'UCTENKY=' || COUNT(*) FROM UCTENKY;\n"
                            "SELECT 'POLOZKY=' || COUNT(*) FROM POLOZKY;\n");
    std::string out;
    KorviInstallation::Run({inst.ProgramDir() + "Firebird/30/isql", "-q", "-i", script,
                            "127.0.0.1/" + std::to_string(inst.Port()) + ":" + database},
                           &out, {"ISC_USER=" + inst.User(), "ISC_PASSWORD=" + inst.Password()});
    return out;
}

TEST_F(BackupCliTest, PortableDatabaseRestoresWithGbakToTheSameTablesAndRows) {
    std::string ini;
    for (const std::string& v : inst.Environment())
        if (v.rfind("TRESORIO_INI_FILE=", 0) == 0) ini = v.substr(v.find('=') + 1);
    ASSERT_FALSE(ini.empty());
    test::WriteText(ini, "[General]\nPortableDatabase=1\n");
    const std::string portable = inst.DataDir() + "Data/Server/olvemark.portable.fbk";
    ASSERT_EQ(Run({"/backup", "/filename:" + inst.BackupDir() + "p1.7z"}, "p1"), 0) << Out("p1") << Err("p1");
    EXPECT_TRUE(OutHas("p1", "\nPřenosná záloha databáze (gbak -b)...OK\n")) << Out("p1");
    ASSERT_TRUE(std::filesystem::is_regular_file(portable));
    const auto first = std::filesystem::last_write_time(portable);
    // The next backup replaces it: one portable database, this backup's own.
    const std::string target = inst.BackupDir() + "p2.7z";
    ASSERT_EQ(Run({"/backup", "/filename:" + target}, "p2"), 0) << Out("p2") << Err("p2");
    EXPECT_NE(std::filesystem::last_write_time(portable), first);
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");

    const std::string x = Path("px/");
    ASSERT_TRUE(Unpack(target, x));
    ASSERT_TRUE(Unpack(x + "KorviData.7z", x + "data"));
    const std::string fbk = x + "data/Data/Server/olvemark.portable.fbk";
    ASSERT_TRUE(std::filesystem::is_regular_file(fbk));
    const std::string restored = x + "restored.fdb";
    std::string out;
    ASSERT_EQ(KorviInstallation::Run({inst.ProgramDir() + "Firebird/30/gbak", "-c", fbk,
                                      "127.0.0.1/" + std::to_string(inst.Port()) + ":" + restored},
                                     &out, {"ISC_USER=" + inst.User(), "ISC_PASSWORD=" + inst.Password()}),
              0)
        << out;
    const std::string live = TablesAndRows(inst, inst.DatabaseFile());
    EXPECT_NE(live.find("POLOZKY="), std::string::npos) << live;
    EXPECT_EQ(TablesAndRows(inst, restored), live);
}

// A restored database whose header says it is shut down is never swapped
// in: the pane says why, the live database is packed as it was.
TEST_F(BackupCliTest, GbakResultThatIsOfflineIsKeptAsideAndThePaneSaysWhy) {
    std::string ini;
    for (const std::string& v : inst.Environment())
        if (v.rfind("TRESORIO_INI_FILE=", 0) == 0) ini = v.substr(v.find('=') + 1);
    ASSERT_FALSE(ini.empty());
    test::WriteText(ini, "[General]\nGBAKBefore=1\n");
    // gstat of this installation reports every header as shut down.
    const std::string tools = inst.ProgramDir() + "Firebird/30/";
    std::filesystem::rename(tools + "gstat", tools + "gstat.real");
    test::WriteText(tools + "gstat", "#!/bin/sh\n\"$(dirname \"$0\")/gstat.real\" \"$@\" | "
                                     "sed 's/^\\(.Attributes.*\\)$/\\1, full shutdown/'\n");
    std::filesystem::permissions(tools + "gstat", std::filesystem::perms::owner_all);
    struct stat before{};
    ASSERT_EQ(::stat(inst.DatabaseFile().c_str(), &before), 0);
    const std::string target = inst.BackupDir() + "offline.7z";
    // The backup goes on with the live database, as after any failed round trip.
    EXPECT_EQ(Run({"/backup", "/filename:" + target}, "offline"), 0) << Out("offline");
    EXPECT_TRUE(OutHas("offline", "\nProvedení Firebird GBAK\nDatabáze obnovená programem GBak neprošla kontrolou: "
                                  "databáze není online, hlavička hlásí stav \"full shutdown\" (gstat -h)."))
        << Out("offline");
    struct stat after{};
    ASSERT_EQ(::stat(inst.DatabaseFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the live database was replaced";
    EXPECT_TRUE(std::filesystem::is_regular_file(inst.DataDir() + "Data/Server/olvemark.new.FDBBAK"));
    EXPECT_TRUE(OutHas("offline", "Záloha dokončena...")) << Out("offline");
    const std::string x = Path("offline-x/");
    ASSERT_TRUE(Unpack(target, x));
    const std::vector<std::string> data = Names7zz(x + "KorviData.7z");
    EXPECT_TRUE(Has(data, "Data/Server/olvemark.fdb"));
    EXPECT_FALSE(Has(data, "Data/Server/olvemark.new.FDBBAK"));
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");
}

// Ctrl+C while gbak runs and while the data archive is packed: the cancelled
// exit code and closing line, no backup file, and every service the restart
// starts running again, Firebird with the database under its name.
TEST_F(BackupCliTest, CtrlCWhileGbakRunsOrTheDataIsPackedLeavesEveryServiceRunning) {
    std::string ini;
    for (const std::string& v : inst.Environment())
        if (v.rfind("TRESORIO_INI_FILE=", 0) == 0) ini = v.substr(v.find('=') + 1);
    ASSERT_FALSE(ini.empty());
    // Enough incompressible data that packing the data takes a moment.
    WriteRandomFile(inst.DataDir() + "attachments.bin", 24);
    struct Case {
        const char* name;
        bool gbak;
        const char* line;  // SIGINT once this line is out
    } cases[] = {{"gbak", true, "Provedení Firebird GBAK\n"}, {"data", false, "2/3 Záloha dat..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteText(ini, std::string("[General]\nGBAKBefore=") + (c.gbak ? "1" : "0") + "\n");
        const std::string target = inst.BackupDir() + std::string("sigint-") + c.name + ".7z";
        pid_t pid = Start({"/backup", "/filename:" + target}, c.name);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return OutHas(c.name, c.line); }, 120000)) << Out(c.name);
        kill(pid, SIGINT);
        EXPECT_EQ(Wait(pid), 3) << Out(c.name) << Err(c.name);
        std::string out = Out(c.name);
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "Přerušeno uživatelem.\n") << out;
        EXPECT_FALSE(std::filesystem::exists(target));
        for (const char* service :
             {"FirebirdServerKorviInstance", "KorviServerSvc", "KorviPrnServerSvc", "KorviNetService"}) {
            if (std::filesystem::exists(inst.ServiceDir() + service))
                EXPECT_EQ(ServiceState(service), "run") << service << "\n" << out << Err(c.name);
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(inst.DatabaseFile()));
        EXPECT_EQ(Err(c.name).find("gbak:"), std::string::npos) << Err(c.name);
    }
}

TEST_F(BackupCliTest, BackupInsideTheProgramFolderIsNotPackedNextTime) {
    std::string first = inst.ProgramDir() + "first.7z";
    ASSERT_EQ(Run({"/backup", "/filename=" + first}, "one"), 0) << Out("one") << Err("one");
    std::string second = inst.BackupDir() + "second.7z";
    ASSERT_EQ(Run({"/backup", "/file:" + second}, "two"), 0) << Out("two") << Err("two");
    ASSERT_TRUE(Unpack(second, Path("x/")));
    EXPECT_FALSE(Has(Names7zz(Path("x/KorviBin.7z")), "first.7z"));
    EXPECT_TRUE(Has(Names7zz(Path("x/KorviBin.7z")), "korvi.ini"));
}

TEST_F(BackupCliTest, ExitCodes) {
    // No file value: a usage error, nothing touched.
    EXPECT_EQ(Run({"/backup"}, "nofile"), 2);
    EXPECT_NE(Err("nofile").find("Nebyl zadán cílový soubor!"), std::string::npos) << Err("nofile");
    EXPECT_EQ(Run({"/restore", "/backup"}, "nofile2"), 2);
    EXPECT_NE(Err("nofile2").find("Nebyl zadán cílový soubor!"), std::string::npos);
    // A check with an action: a usage error before anything runs.
    EXPECT_EQ(Run({"/restore", "/verify", "/filename:" + inst.BackupDir() + "x.7z"}, "both"), 2);
    EXPECT_NE(Err("both").find("Přepínač /verify nelze použít spolu s /backup ani /restore"), std::string::npos)
        << Err("both");
    EXPECT_EQ(Out("both").find("Obnov"), std::string::npos) << Out("both");
    EXPECT_EQ(ServiceState("KorviServerSvc"), "run");
    // A target folder that does not exist: the pack fails, the services run again.
    EXPECT_EQ(Run({"/backup", "/filename:" + inst.Root() + "missing/dir/x.7z"}, "bad"), 1) << Out("bad");
    EXPECT_TRUE(OutHas("bad", "Chyba při provádění.\n")) << Out("bad");
    EXPECT_EQ(ServiceState("KorviServerSvc"), "run");
    // The product's ini file missing: a fatal end.
    std::filesystem::rename(inst.ProgramDir() + "korvi.ini", inst.ProgramDir() + "korvi.ini.away");
    EXPECT_EQ(Run({"/backup", "/filename:" + inst.BackupDir() + "y.7z"}, "noini"), 1);
    std::filesystem::rename(inst.ProgramDir() + "korvi.ini.away", inst.ProgramDir() + "korvi.ini");
}

TEST_F(BackupCliTest, CtrlCCancelsAndTheServicesRunAgain) {
    std::string target = inst.BackupDir() + "c.7z";
    pid_t pid = Start({"/backup", "/filename:" + target}, "cancel");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return OutHas("cancel", "------------"); }, 60000)) << Out("cancel");
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 3) << Out("cancel") << Err("cancel");
    std::string out = Out("cancel");
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "Přerušeno uživatelem.\n") << out;
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(ServiceState("KorviServerSvc"), "run");
    EXPECT_EQ(ServiceState("FirebirdServerKorviInstance"), "run");
}

TEST_F(BackupCliTest, KilledInTheOuterPackLeavesTheOlderFileUnderTheName) {
    // Enough incompressible data that the outer pack takes a moment.
    WriteRandomFile(inst.DataDir() + "attachments.bin", 48);
    std::string target = inst.BackupDir() + "k.7z";
    test::WriteText(target, "older");
    pid_t pid = Start({"/backup", "/filename:" + target}, "kill");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return OutHas("kill", "3/3 Kompletace zálohy..."); }, 120000)) << Out("kill");
    kill(pid, SIGKILL);
    Wait(pid);
    if (OutHas("kill", "Záloha dokončena...")) GTEST_SKIP() << "the outer pack ended before the kill";
    EXPECT_EQ(ReadText(target), "older");
}

}  // namespace
}  // namespace tresorio
