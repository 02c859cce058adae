// The registry editor's command line, run as a real program on a store of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/backup_rules.h"
#include "db/process_exec.h"
#include "platform/file_registry.h"
#include "platform/registry_export.h"
#include "support/reg_file_keys.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;
using namespace tresorio;

namespace {

using test::ReadText;

class RegeditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TRESORIO_REGISTRY_DIR", (dir / "store").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TRESORIO_REGISTRY_DIR");
    }
    // Runs the program with the arguments (each single-quoted for the shell); its exit code.
    int Run(const std::vector<std::string>& args) {
        std::string cmd = std::string("'") + TRESORIO_BINARY_DIR + "/bin/tresorio-regedit'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        cmd += " 2>/dev/null";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    test::TempTree tree;
    fs::path dir = tree.Root();
    const fs::path reference =
        fs::path(TRESORIO_SOURCE_DIR) / "tests/platform/data/regedit_export_reference.reg";
};

}  // namespace

TEST_F(RegeditTest, ImportThenExportGivesTheEditorsBytes) {
    ASSERT_EQ(Run({"/s", reference.string()}), 0);
    fs::path out = dir / "out.reg";
    // The backup names its keys with a trailing backslash.
    ASSERT_EQ(Run({"/s", "/e", out.string(), "HKEY_CURRENT_USER\\Software\\TresorioTest\\"}), 0);
    EXPECT_EQ(ReadText(out), ReadText(reference));
    ASSERT_EQ(Run({"-S", "-E", out.string(), "hkcu/software/tresoriotest/sub"}), 0);
    std::string sub = ReadText(out);
    EXPECT_NE(sub.find(std::string("S\0u\0b\0]\0", 8)), std::string::npos);
}

TEST_F(RegeditTest, MissingKeyWritesNoFileAndFails) {
    fs::path out = dir / "none.reg";
    EXPECT_EQ(Run({"/s", "/e", out.string(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\"}), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Run({"/s", "/e", out.string(), "NOROOT\\x"}), 1);
    EXPECT_EQ(Run({"/s", "/e", out.string()}), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RegeditTest, ImportsDeletionsAndRefusesOtherFiles) {
    ASSERT_EQ(Run({"/s", reference.string()}), 0);
    fs::path del = dir / "del.reg";
    std::ofstream(del, std::ios::binary) << "REGEDIT4\n\n[-HKEY_CURRENT_USER\\Software\\TresorioTest\\Sub]\n"
                                            "[HKEY_CURRENT_USER\\Software\\TresorioTest]\n\"dw\"=-\n";
    ASSERT_EQ(Run({"/s", del.string()}), 0);
    FileRegistry reg((dir / "store").string());
    EXPECT_FALSE(reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioTest\\Sub"));
    TRegValue v;
    EXPECT_FALSE(reg.ReadValue(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioTest", "dw", v));
    EXPECT_TRUE(reg.ReadValue(TRegRoot::HKEY_CURRENT_USER, "Software\\TresorioTest", "qw", v));

    std::ofstream(dir / "text.txt") << "hello\n";
    EXPECT_EQ(Run({"/s", (dir / "text.txt").string()}), 1);
    EXPECT_EQ(Run({"/s", (dir / "missing.reg").string()}), 1);
}

// A link planted at the old fixed temporary name leads nowhere now: the
// export is made under a random name, created exclusively.
TEST_F(RegeditTest, ExportIsNeverWrittenThroughAPlantedLink) {
    ASSERT_EQ(Run({"/s", reference.string()}), 0);
    tree.File("victim", "root only");
    fs::path out = dir / "out.reg";
    fs::create_symlink(dir / "victim", dir / "out.reg.tmp");
    ASSERT_EQ(Run({"/s", "/e", out.string(), "HKEY_CURRENT_USER\\Software\\TresorioTest"}), 0);
    EXPECT_EQ(ReadText(dir / "victim"), "root only");
    EXPECT_EQ(ReadText(out), ReadText(reference));
}

// An export from a damaged hive says it is partial and fails.
TEST_F(RegeditTest, ExportFromADamagedHiveFails) {
    fs::create_directories(dir / "store");
    std::ofstream(dir / "store" / "HKEY_CURRENT_USER.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r\n"
           "torn line\r\n[HKEY_CURRENT_USER\\A\\B]\r\n";
    fs::path out = dir / "a.reg";
    EXPECT_EQ(Run({"/s", "/e", out.string(), "HKEY_CURRENT_USER\\A"}), 1);
    // What could be read is there, the key after the damaged line included.
    EXPECT_NE(ReadText(out).find(std::string("B\0]\0", 4)), std::string::npos);
}

// What the backup hands the editor for the product's key, run as the backup
// runs it: every exported key is named as in the registry, and the file
// imports back into an empty store as the same keys.
TEST_F(RegeditTest, TheBackupsExportOfNestedKeysImportsBack) {
    std::ofstream(dir / "korvi.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi]\r\n"
           "\"Version\"=\"5.2.0.14\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\KServerSvc]\r\n"
           "\"Port\"=dword:00000bea\r\n";
    ASSERT_EQ(Run({"/s", (dir / "korvi.reg").string()}), 0);
    const std::string editor = RegistryEditorProgram(std::string(TRESORIO_BINARY_DIR) + "/bin/");
    const std::string key = KorviRegKeyLocalMachine(), file = (dir / "korviregbackup.reg").string();
    ASSERT_EQ(RunAndWait(nullptr, editor, RegistryExportParams(RegistryExportKeyName(key), file), 0, 60000, 0), 1);
    const std::string exported = ReadText(file);
    const std::string name = key.substr(0, key.size() - 1);
    const std::vector<std::string> keys = test::RegFileKeyNames(exported);
    EXPECT_EQ(keys, (std::vector<std::string>{name, name + "\\KServerSvc"}));
    for (const std::string& k : keys) EXPECT_EQ(test::RegKeyNameProblem(k, name), "");

    ::setenv("TRESORIO_REGISTRY_DIR", (dir / "empty-store").c_str(), 1);
    ASSERT_EQ(Run({"/s", file}), 0);
    FileRegistry back((dir / "empty-store").string());
    TRegValue port;
    EXPECT_TRUE(back.ReadValue(TRegRoot::HKEY_LOCAL_MACHINE, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "Port", port));
    EXPECT_EQ(port, TRegValue::Dword("Port", 3050));
    const std::string again = (dir / "again.reg").string();
    ASSERT_EQ(RunAndWait(nullptr, editor, RegistryExportParams(RegistryExportKeyName(key), again), 0, 60000, 0), 1);
    EXPECT_EQ(ReadText(again), exported);
}

// 200,000 nested levels: refused lines and a clean exit, never an abort.
TEST_F(RegeditTest, AbsurdlyDeepKeysEndCleanly) {
    std::string line = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 200000; ++i) line += "\\a";
    std::ofstream(dir / "deep.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n" << line << "]\r\n\"v\"=\"1\"\r\n";
    int rc = Run({"/s", (dir / "deep.reg").string()});
    EXPECT_TRUE(rc == 0 || rc == 1) << rc;
}
