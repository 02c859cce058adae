// The system's registry: the view rule (the program's own view is the 32-bit
// one, where Korvi's 32-bit installer writes), the value types, and the export
// by the Windows registry editor under the key's WOW6432Node name, read back.
#include "platform/registry.h"
#include "platform/registry_export.h"

#include <gtest/gtest.h>

#include <string>

#include "app/backup_rules.h"
#include "db/process_exec.h"
#include "support/memory_registry.h"
#include "support/reg_file_keys.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

constexpr auto kMachine = TRegRoot::HKEY_LOCAL_MACHINE;

bool FileThere(const std::string& file) { return std::filesystem::exists(test::Utf8Path(file)); }

class WindowsRegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        reg->DeleteKey(kMachine, base, TRegView::rv32);
        reg->DeleteKey(kMachine, base, TRegView::rv64);
    }
    std::unique_ptr<Registry> reg = CreateDefaultRegistry();
    // A key of this run under SOFTWARE, the branch Windows splits by view.
    std::string base = "SOFTWARE\\TresorioTest" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
};

TEST_F(WindowsRegistryTest, TheOwnViewIsThe32BitOne) {
    ASSERT_TRUE(reg->WriteString(kMachine, base + "\\Korvi", "InstallLocation", "C:\\Korvi\\"));
    std::string text;
    EXPECT_TRUE(reg->ReadString(kMachine, base + "\\Korvi", "InstallLocation", text, TRegView::rv32));
    EXPECT_EQ(text, "C:\\Korvi\\");
    EXPECT_FALSE(reg->KeyExists(kMachine, base + "\\Korvi", TRegView::rv64));
    // The 64-bit view shows the same key by its WOW6432Node name.
    const std::string wow = RegKeyNameOf32BitView("HKEY_LOCAL_MACHINE\\" + base + "\\Korvi");
    TRegRoot root;
    std::string sub;
    ParseRegPath(wow, root, sub);
    EXPECT_TRUE(reg->ReadString(root, sub, "InstallLocation", text, TRegView::rv64)) << wow;

    // A key deleted in one view is gone from that view only.
    ASSERT_TRUE(reg->WriteString(kMachine, base + "\\Korvi", "Only64", "x", TRegView::rv64));
    EXPECT_TRUE(reg->DeleteKey(kMachine, base + "\\Korvi", TRegView::rv32));
    EXPECT_FALSE(reg->KeyExists(kMachine, base + "\\Korvi"));
    EXPECT_TRUE(reg->KeyExists(kMachine, base + "\\Korvi", TRegView::rv64));
    EXPECT_TRUE(reg->DeleteKey(kMachine, base + "\\Missing"));  // a missing key counts as deleted
}

TEST_F(WindowsRegistryTest, ValuesOfEveryTypeTheProgramUses) {
    const std::string key = base + "\\KServerSvc";
    const TRegValue values[] = {
        TRegValue::String("LoggedClients", "ORM_Pokladna 1;CONF_žluťoučký"),
        TRegValue::ExpandString("DataPath", "%ProgramData%\\Korvi"),
        TRegValue::Dword("Port", 3050),
        TRegValue::String("", "výchozí"),
    };
    for (const TRegValue& v : values) ASSERT_TRUE(reg->WriteValue(kMachine, key, v)) << v.name;
    for (const TRegValue& v : values) {
        TRegValue back;
        ASSERT_TRUE(reg->ReadValue(kMachine, key, v.name, back)) << v.name;
        EXPECT_EQ(back, v) << v.name;
    }
    std::vector<TRegValue> listed;
    ASSERT_TRUE(reg->EnumValues(kMachine, key, listed));
    EXPECT_EQ(listed.size(), std::size(values));
    ASSERT_TRUE(reg->CreateKey(kMachine, base + "\\B"));
    ASSERT_TRUE(reg->CreateKey(kMachine, base + "\\a"));
    std::vector<std::string> names;
    ASSERT_TRUE(reg->EnumSubKeys(kMachine, base, names));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(reg->DeleteValue(kMachine, key, "Port"));
    TRegValue gone;
    EXPECT_FALSE(reg->ReadValue(kMachine, key, "Port", gone));
}

// What the backup does: the Windows folder's regedit.exe with "/s /e FILE KEY",
// the key named so that the 64-bit editor finds the 32-bit view's branch. Its
// file is read back, and imported back by the editor into the same view.
TEST_F(WindowsRegistryTest, TheRegistryEditorsExportReadsBack) {
    const std::string korvi = base + "\\Olvemark\\Korvi";
    ASSERT_TRUE(reg->WriteString(kMachine, korvi, "Version", "5.2.0.14"));
    ASSERT_TRUE(reg->WriteValue(kMachine, korvi + "\\KServerSvc", TRegValue::Dword("Port", 3050)));
    ASSERT_TRUE(reg->WriteString(kMachine, korvi + "\\KServerSvc", "LoggedClients", "ORM_Pokladna ž"));
    test::TempTree tree;
    const std::string file = tree.Path("korviregbackup.reg");
    const std::string key = "HKEY_LOCAL_MACHINE\\" + korvi + "\\";  // as the backup names it, delimiter last
    const std::string editor = RegistryEditorProgram("");
    EXPECT_EQ(RunAndWait(nullptr, editor, RegistryExportParams(RegistryExportKeyName(key), file), 0, 60000, 0), 1);
    ASSERT_TRUE(FileThere(file)) << editor;
    const std::string bytes = test::ReadText(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16LE with its mark
    // Every key the editor wrote is named as it is in the registry.
    const std::string exported = RegistryExportKeyName("HKEY_LOCAL_MACHINE\\" + korvi);
    const std::vector<std::string> keys = test::RegFileKeyNames(bytes);
    EXPECT_EQ(keys, (std::vector<std::string>{exported, exported + "\\KServerSvc"}));
    for (const std::string& k : keys) EXPECT_EQ(test::RegKeyNameProblem(k, exported), "");

    test::MemoryRegistry read;
    const TRegImportResult parsed = RegImportFile(read, bytes);
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.headerOk);
    EXPECT_EQ(parsed.badLines, 0);
    const std::string wowKorvi = "SOFTWARE\\WOW6432Node\\" + korvi.substr(std::string("SOFTWARE\\").size());
    std::string text;
    EXPECT_TRUE(read.ReadString(kMachine, wowKorvi + "\\KServerSvc", "LoggedClients", text));
    EXPECT_EQ(text, "ORM_Pokladna ž");
    TRegValue port;
    EXPECT_TRUE(read.ReadValue(kMachine, wowKorvi + "\\KServerSvc", "Port", port));
    EXPECT_EQ(port, TRegValue::Dword("Port", 3050));

    // The editor puts it back where it came from: the 32-bit view.
    ASSERT_TRUE(reg->DeleteKey(kMachine, korvi));
    ASSERT_FALSE(reg->KeyExists(kMachine, korvi));
    EXPECT_EQ(RunAndWait(nullptr, editor, "/s \"" + file + "\"", 0, 60000, 0), 1);
    EXPECT_TRUE(reg->ReadString(kMachine, korvi + "\\KServerSvc", "LoggedClients", text));
    EXPECT_EQ(text, "ORM_Pokladna ž");
    EXPECT_FALSE(reg->KeyExists(kMachine, korvi, TRegView::rv64));

    // A missing key: the editor answers success and writes no file.
    const std::string none = tree.Path("none.reg");
    RunAndWait(nullptr, editor, "/s /e \"" + none + "\" \"HKEY_LOCAL_MACHINE\\" + base + "\\Nothing\"", 0, 60000, 0);
    EXPECT_FALSE(FileThere(none));
}

}  // namespace
}  // namespace tresorio
