// Where the file-backed registry of the POSIX build keeps its files: the
// environment first, then the program's settings, then the system's folder.
#include "framework/settings_registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/folders.h"
#include "framework/settings.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

using namespace tresorio;

TEST(RegistryDirectoryTest, EnvironmentThenSettingThenDefault) {
    test::TempTree dir;
    test::ScopedEnvironment env{{"TRESORIO_REGISTRY_DIR", ""}};
    // These folders make the temporary one the place where Tresorio.ini is looked for.
    InitStandardFolders({dir.Path("tresorio"), "Tresorio", dir.Root(), dir.Root()});
    // No ini has been written yet, so the default folder answers.
    EXPECT_EQ(RegistryDirectoryFromSettings(), "/var/lib/tresorio/registry");
    dir.File("Tresorio.ini", "[Registry]\nDirectory=reg\\store\n");
    // The relative value is resolved against the program's folder and its backslash becomes a
    // slash.
    EXPECT_EQ(RegistryDirectoryFromSettings(), dir.Path("reg/store"));
    InitRegistryFromSettings();
    // The short root HKLM ends up in a file named by the root's full name.
    EXPECT_TRUE(TRegistryQV::SetRegString("HKLM\\SOFTWARE\\X", "v", TRegView::rvDefault, "1"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("reg/store/HKEY_LOCAL_MACHINE.reg")));
    // The ini still names reg\store here, so this shows the variable winning over it.
    env.Set("TRESORIO_REGISTRY_DIR", "/elsewhere");
    EXPECT_EQ(RegistryDirectoryFromSettings(), "/elsewhere");
    SetRegistry(nullptr);
    SetRegistryReport(nullptr);
    ResetStandardFolders();
}
