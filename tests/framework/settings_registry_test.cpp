/*
 * Exercises ini-style settings kept in the registry and the lower-level reads and writes by full
 * key path, all against an in-memory store. The fixture supplies that store and the standard
 * folders for each test. Values written through one interface are read back through another or
 * straight from the store, which shows where they landed and with what type.
 */
#include "framework/settings_registry.h"

#include <gtest/gtest.h>

#include "framework/folders.h"
#include "framework/settings.h"
#include "support/memory_registry.h"

using namespace tresorio;

namespace {

class SettingsRegistryTest : public ::testing::Test {
protected:
    // The second field is empty, yet the tests expect the program's key to end in Tresorio, the
    // last part of the path given first.
    void SetUp() override { InitStandardFolders({"/opt/prog/Tresorio", "", "/", "/tmp"}); }
    void TearDown() override { ResetStandardFolders(); }
    test::ScopedMemoryRegistry mem;
    // Bound to a member of mem, so it has to be declared after it.
    test::MemoryRegistry& reg = mem.registry;
};

}  // namespace

TEST_F(SettingsRegistryTest, ProgramValuesLiveUnderTheProgramsKey) {
    EXPECT_EQ(ProgramRegistryRoot(), "HKEY_CURRENT_USER\\SOFTWARE\\QVAPPS\\Tresorio\\");
    EXPECT_EQ(ReadRegIniString("KorviBackup", "BackupPrefix", "PC1"), "PC1");
    // Falling back to the default must not store it.
    EXPECT_EQ(reg.writes, 0);
    ASSERT_TRUE(WriteRegIniValue("KorviBackup", "BackupPrefix", "Hotel Horal"));
    std::string text;
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_CURRENT_USER, "SOFTWARE\\QVAPPS\\Tresorio\\KorviBackup",
                               "BackupPrefix", text));
    EXPECT_EQ(text, "Hotel Horal");
    // Section and key names match in any letter case.
    EXPECT_EQ(ReadRegIniString("korvibackup", "backupprefix", ""), "Hotel Horal");
    int writes = reg.writes;
    EXPECT_TRUE(WriteRegIniValue("KorviBackup", "BackupPrefix", "Hotel Horal"));
    EXPECT_EQ(reg.writes, writes);  // unchanged: nothing written
    // The write-default flag.
    EXPECT_EQ(ReadRegIniString("S", "k", "d", iniWriteDefault), "d");
    // A different default shows that the "d" came from the store and not from the call.
    EXPECT_EQ(ReadRegIniString("S", "k", "other"), "d");
}

TEST_F(SettingsRegistryTest, WholeSectionKeys) {
    // Under "**" the text is a list of plain lines; under "*" below it is a set of name=value
    // lines.
    ASSERT_TRUE(WriteRegIniValue("List", "**", "a\nb"));
    EXPECT_EQ(ReadRegIniString("List", "**", ""), "a\nb");
    ASSERT_TRUE(WriteRegIniValue("Sec", "*", "x=1\ny=2"));
    EXPECT_EQ(ReadRegIniString("Sec", "*", ""), "x=1\ny=2");
}

TEST_F(SettingsRegistryTest, FullPathReadsAndWrites) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\KServerSvc\\Commands\\";
    EXPECT_EQ(ReadRegString(key, "Command", "none"), "none");
    EXPECT_TRUE(TRegistryQV::SetRegString(key, "CommandData", TRegView::rv64, "1"));
    EXPECT_TRUE(TRegistryQV::SetRegString(key, "Command", TRegView::rvDefault, "LOGOUTCLIENTS"));
    // The same key in another spelling: short root name, forward slashes, lower case and no
    // closing delimiter.
    EXPECT_EQ(ReadRegString("hklm/software/olvemark/korvi/kserversvc/commands", "command", ""), "LOGOUTCLIENTS");
    // Written through the 64-bit view above, and still found through the 32-bit one.
    EXPECT_EQ(ReadRegString(key, "CommandData", "", TRegView::rv32), "1");

    // Data types: 1 and 2 text, 3 a 32-bit number, 0 the type already stored.
    const TRegRoot lm = TRegRoot::HKEY_LOCAL_MACHINE;
    TRegValue v;
    EXPECT_TRUE(TRegistryQV::SetRegData(lm, "SOFTWARE\\X", TRegView::rvDefault, 3, "42", "n"));
    ASSERT_TRUE(reg.ReadValue(lm, "SOFTWARE\\X", "n", v));
    EXPECT_EQ(v, TRegValue::Dword("n", 42));
    // The value is already a 32-bit number, so type 0 keeps it one although the data arrives as
    // text.
    EXPECT_TRUE(TRegistryQV::SetRegData(lm, "SOFTWARE\\X", TRegView::rvDefault, 0, "7", "n"));
    ASSERT_TRUE(reg.ReadValue(lm, "SOFTWARE\\X", "n", v));
    EXPECT_EQ(v.type, uint32_t(REG_DWORD));
    // Type 3 needs text that reads as a number; other text is refused.
    EXPECT_FALSE(TRegistryQV::SetRegData(lm, "SOFTWARE\\X", TRegView::rvDefault, 3, "seven", "n"));
    EXPECT_TRUE(TRegistryQV::SetRegData(lm, "SOFTWARE\\X", TRegView::rvDefault, 2, "%TEMP%", "e"));
    ASSERT_TRUE(reg.ReadValue(lm, "SOFTWARE\\X", "e", v));
    EXPECT_EQ(v.type, uint32_t(REG_EXPAND_SZ));
    // Nothing is stored under this name, so type 0 has no type to keep and text is used.
    EXPECT_TRUE(TRegistryQV::SetRegData(lm, "SOFTWARE\\X", TRegView::rvDefault, 0, "t", "new"));
    ASSERT_TRUE(reg.ReadValue(lm, "SOFTWARE\\X", "new", v));
    EXPECT_EQ(v.type, uint32_t(REG_SZ));

    EXPECT_TRUE(TRegistryQV::CreateRegKeyIfNotExist("HKLM\\SOFTWARE\\New\\Key", true));
    EXPECT_TRUE(reg.KeyExists(lm, "SOFTWARE\\NEW\\KEY"));
    // A path without a root is below HKEY_CURRENT_USER.
    EXPECT_TRUE(TRegistryQV::SetRegString("SOFTWARE\\Mine", "a", TRegView::rvDefault, "b"));
    EXPECT_EQ(ReadRegString("HKCU\\SOFTWARE\\Mine", "a", ""), "b");
}
