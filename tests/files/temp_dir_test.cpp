// The private temporary folder where both systems behave alike. Modes,
// links and folders of other users: posix/temp_dir_posix_test.cpp.
#include "files/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/log.h"
#include "support/log_lines.h"
#include "support/temp_dir_fixture.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

using test::LogHas;

using TempDirTest = test::TempDirFixture;

TEST_F(TempDirTest, FirstCandidateIsThePrivateOwnerOnlyFolder) {
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
    EXPECT_EQ(TempDir(), t.Path("sys/Temp_QV/prog/"));
    EXPECT_TRUE(TempDirIsPrivate());
    EXPECT_TRUE(fs::is_directory(t.Path("sys/Temp_QV/prog")));
}

TEST_F(TempDirTest, NothingWritableFallsToTheUserDataFolder) {
    // A system temporary folder that is a file: nothing can be made below it.
    t.File("sysfile", "");
    // The first two arguments are roots to try in order, the third is the program's name. The
    // result has the same Temp_QV/prog/ tail as below the system folder, so only the root changes
    // on the fallback.
    std::string dir = InitTempDir({t.Path("sysfile"), t.Root() + "data/", "prog"});
    EXPECT_EQ(dir, t.Path("data/Temp_QV/prog/"));
    EXPECT_TRUE(LogHas("Nelze (3) zapisovat do "));
    EXPECT_TRUE(LogHas("Nelze (4) zapisovat do "));
    EXPECT_TRUE(LogHas("[114]"));
}

TEST_F(TempDirTest, SecondInstanceLeavesTheSharedFolderAlone) {
    std::string dir = Init();
    t.File("sys/Temp_QV/prog/work/file.bin");
    // With true, for another running instance, neither call touches the files. It does not use up
    // the one cleaning of the run either: the call with false below still empties the folder.
    CleanTempDirAtStart(true);
    RemoveTempDirAtEnd(true);
    EXPECT_TRUE(fs::exists(t.Path("sys/Temp_QV/prog/work/file.bin")));
    CleanTempDirAtStart(false);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    // Gives the removal a folder with content, since the cleaning has just emptied it.
    t.File("sys/Temp_QV/prog/again.bin");
    RemoveTempDirAtEnd(false);
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(TempDirTest, CleaningAtStartHappensOncePerRun) {
    std::string dir = Init();
    CleanTempDirAtStart(false);
    t.File("sys/Temp_QV/prog/made-later");
    // Must do nothing: a second cleaning would delete files the run itself made after the first.
    CleanTempDirAtStart(false);
    EXPECT_TRUE(fs::exists(t.Path("sys/Temp_QV/prog/made-later")));
}

TEST(TempDirNameTest, PrivateNames) {
    struct Case {
        const char* dir;
        bool isPrivate;
    } cases[] = {{"/tmp/Temp_QV/prog/", true},      {"/tmp/temp_qv/PROG.dir/", true},
                 {"/tmp/Temp_QV/prog2/", false},    {"/tmp/", false},
                 {"/tmp/tmpAbc123/", false},        {"C:\\Temp\\Temp_QV\\prog\\", true}};
    // The names compare without regard to case and with either slash. A suffix after a dot still
    // belongs to the program ("PROG.dir"), but a longer name ("prog2") does not, so a plain prefix
    // comparison would be too wide.
    for (const auto& c : cases) EXPECT_EQ(IsPrivateTempDirName(c.dir, "prog"), c.isPrivate) << c.dir;
}

}  // namespace
}  // namespace tresorio
