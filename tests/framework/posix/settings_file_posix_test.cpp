// The settings ini on POSIX: an unchanged value leaves the very file in
// place; a change puts a new file there, with the old one's permissions.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "framework/settings.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(SettingsFilePosixTest, AChangeIsANewFileWithTheOldPermissions) {
    test::TempTree tree;
    tree.Dir("Prog");
    InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Root(), tree.Root()});
    ASSERT_TRUE(WriteIniValue("Main", "Key", "value"));
    const std::string ini = SettingsIniFile();
    tree.Mode("Prog/Tresorio.ini", 0640);
    const struct stat before = StatOf(ini);
    EXPECT_TRUE(WriteIniValue("Main", "Key", "value"));
    EXPECT_EQ(StatOf(ini).st_ino, before.st_ino);
    EXPECT_TRUE(WriteIniValue("Main", "Key", "other"));
    const struct stat after = StatOf(ini);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    ResetStandardFolders();
}

}  // namespace
}  // namespace tresorio
