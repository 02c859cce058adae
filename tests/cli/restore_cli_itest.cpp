// The restore from the command line, end to end: a backup made by the real
// tresorio-cli put back onto a real Korvi installation (runit services, a
// Firebird server of its own), the folders compared with what was backed up,
// and damaged backups that must leave every file as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/korvi_cli_test.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::KorviInstallation;
using test::ReadText;
using test::WriteText;

// One entry of a folder tree: its kind, its inode (a restored file is a new
// one) and a file's content.
struct TreeEntry {
    fs::file_type type = fs::file_type::none;
    ino_t inode = 0;
    std::string content;
};
using Tree = std::map<std::string, TreeEntry>;  // by the path below the folder

// Files the running services write themselves: their content may differ
// between two looks at the same installation, though never their inode.
bool WrittenByServices(const std::string& rel) {
    auto endsWith = [&](const std::string& end) {
        return rel.size() >= end.size() && rel.compare(rel.size() - end.size(), end.size(), end) == 0;
    };
    return rel == "log/KServerSvc.log" || rel == "Data/Server/olvemark.fdb" ||
           (rel.rfind("Firebird/", 0) == 0 && (endsWith("/firebird.log") || endsWith("/security3.fdb")));
}

// The tree below `folder` without the subtree `leaveOut` (links not followed).
Tree Snapshot(const std::string& folder, const std::string& leaveOut = "") {
    Tree tree;
    const fs::path root(folder), skip = leaveOut.empty() ? fs::path() : fs::path(leaveOut).lexically_normal();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && fs::path(it->path()).lexically_normal() / "" == skip) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st{};
        lstat(it->path().c_str(), &st);
        TreeEntry& entry = tree[it->path().lexically_relative(root).string()];
        entry.type = it->symlink_status().type();
        entry.inode = st.st_ino;
        if (entry.type == fs::file_type::regular) entry.content = ReadText(it->path());
        if (entry.type == fs::file_type::symlink) entry.content = fs::read_symlink(it->path()).string();
    }
    return tree;
}

// The entries of `expected` that `actual` lacks or holds otherwise, one a
// line; with `sameFiles` also where a file was replaced or added.
std::string Differences(const Tree& expected, const Tree& actual, bool sameFiles,
                        const std::function<bool(const std::string&)>& ignore = {}) {
    std::string out;
    for (const auto& [rel, want] : expected) {
        if (ignore && ignore(rel)) continue;
        auto found = actual.find(rel);
        if (found == actual.end()) {
            out += "missing: " + rel + "\n";
            continue;
        }
        const TreeEntry& have = found->second;
        if (have.type != want.type) out += "other kind: " + rel + "\n";
        else if (have.content != want.content && !WrittenByServices(rel)) out += "other content: " + rel + "\n";
        if (sameFiles && want.type != fs::file_type::directory && have.inode != want.inode)
            out += "replaced: " + rel + "\n";
    }
    if (sameFiles)
        for (const auto& entry : actual)
            if (!expected.count(entry.first)) out += "added: " + entry.first + "\n";
    return out;
}

// The value of UserDataDirectory in an ini text.
std::string UserDataDirectory(const std::string& ini) {
    const std::string key = "\nUserDataDirectory=";
    size_t pos = ini.find(key);
    if (pos == std::string::npos) return "(none)";
    pos += key.size();
    return ini.substr(pos, ini.find_first_of("\r\n", pos) - pos);
}

// Flips a byte in the middle of the packed data of a 7z file (between the
// signature header and the header at its end).
bool FlipByteInPackedData(const std::string& file) {
    std::string bytes = ReadText(file);
    if (bytes.size() < 32) return false;
    uint64_t packed = 0;
    for (int i = 7; i >= 0; --i) packed = packed << 8 | static_cast<unsigned char>(bytes[12 + i]);
    if (packed < 2 || 32 + packed > bytes.size()) return false;
    bytes[32 + packed / 2] ^= 0x5A;
    WriteText(file, bytes);
    return true;
}

class RestoreCliTest : public test::KorviCliTest {
protected:
    // Both folders of the installation; the data folder left out of the
    // program folder where it lies inside.
    Tree ProgramTree() const { return Snapshot(inst.ProgramDir(), inst.DataDir()); }
    Tree DataTree() const { return Snapshot(inst.DataDir()); }

    // A backup of the installation into the backup folder; its path.
    std::string Backup(const std::string& name) {
        std::string target = inst.BackupDir() + name;
        EXPECT_EQ(Run({"/backup", "/filename:" + target}, "backup"), 0) << Out("backup") << Err("backup");
        return target;
    }

    // What a day of work after the backup does to both folders: a file
    // changed, one deleted, one added in each, and the uninstaller's file
    // of this computer rewritten.
    void ChangeInstallation() {
        WriteText(inst.ProgramDir() + "Reports/Uctenka.fr3", "Účtenka;změněno\r\n");
        fs::remove(inst.ProgramDir() + "lang/cs.lng");
        WriteText(inst.ProgramDir() + "novy_program.txt", "přidáno po záloze\r\n");
        WriteText(inst.ProgramDir() + "unins000.dat", "odinstalace tohoto počítače");
        WriteText(inst.DataDir() + "Data/Print/print.xml", "<tiskarna>jiná</tiskarna>\r\n");
        fs::remove(inst.DataDir() + "Data/Server/tisk.err");
        WriteText(inst.DataDir() + "Data/nova_data.txt", "přidáno po záloze\r\n");
    }

    // Every service with its state and, while it runs, its process id.
    std::string ServiceProcesses() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(inst.ServiceDir())) {
            std::string out;
            KorviInstallation::Run({"/usr/bin/sv", "status", entry.path().string()}, &out);
            const size_t pid = out.find("(pid ");
            all += entry.path().filename().string() + " " + out.substr(0, out.find(':')) +
                   (pid == std::string::npos ? "" : " " + out.substr(pid, out.find(')', pid) - pid + 1)) + "\n";
        }
        return all;
    }
    // The services run again; the numbered ORM clients are never started by
    // this program.
    bool ServicesRunAgain() const {
        for (const auto& entry : fs::directory_iterator(inst.ServiceDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("KorviOrmClientSvc_ORM_", 0) != 0 && ServiceState(name) != "run") return false;
        }
        return true;
    }

    // The lines appear in `out` in this order ("" when they do).
    static std::string LinesInOrder(const std::string& out, const std::vector<std::string>& lines) {
        const std::string text = "\n" + out;
        size_t pos = 0;
        for (const std::string& line : lines) {
            pos = text.find("\n" + line + "\n", pos);
            if (pos == std::string::npos) return "missing in order: " + line;
            pos += line.size() + 1;
        }
        return "";
    }

    std::string KorviIni() const { return ReadText(inst.ProgramDir() + "korvi.ini"); }
    // No staging folder is left in either folder.
    bool StagingLeft() const {
        return fs::exists(inst.DataDir() + ".tresorio-restore") || fs::exists(inst.ProgramDir() + ".tresorio-restore");
    }
};

TEST_F(RestoreCliTest, RoundTripPutsTheBackedUpStateBackAndKeepsThisComputersIni) {
    const std::string backup = Backup("x.7z");
    const Tree programBefore = ProgramTree(), dataBefore = DataTree();
    const std::string iniBefore = KorviIni();

    // The backup reads through as sound, with no service touched.
    const std::string processes = ServiceProcesses();
    EXPECT_EQ(Run({"/verify", "/filename:" + backup}, "verify"), 0) << Out("verify") << Err("verify");
    EXPECT_TRUE(OutHas("verify", "Záloha je v pořádku.\n")) << Out("verify");
    EXPECT_EQ(ServiceProcesses(), processes);

    ChangeInstallation();
    const std::string uninstaller = ReadText(inst.ProgramDir() + "unins000.dat");
    // What a killed restore leaves behind is cleared, never put in place.
    WriteText(inst.DataDir() + ".tresorio-restore/Data/Server/zbytek.fdb", "nedokončeno");
    WriteText(inst.ProgramDir() + ".tresorio-restore/zbytek.exe", "nedokončeno");

    ASSERT_EQ(Run({"/restore", "/filename:" + backup}, "restore"), 0) << Out("restore") << Err("restore");
    // The file restored is named, with its date, before the question takes its answer.
    const std::string named = "Záloha k obnovení: " + backup + " (";
    const size_t namedAt = Out("restore").find(named);
    EXPECT_NE(namedAt, std::string::npos) << Out("restore");
    EXPECT_LT(namedAt, Out("restore").find("Spuštěno: Obnovit ze souboru\n")) << Out("restore");
    EXPECT_EQ(LinesInOrder(Out("restore"), {"1/3 Příprava zálohy...OK", "2/3 Obnova dat...OK",
                                            "3/3 Obnova programů...OK",
                                            "Oprava aktuálního adresáře s daty v korvi.ini", "Dokončeno."}),
              "")
        << Out("restore");
    const Tree programAfter = ProgramTree(), dataAfter = DataTree();
    EXPECT_EQ(Differences(dataBefore, dataAfter, false), "");
    // The database the services write to is compared by being a new file.
    const std::string db = "Data/Server/olvemark.fdb";
    EXPECT_NE(dataAfter.at(db).inode, dataBefore.at(db).inode);
    auto ownFiles = [](const std::string& rel) { return rel == "unins000.dat" || rel == "korvi.ini"; };
    EXPECT_EQ(Differences(programBefore, programAfter, false, ownFiles), "");
    EXPECT_EQ(ReadText(inst.ProgramDir() + "unins000.dat"), uninstaller);
    // The restore merges: what was added since stays.
    EXPECT_TRUE(fs::exists(inst.ProgramDir() + "novy_program.txt"));
    EXPECT_TRUE(fs::exists(inst.DataDir() + "Data/nova_data.txt"));
    EXPECT_FALSE(StagingLeft());
    for (const auto& tree : {programAfter, dataAfter})
        for (const auto& entry : tree) EXPECT_EQ(entry.first.find("zbytek"), std::string::npos) << entry.first;

    // korvi.ini names this computer's data folder, its other lines as restored;
    // the copy keeps the restored ini.
    std::string expectedIni = iniBefore;
    expectedIni.replace(expectedIni.find("UserDataDirectory=KorviData"), 27, "UserDataDirectory=" + inst.DataDir());
    EXPECT_EQ(KorviIni(), expectedIni);
    EXPECT_EQ(ReadText(inst.ProgramDir() + "korvi.x.7z.ini"), iniBefore);
    EXPECT_TRUE(ServicesRunAgain()) << ServiceProcesses();
}

TEST_F(RestoreCliTest, DataLandsInThisInstallationsDataFolderOfAnotherPath) {
    const std::string backup = Backup("x.7z");
    const Tree dataBefore = DataTree();
    ASSERT_EQ(UserDataDirectory(KorviIni()), "KorviData");
    // This computer keeps its data elsewhere.
    ASSERT_TRUE(inst.Stop());
    const std::string elsewhere = inst.Root() + "JinaData/";
    ASSERT_TRUE(inst.MoveDataDir(elsewhere)) << inst.Failure();
    ASSERT_TRUE(inst.Start()) << inst.Failure();
    ChangeInstallation();

    ASSERT_EQ(Run({"/restore", "/filename:" + backup}, "restore"), 0) << Out("restore") << Err("restore");
    EXPECT_EQ(Differences(dataBefore, DataTree(), false), "");
    EXPECT_FALSE(fs::exists(inst.ProgramDir() + "KorviData")) << "restored into the folder of the backup";
    EXPECT_EQ(UserDataDirectory(KorviIni()), elsewhere);
    EXPECT_EQ(UserDataDirectory(ReadText(inst.ProgramDir() + "korvi.x.7z.ini")), "KorviData");
    EXPECT_TRUE(OutHas("restore", "Datový adresář aplikace Korvi je: " + elsewhere + "\n")) << Out("restore");
    EXPECT_FALSE(StagingLeft());
    EXPECT_TRUE(ServicesRunAgain()) << ServiceProcesses();
}

// A damaged backup fails before the installation is touched: every file as
// it was (none even replaced by an equal one), the services running again.
TEST_F(RestoreCliTest, DamagedBackupsFailAndChangeNothing) {
    const std::string backup = Backup("x.7z");
    const std::string parts = Path("parts/");
    ASSERT_TRUE(Unpack(backup, parts));
    // A backup whose part `part` has a flipped byte, packed again as 7-Zip would.
    auto damagedPart = [&](const std::string& part) {
        return [&, part](const std::string& target) {
            const std::string dir = Path("damaged_" + part + "/");
            fs::create_directories(dir);
            for (const char* name : {"KorviBin.7z", "KorviData.7z"})
                fs::copy_file(parts + name, dir + name, fs::copy_options::overwrite_existing);
            ASSERT_TRUE(FlipByteInPackedData(dir + part + ".7z"));
            ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "a", "-mx=0", target, dir + "KorviBin.7z",
                                              dir + "KorviData.7z"}),
                      0);
        };
    };
    struct Case {
        std::string file;
        std::function<void(const std::string&)> make;
        std::string line;  // the line that names what is damaged
    };
    const std::string notSevenZip = inst.BackupDir() + "text.7z";
    // A byte 40 from the end of the part: inside its packed header.
    auto damagedHeader = [&](const std::string& target) {
        const std::string dir = Path("damaged_header/");
        fs::create_directories(dir);
        for (const char* name : {"KorviBin.7z", "KorviData.7z"})
            fs::copy_file(parts + name, dir + name, fs::copy_options::overwrite_existing);
        std::string bytes = ReadText(dir + "KorviBin.7z");
        bytes[bytes.size() - 40] = static_cast<char>(bytes[bytes.size() - 40] ^ 0x01);
        WriteText(dir + "KorviBin.7z", bytes);
        ASSERT_NE(KorviInstallation::Run({"/usr/bin/7zz", "t", dir + "KorviBin.7z"}), 0);
        ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "a", "-mx=0", target, dir + "KorviBin.7z",
                                          dir + "KorviData.7z"}),
                  0);
    };
    const std::vector<Case> cases = {
        {"bin.7z", damagedPart("KorviBin"), "Chyba: část zálohy KorviBin nelze rozbalit (poškozen)."},
        {"header.7z", damagedHeader, "Chyba: část zálohy KorviBin nelze rozbalit (poškozen)."},
        {"data.7z", damagedPart("KorviData"), "Chyba: část zálohy KorviData nelze rozbalit (poškozen)."},
    };
    // Files that are no backup at all: the check does not call them damaged.
    const std::vector<Case> notBackups = {
        {"other.7z",
         [&](const std::string& target) {
             WriteText(Path("readme.txt"), "jiný archiv\r\n");
             ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "a", "-mx=0", target, Path("readme.txt")}), 0);
         },
         "Chyba: soubor " + inst.BackupDir() + "other.7z není záloha Korvi (chybí v něm KorviData.7z)."},
        {"text.7z", [](const std::string& target) { WriteText(target, "Toto není záloha.\r\n"); },
         "Chyba: soubor " + notSevenZip + " není archiv 7z."},
    };

    ChangeInstallation();
    const Tree programBefore = ProgramTree(), dataBefore = DataTree();
    std::vector<Case> all = cases;
    all.insert(all.end(), notBackups.begin(), notBackups.end());
    for (const Case& c : all) {
        SCOPED_TRACE(c.file);
        const std::string file = inst.BackupDir() + c.file;
        c.make(file);
        if (HasFatalFailure()) return;
        const bool damaged = c.file != "other.7z" && c.file != "text.7z";

        const std::string processes = ServiceProcesses();
        EXPECT_EQ(Run({"/verify", "/filename:" + file}, "verify"), 1) << Out("verify");
        EXPECT_TRUE(OutHas("verify", c.line + "\n")) << Out("verify");
        EXPECT_TRUE(OutHas("verify", damaged ? "Záloha je poškozená.\n" : "Zálohu nelze ověřit.\n")) << Out("verify");
        EXPECT_EQ(ServiceProcesses(), processes);

        EXPECT_EQ(Run({"/restore", "/filename:" + file}, "restore"), 1) << Out("restore") << Err("restore");
        EXPECT_EQ(LinesInOrder(Out("restore"), {"1/3 Příprava zálohy...chyba", c.line, "Chyba při provádění."}), "")
            << Out("restore");
        EXPECT_FALSE(OutHas("restore", "2/3 Obnova dat...")) << Out("restore");
        EXPECT_TRUE(ServicesRunAgain()) << ServiceProcesses();
        EXPECT_EQ(Differences(programBefore, ProgramTree(), true), "");
        EXPECT_EQ(Differences(dataBefore, DataTree(), true), "");
    }
}

// One data page of a Firebird database spoilt where gfix looks: the first
// record's offset and length set beyond the page. The file stays a database
// that opens.
bool SpoilADataPage(const std::string& database) {
    std::string bytes = ReadText(database);
    if (bytes.size() < 64) return false;
    const size_t pageSize = static_cast<uint8_t>(bytes[16]) | static_cast<uint8_t>(bytes[17]) << 8;
    if (pageSize < 1024) return false;
    std::vector<size_t> dataPages;
    for (size_t at = 0; at + pageSize <= bytes.size(); at += pageSize)
        if (bytes[at] == 5) dataPages.push_back(at);  // pag_data
    if (dataPages.empty()) return false;
    const size_t page = dataPages[dataPages.size() / 2];
    const char spoilt[] = {'\xf0', '\x1f', '\xff', '\x0f'};  // dpg_rpt[0]: offset 0x1ff0, length 0x0fff
    bytes.replace(page + 24, 4, spoilt, 4);
    WriteText(database, bytes);
    return true;
}

// "/verify /database": a good database passes, one spoilt inside a backup
// whose CRCs are right again (re-packed) fails where the archive check
// passes, and a server that cannot be reached leaves a warning and the
// archive's verdict; never a service or the live database touched.
TEST_F(RestoreCliTest, VerifyWithTheDatabaseFindsWhatTheArchiveCheckCannot) {
    const std::string good = Backup("good.7z");
    const std::string processes = ServiceProcesses();
    const auto liveWritten = fs::last_write_time(inst.DatabaseFile());
    ASSERT_EQ(Run({"/verify", "/database", "/filename:" + good}, "good"), 0) << Out("good") << Err("good");
    EXPECT_EQ(LinesInOrder(Out("good"), {"1/3 Rozbalení zálohy...OK", "2/3 Kontrola částí zálohy...OK",
                                         "3/3 Kontrola databáze...OK",
                                         "Databáze Data/Server/olvemark.fdb je v pořádku (gfix -v -full).",
                                         "Záloha je v pořádku."}),
              "")
        << Out("good");
    EXPECT_EQ(ServiceProcesses(), processes);
    EXPECT_EQ(fs::last_write_time(inst.DatabaseFile()), liveWritten);
    // The copy is gone: no database file is left in the temporary folders.
    for (const auto& e : fs::recursive_directory_iterator(inst.Root() + "tmp"))
        EXPECT_NE(e.path().extension(), ".fdb") << e.path();

    // The same backup with one data page spoilt, every CRC right again.
    const std::string x = Path("spoil/");
    ASSERT_TRUE(Unpack(good, x + "outer"));
    ASSERT_TRUE(Unpack(x + "outer/KorviData.7z", x + "data"));
    ASSERT_TRUE(SpoilADataPage(x + "data/Data/Server/olvemark.fdb"));
    fs::remove(x + "outer/KorviData.7z");
    ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "a", "-t7z", x + "outer/KorviData.7z", x + "data/."}), 0);
    const std::string spoilt = inst.BackupDir() + "spoilt.7z";
    ASSERT_EQ(KorviInstallation::Run({"/usr/bin/7zz", "a", "-t7z", "-mx0", spoilt, x + "outer/KorviBin.7z",
                                      x + "outer/KorviData.7z"}),
              0);
    EXPECT_EQ(Run({"/verify", "/filename:" + spoilt}, "archive"), 0) << Out("archive");
    EXPECT_EQ(Run({"/verify", "/database", "/filename:" + spoilt}, "spoilt"), 1) << Out("spoilt");
    EXPECT_EQ(LinesInOrder(Out("spoilt"), {"3/3 Kontrola databáze...chyba",
                                           "Chyba: databáze Data/Server/olvemark.fdb v záloze je poškozená: "
                                           "Number of data page errors : 1",
                                           "Záloha je poškozená."}),
              "")
        << Out("spoilt");
    EXPECT_EQ(ServiceProcesses(), processes);

    // No server to validate with: a warning, and the archive decides.
    ASSERT_EQ(KorviInstallation::Run({"/usr/bin/sv", "down", inst.ServiceDir() + "FirebirdServerKorviInstance"}), 0);
    const int noServer = Run({"/verify", "/database", "/filename:" + spoilt}, "noserver");
    KorviInstallation::Run({"/usr/bin/sv", "up", inst.ServiceDir() + "FirebirdServerKorviInstance"});
    EXPECT_EQ(noServer, 0) << Out("noserver");
    EXPECT_TRUE(OutHas("noserver", "3/3 Kontrola databáze...nelze\nVarování: databázi Data/Server/olvemark.fdb nelze "
                                   "ověřit (Firebird není k dispozici): "))
        << Out("noserver");
    EXPECT_TRUE(OutHas("noserver", "\nZáloha je v pořádku.\n")) << Out("noserver");
}

// On Linux a "\" is a letter of a file name: tresorio-cli backs such files
// up (not a cancel after the services were stopped) and puts them back under
// their own names, not into folders the name would have meant.
TEST_F(RestoreCliTest, NamesWithABackslashMakeTheRoundTrip) {
    const std::string data = inst.DataDir() + "Data/a\\b.txt";
    const std::string program = inst.ProgramDir() + "Reports/Sestava\\2024.fr3";
    WriteText(data, "jeden soubor\r\n");
    WriteText(program, "sestava\r\n");
    const std::string backup = Backup("lomitko.7z");
    EXPECT_TRUE(OutHas("backup", "\nDokončeno.\n")) << Out("backup");
    fs::remove(data);
    fs::remove(program);
    EXPECT_EQ(Run({"/restore", "/filename:" + backup}, "restore"), 0) << Out("restore") << Err("restore");
    EXPECT_EQ(ReadText(data), "jeden soubor\r\n");
    EXPECT_EQ(ReadText(program), "sestava\r\n");
    EXPECT_FALSE(fs::exists(inst.DataDir() + "Data/a"));
    EXPECT_FALSE(fs::exists(inst.ProgramDir() + "Reports/Sestava"));
    EXPECT_TRUE(ServicesRunAgain()) << ServiceProcesses();
}

}  // namespace
}  // namespace tresorio
