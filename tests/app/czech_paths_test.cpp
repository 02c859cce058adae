// Every file the program reads and writes, under the folder names of a
// Czech shop: every Czech letter in both cases, blanks, a name past the
// classic limit of 260 characters, a user profile with a Czech name and a
// letter outside the ANSI code page. On Windows the names reach the system
// as UTF-16; a narrow open there reads them in the ANSI code page and finds
// nothing. The paths handed to gbak, gfix and the registry editor, which read
// their command line in the ANSI code page, are the path itself where that
// code page holds it, else a short form naming the same file, else refused
// with error 114 before the tool runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/backup_rules.h"
#include "db/db_con_data.h"
#include "db/firebird_sys.h"
#include "db/process_exec.h"
#include "db/program_path.h"
#include "files/file_utils_stream.h"
#include "files/sevenzip_header_check.h"
#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "files/staged_tree.h"
#include "files/temp_dir.h"
#include "framework/cached_file.h"
#include "framework/error_texts.h"
#include "framework/file_ver.h"
#include "framework/folders.h"
#include "framework/ini_file.h"
#include "framework/log.h"
#include "framework/settings.h"
#include "platform/ansi_path.h"
#include "platform/file_system.h"
#include "platform/file_version_info.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/registry_export.h"
#include "platform/registry_hive.h"
#include "platform/text.h"
#include "support/fake_service_manager.h"
#include "support/firebird_tool_standins.h"
#include "support/memory_registry.h"
#include "support/pe_fixtures.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace tresorio {
namespace {

struct TPlace {
    const char* what;
    std::string rel;  // below the test's folder, "/" between the parts
};
void PrintTo(const TPlace& place, std::ostream* os) { *os << place.what; }

std::string LongRel() {
    std::string rel = "Dlouhá cesta";
    for (int i = 1; i <= 8; ++i) rel += "/Složka s dlouhým českým názvem č. " + std::to_string(i);
    return rel;
}

std::vector<TPlace> Places() {
    return {{"every Czech letter", "Pokladní systém áčďéěíňóřšťúůýž ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"},
            {"blanks", "Prodejna Třebíč/Zálohy  dvě mezery"},
            {"past 260 characters", LongRel()},
            {"a Czech user profile", "Users/Jiří Šťastný/AppData/Local/Temp"},
            {"outside the ANSI code page", "Kavárna Ωmega Жук"}};
}

// The path's length in UTF-16 units, as Windows counts it.
size_t Utf16Length(const std::string& utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string Read(const std::string& path) {
    std::string bytes;
    int sysError = 0;
    EXPECT_TRUE(ReadWholeFile(path, bytes, sysError)) << path << ": " << sysError;
    return bytes;
}

// Files are made through the platform, which takes names past 260
// characters on Windows.
void Put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(FsCreateDirs(FolderOfPath(path))) << path;
    ASSERT_TRUE(FsWriteFileReplacing(path, bytes)) << path;
}

// Whether a program reading its command line in the ANSI code page gets
// `path` letter for letter, told by the system's own conversion.
// (POSIX programs take any UTF-8 name of any length.)
bool AnsiHolds([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
    const int cp = static_cast<int>(AnsiCodePageId());
    return Utf16Length(path) <= kAnsiProgramPathMax && AnsiToUtf8(Utf8ToAnsi(path, cp), cp) == path;
#else
    return true;
#endif
}

class CzechPathsTest : public ::testing::TestWithParam<TPlace> {
protected:
    void SetUp() override {
        base = tree.Path(GetParam().rel) + kPathDelimiter;
        ASSERT_TRUE(FsCreateDirs(base));
        ASSERT_GT(Utf16Length(base), GetParam().rel == LongRel() ? 260u : 0u);
    }
    std::string At(const std::string& rel) const { return base + SlashesToNative(rel); }

    test::TempTree tree;
    std::string base;
};

TEST_P(CzechPathsTest, TheSettingsIniKeepsEveryValueItWasGiven) {
    const std::string ini = At("Tresorio.ini");
    ASSERT_TRUE(WriteIniValue("Nastavení", "Cíl", "C:\\Zálohy\\", ini));
    ASSERT_TRUE(WriteIniValue("Nastavení", "Styl", "Grafit", ini));
    EXPECT_EQ(ReadIniString("Nastavení", "Cíl", "", ini), "C:\\Zálohy\\");
    EXPECT_EQ(ReadIniString("Nastavení", "Styl", "", ini), "Grafit");
}

TEST_P(CzechPathsTest, KorviIniIsReadAndARestoreChangesOnlyItsLine) {
    const std::string ini = At("Korvi/korvi.ini");
    const std::string text = "; Korvi\r\n[Server]\r\nPort=3050\r\n\r\n[Data]\r\nUserDataDirectory=D:\\KorviData\\\r\n"
                             "Jazyk=cs\r\n";
    Put(ini, text);
    TIniFileQV korvi(ini);
    ASSERT_TRUE(korvi.FileExisted());
    EXPECT_EQ(korvi.Ini().ReadString("Data", "UserDataDirectory", ""), "D:\\KorviData\\");
    korvi.Ini().WriteString("Data", "UserDataDirectory", "E:\\Data\\");
    ASSERT_TRUE(korvi.Save());
    std::string expected = text;
    expected.replace(expected.find("D:\\KorviData\\"), 13, "E:\\Data\\");
    EXPECT_EQ(Read(ini), expected);
}

TEST_P(CzechPathsTest, VersionResourcesAreRead) {
    const std::string exe = At("Korvi/KServerSvc.exe");
    ASSERT_TRUE(FsCreateDirs(FolderOfPath(exe)));
    const std::string made = tree.Path("made.exe");
    ASSERT_TRUE(test::MakePeFile(made, "--version 2.1.0.5"));
    ASSERT_TRUE(FsCopyFile(made, exe, false));
    std::vector<uint8_t> resource;
    EXPECT_TRUE(ReadFileVersionResource(exe, resource));
    EXPECT_EQ(FileVersionText(exe, false), "2.1.0.5");
}

TEST_P(CzechPathsTest, ConfigXmlNamesTheDatabase) {
    const std::string config = At("KorviData/Data/Server/config.xml");
    Put(config, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config><db_name>data\\olvemark.fdb</db_name>"
                "<db_user>KORVI</db_user><db_server>127.0.0.1:22705</db_server></config>\n");
    EXPECT_TRUE(TBytesStreamFile(config).Loaded());
    TDBConData data;
    ASSERT_TRUE(data.ReadConfigXMLDBAndFBIPAndPort(config));
    EXPECT_EQ(data.db_user(), "KORVI");
    EXPECT_EQ(data.db_filename(), At("KorviData/Data/Server/data/olvemark.fdb"));
}

// The backup file as the backup makes it: both parts packed into it, each
// stored as it is, so that the restore reads them straight from the file.
TEST_P(CzechPathsTest, TheBackupFileItsHeadersAndBothParts) {
    test::AcceptAllEvents events;
    SevenZipStatus status;
    Put(At("src/Korvi.exe"), "program");
    Put(At("src/olvemark.fdb"), std::string(100000, 'd'));
    const std::vector<std::pair<std::string, std::string>> parts = {{"KorviBin.7z", "Korvi.exe"},
                                                                    {"KorviData.7z", "olvemark.fdb"}};
    std::vector<SevenZipSource> outer;
    ASSERT_TRUE(FsCreateDirs(At("work")));
    for (const auto& [part, item] : parts) {
        ASSERT_EQ(SevenZipWriter().Write(At("work/" + part), {{At("src/" + item), item, ""}}, events, status), 1)
            << status.detail;
        outer.push_back({At("work/" + part), part, ""});
    }
    const std::string backup = At("Zálohy/záloha Prodejna Třebíč.7z");
    ASSERT_TRUE(FsCreateDirs(FolderOfPath(backup)));
    ASSERT_EQ(SevenZipWriter().Write(backup, outer, events, status), 1) << status.detail;

    std::string why;
    EXPECT_TRUE(SevenZipHeadersSound(backup, why)) << why;
    EXPECT_EQ(SevenZipReader().Test(backup, events, status), 1) << status.detail;
    std::vector<SevenZipStoredItem> stored;
    ASSERT_TRUE(SevenZipStoredItems(backup, stored));
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < stored.size(); ++i) {
        TArchiveSpan span(backup);
        span.offset = stored[i].offset;
        span.size = stored[i].size;
        EXPECT_TRUE(SevenZipStoredItemSound(backup, stored[i]));
        EXPECT_TRUE(SevenZipHeadersSound(span, why)) << why;
        ASSERT_EQ(SevenZipReader().Extract(span, At("obnova"), events, status), 1) << status.detail;
        EXPECT_EQ(Read(At("obnova/" + parts[i].second)), Read(At("src/" + parts[i].second)));
    }
}

// A restore cut short in its swap leaves its journal; the next start reads
// it and puts the old installation back.
TEST_P(CzechPathsTest, TheJournalOfACutSwapIsReadAndRolledBack) {
    const std::string prog = At("Korvi");
    Put(At("Korvi/Korvi.exe"), "old program");
    Put(At("new/Korvi.exe"), "new program");
    test::AcceptAllEvents events;
    SevenZipStatus status;
    const std::string archive = At("KorviBin.7z");
    ASSERT_EQ(SevenZipWriter().Write(archive, {{At("new/Korvi.exe"), "Korvi.exe", ""}}, events, status), 1);
    int sysError = 0;
    ASSERT_TRUE(MakePrivateStagingDir(prog, sysError)) << sysError;
    ASSERT_EQ(SevenZipReader().Extract(archive, prog + kPathDelimiter + kSwapDirName + kPathDelimiter + "KorviBin",
                                       events, status),
              1);
    TStagedSwap swap(prog, {{prog, "KorviBin", archive}}, [](const std::string& step, const std::string&) {
        return step == "move" ? kSwapCut : 0;
    });
    TSwapResult result;
    ASSERT_TRUE(swap.Prepare(result));
    EXPECT_FALSE(swap.MovePart(0, result));
    ASSERT_TRUE(result.cut);
    ASSERT_TRUE(SwapJournalPresent(prog));
    EXPECT_EQ(RecoverSwap(prog, result), 1) << result.rollbackFile << " " << result.rollbackError;
    EXPECT_FALSE(SwapJournalPresent(prog));
    EXPECT_EQ(Read(At("Korvi/Korvi.exe")), "old program");
}

TEST_P(CzechPathsTest, ErrorTextOverridesAreRead) {
    Put(At("tresorio.errors.ini"), "103=Soubor %s v prodejně chybí\r\n");
    LoadErrorTextsFrom(base, "tresorio");
    EXPECT_EQ(GetErrorTemplate(103, ""), "Soubor %s v prodejně chybí");
    ClearErrorTexts();
}

TEST_P(CzechPathsTest, TheLogIsContinued) {
    const std::string log = At("Log/tresorio.log");
    ASSERT_TRUE(FsCreateDirs(FolderOfPath(log)));
    for (const char* line : {"first line", "second line"}) {
        TCachedFileWithBak file;
        file.SetFileNameCached(log);
        ASSERT_TRUE(file.WriteLn(line));
    }
    EXPECT_EQ(Read(log), "first line\r\nsecond line\r\n");
}

// The registry editor imports a file and exports the key again; what it
// wrote is read back.
TEST_P(CzechPathsTest, TheRegistryEditorsFiles) {
    const std::string key = "HKEY_CURRENT_USER\\Software\\TresorioCzechPaths";
#ifndef _WIN32
    ::setenv("TRESORIO_REGISTRY_DIR", tree.Path("registry").c_str(), 1);
    const std::string editor = RegistryEditorProgram(std::string(TRESORIO_BINARY_DIR) + "/bin/");
#else
    const std::string editor = RegistryEditorProgram("");
#endif
    TRegHive::Key values;
    values.values.push_back(TRegValue::String("Složka", base));
    Put(At("import.reg"), RegEncodeUtf16File(RegExportText(key, values)));
    TErr err;
    const std::string import = PathForProgram(NameOfPath(editor), At("import.reg"), &err);
    const std::string exported = PathForProgram(NameOfPath(editor), At("export.reg"), &err);
    ASSERT_FALSE(import.empty() || exported.empty()) << err.EStr();
    EXPECT_EQ(RunAndWait(&err, editor, "/s \"" + import + "\"", 0, 30000, 0), 1) << err.EStr();
    EXPECT_EQ(RunAndWait(&err, editor, RegistryExportParams(key, exported), 0, 30000, 0), 1) << err.EStr();
    test::MemoryRegistry back;
    const TRegImportResult r = RegImportFile(back, Read(At("export.reg")));
    EXPECT_TRUE(r.ok);
    std::string value;
    EXPECT_TRUE(back.ReadString(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioCzechPaths", "Složka", value));
    EXPECT_EQ(value, base);
#ifdef _WIN32
    GetRegistry().DeleteKey(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioCzechPaths");
#else
    ::unsetenv("TRESORIO_REGISTRY_DIR");
#endif
}

// What a program reading its command line in the ANSI code page is given:
// the path itself when the code page holds it, else a name of at most 259
// characters that the code page holds and that opens the same file; a file
// not made yet keeps its own name in its folder's short form.
TEST_P(CzechPathsTest, PathsForAnsiProgramsNameTheSameFile) {
    const std::string file = At("olvemark.fdb");
    Put(file, "database");
    for (const std::string& path : {file, At("nový.fbk")}) {
        const std::string handed = PathForAnsiProgram(path);
        if (AnsiHolds(path)) {
            EXPECT_EQ(handed, path);
            continue;
        }
        ASSERT_FALSE(handed.empty()) << path;
        EXPECT_TRUE(AnsiHolds(handed)) << handed;
        Put(handed, "through the handed name");
        EXPECT_EQ(Read(path), "through the handed name") << handed;
    }
}

// gbak and gfix get the paths they can read; one they cannot is refused
// before any of them runs, with error 114 naming it.
TEST_P(CzechPathsTest, GbakAndGfixGetNamesTheyRead) {
    test::ScopedFakeServiceManager services;
    test::ScopedMemoryRegistry registry;
    InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Path(""), tree.Path("")});
    InitTempDir({tree.Path("tmp"), tree.Path(""), "tresorio"});
    test::WriteFirebirdToolStandIns(tree.Path("fb/"));
    services.manager.Add("FirebirdServerKorviInstance", kServiceRunning);
    services.manager.Add("FirebirdGuardianKorviInstance", kServiceRunning);
    TErr err;
    TFirebirdSys fb{&err};
    fb.InitFirebird("FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance", false);
    fb.FirebirdBinPath = tree.Path("fb/");
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
    fb.NowMs = [] { return int64_t{1'765'800'000'000}; };
    fb.InitFromData("SYSDBA", "heslo", "");

    const std::string db = At("KorviData/olvemark.fdb");
    Put(db, std::string(3000, 'd'));
    std::string report;
    EXPECT_TRUE(fb.GBakProc(db, report)) << err.EStr();
    EXPECT_TRUE(fb.GFixProc(db)) << err.EStr();
    const std::vector<std::string> gbak = test::FirebirdToolCalls(tree.Path("fb/"), "gbak");
    const std::vector<std::string> gfix = test::FirebirdToolCalls(tree.Path("fb/"), "gfix");
    ASSERT_EQ(gbak.size(), 3u);
    ASSERT_EQ(gfix.size(), 1u);
    const std::string handedDb = AnsiHolds(db) ? db : PathForAnsiProgram(db);
    EXPECT_NE(gbak[1].find("[" + handedDb + "]"), std::string::npos) << gbak[1];
    EXPECT_NE(gfix[0].find("[" + handedDb + "]"), std::string::npos) << gfix[0];
    EXPECT_EQ(Read(db), std::string(3000, 'd'));
    for (const std::string& call : {gbak[1], gbak[2], gfix[0]}) {
        for (size_t at = call.find('['); at != std::string::npos; at = call.find('[', at + 1))
            EXPECT_TRUE(AnsiHolds(call.substr(at + 1, call.find(']', at) - at - 1))) << call;
    }

    // A database whose own name the code page does not hold: its backup
    // file, not made yet, has no short name.
    const std::string other = At("KorviData/Ωmega.fdb");
    Put(other, "other");
    err.ClearError();
    EXPECT_EQ(fb.GBakProc(other, report), AnsiHolds(other)) << err.EStr();
    if (!AnsiHolds(other)) {
        EXPECT_EQ(err.XFirstError(), kErrProgramPath);
        EXPECT_NE(err.XFirstErrorExtraText().find(At("KorviData/Ωmega.fbk")), std::string::npos)
            << err.XFirstErrorExtraText();
        EXPECT_EQ(test::FirebirdToolCalls(tree.Path("fb/"), "gbak").size(), 3u);
        EXPECT_EQ(Read(other), "other");
    }
    ResetTempDir();
    ResetStandardFolders();
}

INSTANTIATE_TEST_SUITE_P(Places, CzechPathsTest, ::testing::ValuesIn(Places()),
                         [](const ::testing::TestParamInfo<TPlace>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace tresorio
