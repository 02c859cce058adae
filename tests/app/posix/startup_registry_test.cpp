// The framework start opens the registry store the settings name and sends
// its reports to the log; a store installed before the start stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/settings_defaults.h"
#include "framework/settings_locale.h"
#include "framework/settings_registry.h"
#include "support/fake_clock.h"
#include "support/log_lines.h"
#include "support/memory_registry.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::LogHas;

// Runs the framework start against a throwaway folder tree and checks which registry store ends up
// serving reads and writes. SetUp plants an ini file whose Registry section points at a hives
// folder, and a hive there with unreadable content; each test then calls StartupCheck itself, so
// it can prepare a store first. The settings defaults, command line, log and installed registry
// are process-wide, which is why TearDown puts each of them back.
class StartupRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("ud");
        tree.Dir("tmp");
        tree.Dir("lock");
        env.Set("TMPDIR", tree.Path("tmp"));
        env.Set("TRESORIO_LOCK_DIR", tree.Path("lock"));
        env.Set("TRESORIO_REGISTRY_DIR", "");
        ApplicationQVDefaults().Clear();
        ApplicationQVDefaults().UsrDatDirDefaultOverride = tree.Path("ud");
        ApplicationQVDefaults().IniFileDefaultOverride = tree.Path("ud/test.ini");
        ApplicationQVDefaults().LogFileDefaultOverride = tree.Path("log");
        options.Folders.ProgramName = "tresorio";
        tree.File("ud/test.ini", "[Registry]\nDirectory=" + tree.Path("hives") + "\n");
        // The first line is no registry header, so a store that loads this hive must set it aside
        // as ".damaged". That renamed copy shows the tests whether the folder was used.
        tree.File("hives/HKEY_CURRENT_USER.reg", "not a registry file\r\n\"x\"=\"y\"\r\n");
        ResetFrameworkShutdown();
        ResetCmdLineQV("tresorio");
        CreateInstanceObjects("startup-registry-test");
    }
    void TearDown() override {
        FrameworkShutdown();
        SetRegistry(nullptr);
        SetRegistryReport(nullptr);
        CloseInstanceObjects();
        ResetCmdLineQV();
        ResetGlobalLog();
        ResetFormatSettingsQV();
        ApplicationQVDefaults().Clear();
    }
    test::TempTree tree;
    test::ScopedEnvironment env;
    test::ScopedFakeClock clock;
    TStartupOptions options;
};

TEST_F(StartupRegistryTest, TheSettingsFolderServesAndADamagedHiveIsLoggedAs135) {
    ASSERT_TRUE(StartupCheck(options));
    ASSERT_NE(InstalledRegistry(), nullptr);
    EXPECT_TRUE(WriteRegIniValue("Okno", "Stav", "1"));
    // The write above succeeded although the hive was unreadable: the bad file is kept under a new
    // name, not overwritten.
    EXPECT_TRUE(std::filesystem::exists(tree.Path("hives/HKEY_CURRENT_USER.reg.damaged")));
    EXPECT_TRUE(LogHas("[135]"));
    EXPECT_TRUE(LogHas("Poškozený soubor registru " + tree.Path("hives/HKEY_CURRENT_USER.reg")));
}

TEST_F(StartupRegistryTest, AStoreInstalledBeforeTheStartStays) {
    // Must be installed before StartupCheck, which otherwise opens the folder from the ini.
    test::ScopedMemoryRegistry mine;
    ASSERT_TRUE(StartupCheck(options));
    EXPECT_EQ(InstalledRegistry(), &mine.registry);
    EXPECT_TRUE(WriteRegIniValue("Okno", "Stav", "1"));
    // Exactly one write, the one above, so the start itself wrote nothing into the store.
    EXPECT_EQ(mine.registry.writes, 1);
    EXPECT_FALSE(std::filesystem::exists(tree.Path("hives/HKEY_CURRENT_USER.reg.damaged")));
}

}  // namespace
}  // namespace tresorio
