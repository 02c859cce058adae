// The restore procedure over fakes: a backup of a small installation made by
// the backup procedure, then changed and restored; the lines and questions of
// the operator's restore mode, the unusable source, the empty list, a damaged
// part that leaves every file as it was, and the staging helpers on their own.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "app/action_outcome.h"
#include "app/backup_rules.h"
#include "app/command_line_mode.h"
#include "app/services_restart.h"
#include "app/window_controller.h"
#include "app/discovery.h"
#include "files/sevenzip_header.h"
#include "files/sevenzip_header_check.h"
#include "files/sevenzip_writer.h"
#include "files/staged_tree.h"
#include "framework/data_ini_file.h"
#include "framework/operation.h"
#include "files/unpack_set.h"
#include "platform/civil_date.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/fake_clock.h"
#include "support/fake_window_view.h"
#include "support/procedure_fixture.h"
#include "support/sevenzip_events.h"
#include "support/tree_snapshot.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::Snapshot;
using test::Tree;

class RestoreTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        tree.File("prog/korvi.ini", "; nastavení\n[Korvi]\nUserDataDirectory=" + tree.Path("data/") + "\nJazyk=cs\n");
        tree.File("prog/unins000.dat", "uninstaller of the backup");
        tree.File("prog/sub/unins001.exe", "uninstaller of the backup");
        fs::remove_all(tree.Path("prog/.tresorio-restore"));
        fs::remove_all(tree.Path("data/sub"));
        reg.registry.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey, "InstallLocation",
                                 tree.Path("prog"));
        backup = tree.Path("zalohy/HOTEL_5.2.1.7_20240115_143022.7z");
        tree.Dir("zalohy");
        request.targetFile = backup;
        ASSERT_EQ(BackupToFile(), 1) << view.text;
        backedUpProgram = Snapshot(tree.Path("prog"));
        backedUpData = Snapshot(tree.Path("data"));
        view.text.clear();
        presenter.stops = presenter.starts = 0;
        request.action = waRestoreFromFile;
        request.sourceFile = backup;
    }
    // What the operator changes after the backup.
    void ChangeInstallation() {
        tree.File("prog/Korvi.exe", "newer program");
        fs::remove(tree.Path("prog/log/today.txt"));
        tree.File("prog/unins000.dat", "uninstaller of this computer");
        tree.File("data/Data/Server/config.xml", "<changed/>");
        fs::remove(tree.Path("data/trace.log"));
    }
    std::string IniValue() { return ReadKorviUserDataDirectory(tree.Path("prog/korvi.ini")); }
    // The line that names `file` before the confirmation; the file's time is
    // set to a known moment first, shown in local time as the program shows dates.
    static std::string SourceLine(const std::string& file) {
        const std::time_t moment = 1705329022;  // 2024-01-15 14:30:22 UTC
        EXPECT_TRUE(FsSetFileTime(file, int64_t{moment} * 1000));
        std::tm local{};
        EXPECT_TRUE(LocalTimeOf(moment, local));
        char date[32];
        std::strftime(date, sizeof date, "%d.%m.%Y %H:%M", &local);
        return "Záloha k obnovení: " + file + " (" + date + ")";
    }

    std::string backup;
    Tree backedUpProgram, backedUpData;
};

TEST_F(RestoreTest, RestoresBothFoldersButNotTheUninstallerAndPointsTheIniHere) {
    ChangeInstallation();
    // The backup came from a computer whose data folder was elsewhere.
    presenter.KorviDirDATAName = tree.Path("data/");
    const std::string sourceLine = SourceLine(backup);
    ASSERT_EQ(RestoreFromFile(), 1) << view.text;
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{
                                sourceLine, "Spuštěno: Obnovit ze souboru", "(stop)", "1/3 Příprava zálohy...OK",
                                "2/3 Obnova dat...OK", "3/3 Obnova programů...OK",
                                "Oprava aktuálního adresáře s daty v korvi.ini", "(start 5.2.1.7)", "Dokončeno."}));
    EXPECT_EQ(Snapshot(tree.Path("data")), backedUpData);
    Tree program = Snapshot(tree.Path("prog"));
    EXPECT_EQ(program["Korvi.exe"], "program");
    EXPECT_EQ(program["log/today.txt"], "log");
    EXPECT_EQ(program["unins000.dat"], "uninstaller of this computer");
    EXPECT_EQ(program["sub/unins001.exe"], "uninstaller of the backup");
    EXPECT_EQ(program.count(".tresorio-restore/"), 0u);
    EXPECT_EQ(program["korvi.HOTEL_5.2.1.7_20240115_143022.7z.ini"], backedUpProgram["korvi.ini"]);
    EXPECT_EQ(IniValue(), tree.Path("data/"));
    EXPECT_NE(program["korvi.ini"].find("; nastavení\n[Korvi]\n"), std::string::npos);
    EXPECT_EQ(presenter.starts, 1);
}

// The product's ini file in UTF-16 is pointed at this computer's data folder
// in its own encoding; one that cannot be written back faithfully fails the
// restore rather than let it report a program that points elsewhere as done.
TEST_F(RestoreTest, IniIsRewrittenInItsOwnEncodingOrTheRestoreFails) {
    struct Case {
        const char* name;
        std::u16string comment;
        bool done;
    } cases[] = {
        {"UTF-16", u"; nastavení", true},
        {"UTF-16 with a broken character", u"; \xD800", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ini = [&](const std::string& dataDir) {
            std::string bytes = "\xFF\xFE";
            for (char16_t u : c.comment + u"\r\n[Korvi]\r\nUserDataDirectory=" + Utf8ToUtf16(dataDir) + u"\r\n")
                bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            return bytes;
        };
        presenter.KorviDirName = tree.Path("prog/");
        presenter.KorviDirDATAName = tree.Path("data/");
        const std::string source = tree.Path("zalohy/u16-" + std::to_string(n++) + ".7z");
        tree.File("prog/korvi.ini", ini("D:\\Jinde\\"));
        request.action = waBackupToFile;
        request.targetFile = source;
        ASSERT_EQ(BackupToFile(), 1) << view.text;
        view.text.clear();
        request.action = waRestoreFromFile;
        request.sourceFile = source;
        EXPECT_EQ(RestoreFromFile(), c.done ? 1 : 0) << view.text;
        std::vector<std::string> lines = view.Lines();
        ASSERT_GE(lines.size(), 3u);
        // The staged ini is corrected before anything moves: one that cannot
        // be written ends the restore with the installation as it was.
        EXPECT_EQ(lines[lines.size() - 3],
                  c.done ? "Oprava aktuálního adresáře s daty v korvi.ini" : "1/3 Příprava zálohy...chyba");
        EXPECT_EQ(lines.back(), c.done ? "Dokončeno." : "Chyba při provádění.");
        EXPECT_EQ(test::ReadText(tree.Path("prog/korvi.ini")), c.done ? ini(tree.Path("data/")) : ini("D:\\Jinde\\"));
    }
}

// With no data folder of its own the data part is the program folder too:
// both parts are staged apart and both put back.
TEST_F(RestoreTest, DataFolderThatIsTheProgramFolder) {
    tree.File("prog/korvi.ini", "[Korvi]\nUserDataDirectory=\n");
    presenter.KorviDirDATAName = tree.Path("prog/");
    request.targetFile = tree.Path("zalohy/same.7z");
    request.action = waBackupToFile;
    ASSERT_EQ(BackupToFile(), 1) << view.text;
    const Tree backedUp = Snapshot(tree.Path("prog"));
    tree.File("prog/Korvi.exe", "newer program");
    fs::remove(tree.Path("prog/log/today.txt"));
    view.text.clear();
    request.action = waRestoreFromFile;
    request.sourceFile = tree.Path("zalohy/same.7z");
    ASSERT_EQ(RestoreFromFile(), 1) << view.text << presenter.ErrLink().EStr();
    Tree program = Snapshot(tree.Path("prog"));
    program.erase("korvi.same.7z.ini");
    program["korvi.ini"] = backedUp.at("korvi.ini");  // pointed at this folder again
    EXPECT_EQ(program, backedUp);
}

TEST_F(RestoreTest, OperatorRestoreModeAsksBeforeEachPart) {
    struct Case {
        bool data, programs;
        const char* dataLine;
        const char* programLine;
        bool iniCorrected;
    } cases[] = {
        {false, true, "2/3 Obnova dat...Vynecháno", "3/3 Obnova programů...OK", true},
        {false, false, "2/3 Obnova dat...Vynecháno", "3/3 Obnova programů...Vynecháno", false},
    };
    for (const Case& c : cases) {
        ChangeInstallation();
        fs::remove(tree.Path("prog/korvi.HOTEL_5.2.1.7_20240115_143022.7z.ini"));
        Tree dataBefore = Snapshot(tree.Path("data"));
        view.text.clear();
        request.userRestoreMode = true;
        dialogs.answers = {true, c.data, c.programs};  // the confirmation, then the two parts
        ASSERT_EQ(RestoreFromFile(), 1) << view.text;
        std::vector<std::string> lines = view.Lines();
        ASSERT_GE(lines.size(), 6u) << view.text;
        EXPECT_EQ(lines[4], c.dataLine);
        EXPECT_EQ(lines[5], c.programLine);
        EXPECT_EQ(lines.back(), "Dokončeno.");
        EXPECT_EQ(Snapshot(tree.Path("data")), dataBefore);
        EXPECT_EQ(test::ReadText(tree.Path("prog/Korvi.exe")), c.programs ? "program" : "newer program");
        EXPECT_EQ(fs::exists(tree.Path("prog/korvi.HOTEL_5.2.1.7_20240115_143022.7z.ini")), c.iniCorrected);
        EXPECT_FALSE(fs::exists(tree.Path("data/.tresorio-restore")));
        EXPECT_FALSE(fs::exists(tree.Path("prog/.tresorio-restore")));
    }
}

// A flipped byte in the middle of `file`.
void Damage(const std::string& file) {
    std::string bytes = test::ReadText(file);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(RestoreTest, DamagedBackupChangesNoFileOfTheInstallation) {
    const std::string work = BackupTempDir(), bad = tree.Path("zalohy/bad.7z");
    struct Case {
        const char* damaged;  // the inner archive damaged, "" for the outer file
        std::string line;
    } cases[] = {
        {kBackupBinArchive, "Chyba: část zálohy KorviBin nelze rozbalit (poškozen)."},
        {kBackupDataArchive, "Chyba: část zálohy KorviData nelze rozbalit (poškozen)."},
        // Outside the program's own folder the display name is the whole path.
        {"", "Chyba: soubor " + bad + " nelze rozbalit (poškozen)."},
    };
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    for (const Case& c : cases) {
        // The inner archives of the backup are still in the working folder.
        UnpackArchive(presenter, work, backup, "");
        if (*c.damaged) Damage(work + c.damaged);
        ASSERT_EQ(PackFolder(presenter, work, "*.*", "", bad), TOpResult::orDone);
        if (!*c.damaged) Damage(bad);
        view.text.clear();
        presenter.starts = 0;
        presenter.KorviActualVerStr = "5.2.1.7";  // as the Go command finds it before each action
        request.sourceFile = bad;
        const std::string sourceLine = SourceLine(bad);
        EXPECT_EQ(RestoreFromFile(), 0);
        EXPECT_EQ(view.Lines(), (std::vector<std::string>{sourceLine, "Spuštěno: Obnovit ze souboru", "(stop)",
                                                          "1/3 Příprava zálohy...chyba", c.line, "(start 5.2.1.7)",
                                                          "Chyba při provádění."}))
            << c.damaged;
        EXPECT_EQ(Snapshot(tree.Path("prog")), program) << c.damaged;
        EXPECT_EQ(Snapshot(tree.Path("data")), data) << c.damaged;
        EXPECT_EQ(presenter.starts, 1);
    }
}

// A part too large for the disk is refused before anything is unpacked: its
// header claims 2^60 bytes for a stream of 10.
TEST_F(RestoreTest, PartLargerThanTheFreeSpaceIsRefusedFirst) {
    const std::string work = BackupTempDir(), bad = tree.Path("zalohy/huge.7z");
    SevenZipFolder folder;
    folder.packSize = 10;
    folder.unpackSize = uint64_t{1} << 60;
    SevenZipItemInfo item;
    item.name = "huge.fdb";
    item.hasStream = true;
    const std::string header = BuildSevenZipHeader({item}, {folder});
    auto sig = BuildSevenZipSignatureHeader(10, header.size(), Crc32(header));
    std::ofstream(work + kBackupDataArchive, std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(sig.data()), sig.size()) + "0123456789" + header;
    ASSERT_EQ(PackFolder(presenter, work, "*.*", "", bad), TOpResult::orDone);
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    request.sourceFile = bad;
    EXPECT_EQ(RestoreFromFile(), 0);
    std::vector<std::string> lines = view.Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "1/3 Příprava zálohy...chyba");
    // The folder and the figures: the staging goes into the data folder.
    EXPECT_EQ(lines[4].rfind("Chyba: na disku není dost místa pro rozbalení zálohy: složka " + tree.Path("data/") +
                                 ", potřeba 1024",
                             0),
              0u)
        << lines[4];
    EXPECT_EQ(presenter.ErrLink().XLastError(), 145);
    EXPECT_EQ(Snapshot(tree.Path("prog")), program);
    EXPECT_EQ(Snapshot(tree.Path("data")), data);
}

#ifndef _WIN32
// A unix socket at `path`: a file system entry that cannot be opened for
// reading even by the super-user.
void MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}
#endif

// Each reason a backup cannot be read has its own line, in the restore and
// in the check alike; "poškozen" and "Záloha je poškozená." only where the
// backup itself is damaged, and a link to a sound backup is that backup.
TEST_F(RestoreTest, EachCauseHasItsOwnTextInTheCheckAndTheRestore) {
    const std::string work = BackupTempDir();
    // The inner archives of the sound backup, for the cases made from them.
    const std::string parts = tree.Path("parts/");
    ASSERT_EQ(UnpackArchive(presenter, parts, backup, ""), TOpResult::orDone);
    auto repack = [&](const char* damaged, const std::string& file) {
        fs::remove_all(work);
        fs::create_directories(work);
        for (const char* part : {kBackupBinArchive, kBackupDataArchive})
            if (*damaged != '-') fs::copy_file(parts + part, work + part);
        if (*damaged && *damaged != '-') Damage(work + damaged);
        if (*damaged == '-') tree.File("parts/readme.txt", "jiný archiv");
        ASSERT_EQ(PackFolder(presenter, *damaged == '-' ? parts : work, *damaged == '-' ? "readme.txt" : "*.*", "",
                             file),
                  TOpResult::orDone);
    };
    const std::string huge = tree.Path("zalohy/huge.7z");
    {
        // An outer file whose header claims 2^60 bytes: no working folder has room.
        SevenZipFolder folder;
        folder.packSize = 10;
        folder.unpackSize = uint64_t{1} << 60;
        SevenZipItemInfo item;
        item.name = kBackupDataArchive;
        item.hasStream = true;
        const std::string header = BuildSevenZipHeader({item}, {folder});
        auto sig = BuildSevenZipSignatureHeader(10, header.size(), Crc32(header));
        tree.File("zalohy/huge.7z", std::string(reinterpret_cast<const char*>(sig.data()), sig.size()) +
                                        "0123456789" + header);
    }
    struct Case {
        std::string name;   // in zalohy/
        std::function<void(const std::string&)> make;
        std::string line;   // the line that tells the cause ("" = sound; prefix ending in "…" = starts so)
        std::string verdict;  // the check's closing line
        std::string box;    // the restore's message before anything starts ("" = it runs)
    };
    const std::string z = tree.Path("zalohy/");
    std::vector<Case> cases = {
        {"missing.7z", [](const std::string&) {}, "Chyba: soubor " + z + "missing.7z nebyl nalezen.",
         kBackupNotCheckedText, "Nejdříve zvolte zdrojový soubor"},
        {"folder.7z", [&](const std::string& f) { fs::create_directories(f); },
         "Chyba: soubor " + z + "folder.7z není soubor zálohy, ale složka nebo jiný objekt.", kBackupNotCheckedText,
         "Chyba: soubor " + z + "folder.7z není soubor zálohy, ale složka nebo jiný objekt."},
        {"text.7z", [](const std::string& f) { test::WriteText(f, "Toto není záloha.\r\n"); },
         "Chyba: soubor " + z + "text.7z není archiv 7z.", kBackupNotCheckedText, ""},
        {"empty.7z", [](const std::string& f) { test::WriteText(f, ""); },
         "Chyba: soubor " + z + "empty.7z není archiv 7z.", kBackupNotCheckedText, ""},
        {"other.7z", [&](const std::string& f) { repack("-", f); },
         "Chyba: soubor " + z + "other.7z není záloha Korvi (chybí v něm KorviData.7z).", kBackupNotCheckedText, ""},
        {"huge.7z", [](const std::string&) {},
         "Chyba: na disku není dost místa pro rozbalení zálohy: složka " + work + ", potřeba 1024…",
         kBackupNotCheckedText, ""},
        {"bad.7z", [&](const std::string& f) { repack("", f); Damage(f); },
         "Chyba: soubor " + z + "bad.7z nelze rozbalit (poškozen).", kBackupDamagedText, ""},
        {"badbin.7z", [&](const std::string& f) { repack(kBackupBinArchive, f); },
         "Chyba: část zálohy KorviBin nelze rozbalit (poškozen).", kBackupDamagedText, ""},
    };
#ifndef _WIN32
    // An entry nobody can open for reading, and a link (Windows gives the
    // right to make links to administrators only).
    cases.push_back({"socket.7z", [](const std::string& f) { MakeSocket(f); },
                     "Chyba: soubor " + z + "socket.7z nelze číst (…", kBackupNotCheckedText,
                     "Chyba: soubor " + z + "socket.7z nelze číst (…"});
    cases.push_back({"link.7z", [&](const std::string& f) { fs::create_symlink(backup, f); }, "", kBackupSoundText, ""});
#endif
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        if (line.size() > 3 && line.compare(line.size() - 3, 3, "…") == 0) {
            const std::string start = line.substr(0, line.size() - 3);
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        }
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = z + c.name;
        c.make(file);
        view.text.clear();
        EXPECT_EQ(VerifyBackupFile(file), c.line.empty() ? 1 : 0);
        std::vector<std::string> lines = view.Lines();
        if (!c.line.empty()) EXPECT_TRUE(has(lines, c.line)) << view.text;
        EXPECT_EQ(lines.back(), c.verdict);

        view.text.clear();
        dialogs.boxes.clear();
        request.sourceFile = file;
        presenter.starts = 0;
        EXPECT_EQ(RestoreFromFile(), c.line.empty() ? 1 : 0) << view.text;
        lines = view.Lines();
        if (!c.box.empty()) {
            ASSERT_FALSE(dialogs.boxes.empty());
            EXPECT_TRUE(has({dialogs.boxes.back().text}, c.box)) << dialogs.boxes.back().text;
            EXPECT_TRUE(lines.empty()) << view.text;
            continue;
        }
        if (c.line.empty()) {
            EXPECT_EQ(lines.back(), "Dokončeno.") << view.text;
            continue;
        }
        EXPECT_TRUE(has(lines, c.line)) << view.text;
        EXPECT_EQ(lines.back(), "Chyba při provádění.");
        EXPECT_EQ(presenter.starts, 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("poškozen") != std::string::npos; }),
                  c.verdict == kBackupDamagedText ? 1 : 0)
            << view.text;
        EXPECT_EQ(Snapshot(tree.Path("prog")), program);
        EXPECT_EQ(Snapshot(tree.Path("data")), data);
    }
}

// A cancel is told as a cancel, in the check and in the restore.
TEST_F(RestoreTest, CancelIsNoDamage) {
    // Raised as each job begins: one left over from before is forgotten.
    view.onLine = [](const std::string& line) {
        if (line.rfind("Kontrola zálohy: ", 0) == 0 || line.rfind("Spuštěno: ", 0) == 0) ProcessCancel().RequestCancel();
    };
    EXPECT_EQ(VerifyBackupFile(backup), -1);
    EXPECT_EQ(view.Lines().back(), "Přerušeno uživatelem.");
    EXPECT_EQ(view.text.find("poškozen"), std::string::npos) << view.text;
    view.text.clear();
    const std::string sourceLine = SourceLine(backup);
    EXPECT_EQ(RestoreFromFile(), -1);
    view.onLine = nullptr;
    const std::vector<std::string> lines = view.Lines();
    ProcessCancel().Reset();
    EXPECT_EQ(lines, (std::vector<std::string>{sourceLine, "Spuštěno: Obnovit ze souboru", "(stop)", "1/3 Příprava zálohy...chyba",
                                               "Přerušeno uživatelem.", "(start 5.2.1.7)", "Chyba při provádění."}));
}

// A program file another program holds cannot be replaced: the swap rolls
// back, both folders are as they were, the services start on the old
// installation and the line names the file, never "poškozen".
TEST_F(RestoreTest, SwapThatFailsRollsBackAndNamesTheFile) {
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    swapHook = [](const std::string& step, const std::string& path) {
        return step == "move" && NameOfPath(path) == "Korvi.exe" ? kErrInUse : 0;
    };
    const std::string sourceLine = SourceLine(backup);
    EXPECT_EQ(RestoreFromFile(), 0);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{
                                sourceLine, "Spuštěno: Obnovit ze souboru", "(stop)", "1/3 Příprava zálohy...OK",
                                "2/3 Obnova dat...OK", "3/3 Obnova programů...chyba",
                                "Chyba: Nepodařilo se rozbalit všechny soubory - chyba sdílení: " +
                                    tree.Path("prog/Korvi.exe") + "; instalace vrácena do stavu před obnovou.",
                                "(start 5.2.1.7)", "Chyba při provádění."}));
    EXPECT_EQ(Snapshot(tree.Path("prog")), program);
    EXPECT_EQ(Snapshot(tree.Path("data")), data);
    EXPECT_EQ(IniValue(), tree.Path("data/"));
}

// The program killed in the middle of the swap: the next action finds the
// journal, stops the services, rolls the swap back and starts them again,
// then runs as asked.
TEST_F(RestoreTest, SwapCutShortIsRolledBackByTheNextAction) {
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    int step = 0;
    swapHook = [&](const std::string&, const std::string&) { return ++step == 4 ? kSwapCut : 0; };
    RestoreFromFile();
    ASSERT_TRUE(SwapJournalPresent(tree.Path("prog/")));
    swapHook = {};
    view.text.clear();
    presenter.stops = presenter.starts = 0;

    TActionRequest request;
    request.action = waBackupToFile;
    request.targetFile = tree.Path("zalohy/after.7z");
    EXPECT_EQ(ToInt(RunGoCommand(presenter, request)), 1) << view.text;
    const std::vector<std::string> lines = view.Lines();
    const auto found =
        std::find(lines.begin(), lines.end(), "Nalezena nedokončená obnova zálohy: instalace se vrátí do stavu před obnovou.");
    ASSERT_LE(found + 3, lines.end()) << view.text;
    EXPECT_EQ(std::vector<std::string>(found + 1, found + 4),
              (std::vector<std::string>{"(stop)", "Instalace vrácena do stavu před obnovou.", "(start )"}));
    EXPECT_EQ(presenter.stops, 3);  // the rollback's, then the backup's two
    EXPECT_EQ(presenter.starts, 2);
    EXPECT_FALSE(SwapJournalPresent(tree.Path("prog/")));
    Tree now = Snapshot(tree.Path("prog"));
    EXPECT_EQ(now, program);
    EXPECT_EQ(Snapshot(tree.Path("data")), data);
}

// A rollback that cannot stop the services moves nothing: the journal stays
// for the next action, and the services are not started on the half-swapped
// installation.
TEST_F(RestoreTest, RollbackWhoseServicesWillNotStopKeepsTheJournal) {
    ChangeInstallation();
    int step = 0;
    swapHook = [&](const std::string&, const std::string&) { return ++step == 4 ? kSwapCut : 0; };
    RestoreFromFile();
    ASSERT_TRUE(SwapJournalPresent(tree.Path("prog/")));
    view.text.clear();
    presenter.stops = presenter.starts = 0;
    presenter.stopResults = {false};
    EXPECT_EQ(TRecoverJob(presenter).Run(), TOpResult::orFailed);
    const std::vector<std::string> lines = view.Lines();
    ASSERT_EQ(lines.size(), 5u) << view.text;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
              (std::vector<std::string>{"(stop)", "Nelze zastavit služby Korvi.", kServicesKeptStoppedText}));
    EXPECT_EQ(lines.back(), kUnfinishedSwapText);
    EXPECT_EQ(presenter.starts, 0);
    EXPECT_TRUE(SwapJournalPresent(tree.Path("prog/")));
}

// The window's start rolls a cut restore back on the worker like any job:
// the window shows it running, the pane its lines, and a failed rollback
// its failure; with nothing left behind the window
// is free at once.
TEST_F(RestoreTest, TheWindowRollsACutRestoreBackOnTheWorker) {
    for (const bool stops : {false, true}) {
        SCOPED_TRACE(stops ? "the rollback stops the services" : "the services will not stop");
        ChangeInstallation();
        int step = 0;
        swapHook = [&](const std::string&, const std::string&) { return ++step == 4 ? kSwapCut : 0; };
        RestoreFromFile();
        swapHook = {};
        ASSERT_TRUE(SwapJournalPresent(tree.Path("prog/")));
        view.text.clear();
        presenter.ErrLink().ClearError();
        presenter.stops = presenter.starts = 0;
        presenter.stopResults = {stops};
        test::FakeWindowView window;
        TWindowController controller(window, presenter, {}, window.Post());
        ASSERT_TRUE(controller.RecoverAtStart());
        EXPECT_TRUE(controller.Running());
        ASSERT_FALSE(window.events.empty());
        EXPECT_EQ(window.events.front(), "controls off");
        ASSERT_TRUE(window.RunPosted());
        EXPECT_FALSE(controller.Running());
        // "Zrušit" follows the job (the listener's calls are the window's); at the end it is off.
        ASSERT_GE(window.events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(window.events.end() - 2, window.events.end()),
                  (std::vector<std::string>{"cancel off", "controls on"}));
        const std::vector<std::string> lines = view.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Nalezena nedokončená obnova zálohy: instalace se vrátí do stavu před obnovou.");
        EXPECT_EQ(SwapJournalPresent(tree.Path("prog/")), !stops) << view.text;
        EXPECT_EQ(lines.back(), stops ? "(start )" : kUnfinishedSwapText) << view.text;
        if (stops) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Instalace vrácena do stavu před obnovou."), lines.end())
                << view.text;
            // Nothing left: the window is free at once.
            EXPECT_FALSE(controller.RecoverAtStart());
            EXPECT_FALSE(controller.Running());
        } else {
            TRecoverJob(presenter).Run();  // the next start finishes it
            ASSERT_FALSE(SwapJournalPresent(tree.Path("prog/")));
        }
    }
}

// A swap that fails before its first move (here its journal cannot be
// written) names the file and the reason and says that nothing changed.
TEST_F(RestoreTest, ASwapThatFailsBeforeItsFirstMoveSaysNothingChanged) {
    ChangeInstallation();
    request.userRestoreMode = true;
    dialogs.answers = {true, true, true};  // the confirmation, then the two parts
    // Once the parts are unpacked (at the question about the data part), a
    // folder takes the journal's name.
    dialogs.inside = [&] {
        dialogs.inside = [&] { fs::create_directories(tree.Path("prog/.tresorio-restore/swap.journal")); };
    };
    EXPECT_EQ(RestoreFromFile(), 0);
    const std::string journal = tree.Path("prog/.tresorio-restore/swap.journal");
    EXPECT_NE(view.text.find("Chyba: " + journal + " nelze nahradit: "), std::string::npos) << view.text;
    EXPECT_NE(view.text.find("; instalace nebyla změněna."), std::string::npos) << view.text;
    EXPECT_EQ(view.text.find("[0]"), std::string::npos) << view.text;
    EXPECT_EQ(test::ReadText(tree.Path("prog/Korvi.exe")), "newer program");
}

// A swap whose rollback fails too keeps its journal; a backup then packs
// nothing and a restore changes nothing, neither touching the services.
TEST_F(RestoreTest, UnfinishedSwapStopsBackupAndRestore) {
    ChangeInstallation();
    swapHook = [](const std::string& step, const std::string& path) {
        return step == "back" ? kErrIo : step == "move" && NameOfPath(path) == "Korvi.exe" ? kErrAccessDenied : 0;
    };
    EXPECT_EQ(RestoreFromFile(), 0);
    ASSERT_TRUE(SwapJournalPresent(tree.Path("prog/")));
    EXPECT_NE(view.Lines()[6].find("obnovu nelze vrátit"), std::string::npos) << view.text;
    view.text.clear();
    presenter.stops = presenter.starts = 0;
    request.action = waBackupToFile;
    request.targetFile = tree.Path("zalohy/mixed.7z");
    EXPECT_EQ(BackupToFile(), 0);
    EXPECT_FALSE(fs::exists(tree.Path("zalohy/mixed.7z")));
    request.action = waRestoreFromFile;
    EXPECT_EQ(RestoreFromFile(), 0);
    const std::vector<std::string> lines = view.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kUnfinishedSwapText)), 2) << view.text;
    EXPECT_EQ(presenter.stops, 1);  // the restore's; the backup stopped nothing
    EXPECT_TRUE(SwapJournalPresent(tree.Path("prog/")));
}

// A rollback that meets a file another program holds and cannot end leaves
// the installation half restored, inside the restore and at the next start
// after a kill: the services stay stopped, and the pane, the TErr (the
// window's box) and the event log say which file holds it and that the next
// start finishes the rollback; "/verify" after such a start fails. Once the
// file is free the next start rolls back and starts the services.
TEST_F(RestoreTest, RollbackThatMeetsAHeldFileKeepsTheServicesStopped) {
    test::ScopedFakeClock clock;
    std::vector<TActionOutcome> outcomes;
    SetActionOutcomeReceiver([&](const TActionOutcome& o) { outcomes.push_back(o); });
    ChangeInstallation();
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    const std::string held = tree.Path("data/Data/Server/config.xml");
    auto holdHeld = [&](const std::string& step, const std::string& path) {
        return step == "back" && path == held ? kErrInUse : 0;
    };
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed, rolled back at the next start" : "rolled back by the restore");
        presenter.stops = presenter.starts = 0;
        presenter.ErrLink().ClearError();
        outcomes.clear();
        view.text.clear();
        swapHook = [&](const std::string& step, const std::string& path) {
            if (step != "move" || NameOfPath(path) != "Korvi.exe") return holdHeld(step, path);
            return killed ? kSwapCut : kErrAccessDenied;
        };
        EXPECT_EQ(RestoreFromFile(), 0);
        if (killed) {
            view.text.clear();
            presenter.starts = 0;
            EXPECT_EQ(TRecoverJob(presenter, holdHeld).Run(), TOpResult::orFailed);
        }
        const std::vector<std::string> lines = view.Lines();
        const std::string told = "instalace zůstala napůl obnovená, služby Korvi proto nebyly spuštěny: soubor " +
                                 held + " drží otevřený jiný program; vrácení obnovy dokončí příští spuštění programu.";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Chyba: " + told), 1) << view.text;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kServicesKeptStoppedText)), 1) << view.text;
        EXPECT_EQ(lines.back(), killed ? kServicesKeptStoppedText : "Chyba při provádění.");
        EXPECT_EQ(presenter.starts, 0);
        EXPECT_NE(presenter.ErrLink().EStr().find(told), std::string::npos) << presenter.ErrLink().EStr();
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.back().kind, TEventKind::ekError);
        EXPECT_NE(outcomes.back().text.find(told), std::string::npos) << outcomes.back().text;
        EXPECT_TRUE(SwapLeftMixed(tree.Path("prog/")));
        EXPECT_GE(clock.clock.Slept(), 2000u);  // tried again before giving up

        // A start whose rollback cannot even stop the services fails "/verify".
        presenter.stopResults = {false};
        EXPECT_EQ(RunVerifyMode(presenter, backup), TOpResult::orFailed);
        EXPECT_EQ(presenter.starts, 0);

        presenter.ErrLink().ClearError();
        EXPECT_EQ(TRecoverJob(presenter).Run(), TOpResult::orDone) << view.text;
        EXPECT_EQ(presenter.starts, 1);
        EXPECT_EQ(Snapshot(tree.Path("prog")), program);
        EXPECT_EQ(Snapshot(tree.Path("data")), data);
    }
    SetActionOutcomeReceiver({});
}

TEST_F(RestoreTest, NothingHappensWithoutAUsableSourceOrASelectedBackup) {
    // A source another program holds open: the chooser is offered, then the message.
    {
        TReadFile holder;
        int sysError = 0;
        ASSERT_TRUE(holder.Open(backup, sysError));
        EXPECT_EQ(RestoreFromFile(), 0);
    }
    EXPECT_EQ(proposed, std::vector<std::string>{"(file chooser: Obnovit ze souboru)"});
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Nejdříve zvolte zdrojový soubor");

    request.action = waRestoreFromList;
    request.selectedBackup = "";
    EXPECT_EQ(RestoreFromList(), 0);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text, "Nejdříve zvolte zálohu");
    EXPECT_EQ(view.text, "");
    EXPECT_EQ(presenter.stops + presenter.starts, 0);

    // Declining the confirmation touches nothing either; the line that named
    // the backup, there when the question came, stays.
    dialogs.answers = {false};
    request.backupDir = tree.Path("zalohy");
    request.selectedBackup = NameOfPath(backup);
    request.sourceFile = "kept";
    const std::string sourceLine = SourceLine(backup);
    std::string paneAtTheQuestion;
    dialogs.inside = [&] { paneAtTheQuestion = view.text; };
    EXPECT_EQ(RestoreFromList(), -1);
    EXPECT_EQ(dialogs.boxes.back().title, "Upozornění");
    EXPECT_EQ(paneAtTheQuestion, sourceLine + "\n");
    EXPECT_EQ(request.sourceFile, "kept");
    EXPECT_EQ(view.Lines(), std::vector<std::string>{sourceLine});
    EXPECT_EQ(presenter.stops + presenter.starts, 0);
}

// The line names the file the restore reads: the list's entry in the list's
// folder, a relative name on the command line with the current folder, a
// file chosen in the chooser as chosen.
TEST_F(RestoreTest, TheLineBeforeTheQuestionNamesTheFileRestored) {
    dialogs.answers = {false, false, false};
    tree.File("zalohy/other.7z", test::ReadText(backup));
    const std::string other = tree.Path("zalohy/other.7z");
    const std::string otherLine = SourceLine(other);
    request.backupDir = tree.Path("zalohy");
    request.selectedBackup = "other.7z";
    EXPECT_EQ(RestoreFromList(), -1);
    EXPECT_EQ(view.Lines(), std::vector<std::string>{otherLine});

    view.text.clear();
    const fs::path cwd = fs::current_path();
    fs::current_path(test::Utf8Path(tree.Path("zalohy")));
    request.sourceFile = "other.7z";
    EXPECT_EQ(RestoreFromFile(), -1);
    fs::current_path(cwd);
    EXPECT_EQ(view.Lines(), std::vector<std::string>{otherLine});

    // A source that is gone: the chooser's file is the one named.
    view.text.clear();
    request.sourceFile = tree.Path("zalohy/gone.7z");
    RegisterWinMessages(std::make_unique<test::PromptDialogs>(dialogs, proposed, nullptr, &other), kAllDialogKinds);
    EXPECT_EQ(RestoreFromFile(), -1);
    EXPECT_EQ(view.Lines(), std::vector<std::string>{otherLine});
    EXPECT_EQ(presenter.stops + presenter.starts, 0);
}

TEST_F(RestoreTest, ServicesThatWillNotStopLeaveEverythingAsItWas) {
    ChangeInstallation();
    Tree program = Snapshot(tree.Path("prog"));
    presenter.stopResults = {false};
    const std::string sourceLine = SourceLine(backup);
    EXPECT_EQ(RestoreFromFile(), 0);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{sourceLine, "Spuštěno: Obnovit ze souboru", "(stop)",
                                                      "Nelze zastavit služby Korvi.", "(start 5.2.1.7)",
                                                      "Chyba při provádění."}));
    EXPECT_EQ(Snapshot(tree.Path("prog")), program);
}

TEST_F(RestoreTest, VerifyTellsASoundBackupFromADamagedOne) {
    EXPECT_EQ(VerifyBackupFile(backup), 1) << view.text;
    EXPECT_EQ(view.Lines().back(), "Záloha je v pořádku.");
    tree.File("zalohy/bad.7z", test::ReadText(backup));
    Damage(tree.Path("zalohy/bad.7z"));
    EXPECT_EQ(VerifyBackupFile(tree.Path("zalohy/bad.7z")), 0);
    EXPECT_EQ(view.Lines().back(), "Záloha je poškozená.");
    EXPECT_EQ(presenter.stops + presenter.starts, 0);
}

// A backup file that compresses its parts (another 7z tool's, or one made
// before the parts were stored as they are) is unpacked first and restores
// and checks as well as one whose parts are read where they lie.
TEST_F(RestoreTest, BackupThatCompressesItsPartsStillRestores) {
    const std::string parts = tree.Path("parts/"), packed = tree.Path("zalohy/packed.7z");
    ASSERT_EQ(UnpackArchive(presenter, parts, backup, ""), TOpResult::orDone);
    SevenZipWriterOptions always;
    always.storeRatio = 100;  // compressed whatever it gains
    test::AcceptAllEvents events;
    SevenZipStatus status;
    ASSERT_EQ(SevenZipWriter(always).Write(packed,
                                           {{parts + kBackupDataArchive, kBackupDataArchive, ""},
                                            {parts + kBackupBinArchive, kBackupBinArchive, ""}},
                                           events, status),
              1)
        << status.detail;
    std::vector<SevenZipStoredItem> stored;
    ASSERT_TRUE(SevenZipStoredItems(packed, stored));
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(VerifyBackupFile(packed), 1) << view.text;
    EXPECT_EQ(view.Lines().back(), "Záloha je v pořádku.");
    ChangeInstallation();
    view.text.clear();
    request.sourceFile = packed;
    ASSERT_EQ(RestoreFromFile(), 1) << view.text;
    EXPECT_EQ(Snapshot(tree.Path("data")), backedUpData);
    EXPECT_EQ(Snapshot(tree.Path("prog"))["Korvi.exe"], "program");
}

// "Ověřit zálohu" of the list: the verdict in a box, the damage found with
// it; a check the operator stopped shows no box and says so in the pane.
TEST_F(RestoreTest, VerifyFromTheListShowsTheVerdict) {
    tree.File("zalohy/bad.7z", test::ReadText(backup));
    Damage(tree.Path("zalohy/bad.7z"));
    const std::string folder = tree.Path("zalohy");  // as the field may hold it: no trailing delimiter
    EXPECT_EQ(VerifyListedBackup(folder, ""), 0);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(VerifyListedBackup(folder, fs::path(backup).filename().string()), 1) << view.text;
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, dkInfo);
    EXPECT_EQ(dialogs.boxes[0].text, "Záloha je v pořádku.");
    EXPECT_EQ(VerifyListedBackup(folder, "bad.7z"), 0) << view.text;
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].kind, dkError);
    EXPECT_EQ(dialogs.boxes[1].text.rfind("Záloha je poškozená.", 0), 0u) << dialogs.boxes[1].text;
    EXPECT_TRUE(presenter.ErrLink().EStr().empty());
    // A Zrušit left over from before is forgotten; one pressed during the check stops it.
    ProcessCancel().RequestCancel();
    view.onLine = [](const std::string& line) {
        if (line.rfind("1/2 ", 0) == 0) ProcessCancel().RequestCancel();
    };
    EXPECT_EQ(VerifyListedBackup(folder, "bad.7z"), -1);
    view.onLine = nullptr;
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(view.Lines().back(), "Přerušeno uživatelem.");
    EXPECT_TRUE(presenter.ErrLink().EStr().empty());
    EXPECT_EQ(presenter.stops + presenter.starts, 0);
    ProcessCancel().Reset();
}

// A cancel in each phase of a restore: the services start again, and the
// installation is either untouched or, when the cancel came once the swap
// had begun (it is never cut in half), completely restored.
TEST_F(RestoreTest, CancelInEachPhaseLeavesTheInstallationUntouchedOrSwapped) {
    struct Case {
        const char* phase;  // the pane line at whose appearance the cancel is raised
        bool swapped;
    } cases[] = {
        {"Spuštěno: ", false},
        {"(stop)", false},
        {"1/3 Příprava zálohy...", false},
        {"2/3 Obnova dat...", true},
        {"3/3 Obnova programů...", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        ProcessCancel().Reset();
        ChangeInstallation();
        view.text.clear();
        presenter.starts = 0;
        bool raised = false;
        view.onLine = [&](const std::string& line) {
            if (raised || line.rfind(c.phase, 0) != 0) return;
            ProcessCancel().RequestCancel();
            raised = true;
        };
        const int result = RestoreFromFile();
        view.onLine = nullptr;
        EXPECT_TRUE(raised);
        EXPECT_EQ(presenter.starts, 1);
        EXPECT_FALSE(fs::exists(tree.Path("prog/.tresorio-restore")));
        EXPECT_FALSE(fs::exists(tree.Path("data/.tresorio-restore")));
        if (c.swapped) {
            EXPECT_EQ(result, 1) << view.text;
            EXPECT_EQ(view.Lines().back(), "Dokončeno.");
            EXPECT_EQ(test::ReadText(tree.Path("prog/Korvi.exe")), "program");
            EXPECT_EQ(test::ReadText(tree.Path("data/Data/Server/config.xml")), "<config/>");
        } else {
            EXPECT_EQ(result, -1) << view.text;
            // A restore never says the operator stopped it.
            EXPECT_EQ(view.Lines().back(), "Chyba při provádění.");
            EXPECT_EQ(test::ReadText(tree.Path("prog/Korvi.exe")), "newer program");
            EXPECT_EQ(test::ReadText(tree.Path("data/Data/Server/config.xml")), "<changed/>");
        }
        presenter.ErrLink().ClearError();
    }
    ProcessCancel().Reset();
}

#ifndef _WIN32
// On Linux "\" is a letter of a file name, not a delimiter: files and a
// folder whose names hold one are backed up and restored under those names,
// next to the files the split names would have meant.
TEST_F(RestoreTest, NamesWithABackslashMakeTheRoundTripOnLinux) {
    tree.File("data/a\\b.txt", "one file");
    tree.File("data/a/b.txt", "another file");
    tree.File("data/log\\x\\today.log", "not in the log folder");
    tree.File("prog/Back\\slash/in\\folder.txt", "deep");
    request.action = waBackupToFile;
    request.targetFile = backup;
    ASSERT_EQ(BackupToFile(), 1) << view.text;
    const Tree program = Snapshot(tree.Path("prog")), data = Snapshot(tree.Path("data"));
    fs::remove(tree.Path("data/a\\b.txt"));
    fs::remove_all(tree.Path("prog/Back\\slash"));
    tree.File("data/a/b.txt", "changed");
    request.action = waRestoreFromFile;
    view.text.clear();
    ASSERT_EQ(RestoreFromFile(), 1) << view.text;
    EXPECT_EQ(Snapshot(tree.Path("data")), data);
    Tree restored = Snapshot(tree.Path("prog"));
    EXPECT_EQ(restored["Back\\slash/in\\folder.txt"], "deep");
    EXPECT_EQ(restored.count("Back/"), 0u);
}

// A chain of folders below `root` whose full name is longer than one system
// call takes: made, written, read and removed one step at a time, relative
// to the folder above, as no call can take the whole name.
class DeepChain {
public:
    DeepChain(std::string root, size_t depth) : fRoot(std::move(root)) {
        for (size_t i = 0; i < depth; ++i) fFolders.push_back(std::string(200, char('a' + i % 26)));
    }
    std::string FullName() const {
        std::string p = fRoot;
        for (const std::string& f : fFolders) p += "/" + f;
        return p + "/" + kFile;
    }
    bool Write(const std::string& text) const {
        int fd = Folder(true);
        if (fd < 0) return false;
        int f = ::openat(fd, kFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::close(fd);
        if (f < 0) return false;
        const bool ok = ::write(f, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(f);
        return ok;
    }
    std::string Read() const {
        int fd = Folder(false);
        if (fd < 0) return "<no folder>";
        int f = ::openat(fd, kFile, O_RDONLY | O_CLOEXEC);
        ::close(fd);
        if (f < 0) return "<no file>";
        std::string text(4096, '\0');
        const ssize_t n = ::read(f, text.data(), text.size());
        ::close(f);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return text;
    }
    // Removes the file and the folders, the deepest first.
    void Remove() const {
        for (size_t keep = fFolders.size(); keep-- > 0;) {
            int fd = Folder(false, keep + 1);
            if (fd < 0) continue;
            ::unlinkat(fd, kFile, 0);
            ::close(fd);
            int parent = Folder(false, keep);
            if (parent < 0) continue;
            ::unlinkat(parent, fFolders[keep].c_str(), AT_REMOVEDIR);
            ::close(parent);
        }
    }

private:
    static constexpr const char* kFile = "hluboko.txt";
    // The folder `levels` steps below the root (all of them by default).
    int Folder(bool create, size_t levels = SIZE_MAX) const {
        int fd = ::open(fRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t i = 0; fd >= 0 && i < std::min(levels, fFolders.size()); ++i) {
            if (create) ::mkdirat(fd, fFolders[i].c_str(), 0755);
            int next = ::openat(fd, fFolders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return fd;
    }
    std::string fRoot;
    std::vector<std::string> fFolders;
};

// A file whose full name is longer than PATH_MAX is backed up and restored
// like any other, never left out of the backup in silence.
TEST_F(RestoreTest, FileDeeperThanPathMaxMakesTheRoundTripOnLinux) {
    tree.Dir("data/hluboko");
    const DeepChain deep(tree.Path("data/hluboko"), 22);
    ASSERT_GT(deep.FullName().size(), size_t(PATH_MAX));
    ASSERT_TRUE(deep.Write("deep data"));
    request.action = waBackupToFile;
    request.targetFile = backup;
    const int backedUp = BackupToFile();
    deep.Remove();
    ASSERT_EQ(backedUp, 1) << view.text;
    const std::string stored = deep.FullName().substr(tree.Path("data/").size());
    const std::vector<std::string> names = Names(BackupTempDir() + kBackupDataArchive);
    EXPECT_NE(std::find(names.begin(), names.end(), stored), names.end());
    request.action = waRestoreFromFile;
    view.text.clear();
    const int restored = RestoreFromFile();
    const std::string text = deep.Read();
    deep.Remove();
    ASSERT_EQ(restored, 1) << view.text;
    EXPECT_EQ(text, "deep data");
}
#endif

}  // namespace
}  // namespace tresorio
