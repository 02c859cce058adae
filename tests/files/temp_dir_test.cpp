#include "files/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/log.h"
#include "support/log_lines.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;
namespace fs = std::filesystem;

using test::LogHas;

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTempDir();
        GlobalLogClearLastLines();
        t.Dir("sys");
        t.Dir("data");
    }
    void TearDown() override { ResetTempDir(); }
    std::string Init() { return InitTempDir({t.Path("sys"), t.Root() + "data/", "prog"}); }

    TempTree t;
};

TEST_F(TempDirTest, FirstCandidateIsThePrivateOwnerOnlyFolder) {
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
    EXPECT_EQ(TempDir(), t.Path("sys/Temp_QV/prog/"));
    EXPECT_TRUE(TempDirIsPrivate());
    struct stat st;
    ASSERT_EQ(::stat(t.Path("sys/Temp_QV/prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempDirTest, PreparedLinkIsRefusedAndTheNextCandidateTaken) {
    t.Dir("attacker");
    t.Dir("sys/Temp_QV");
    t.Link("sys/Temp_QV/prog", t.Path("attacker"));
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog.dir/"));
    EXPECT_TRUE(TempDirIsPrivate());
    EXPECT_TRUE(LogHas("Nelze zapisovat do " + t.Path("sys/Temp_QV/prog/")));
    EXPECT_TRUE(fs::is_empty(t.Path("attacker")));
}

TEST_F(TempDirTest, FoldersOfAnotherUserFallBackToAFreshFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    t.Dir("sys/Temp_QV");
    ASSERT_EQ(::chown(t.Path("sys/Temp_QV").c_str(), 12345, 12345), 0);
    std::string dir = Init();
    EXPECT_EQ(dir.rfind(t.Path("sys/tmp"), 0), 0u) << dir;
    EXPECT_FALSE(TempDirIsPrivate());
    EXPECT_TRUE(LogHas("Nelze zapisovat do "));
    EXPECT_TRUE(LogHas("Nelze (2) zapisovat do "));
    // The fresh folder is this run's alone: left at start, removed at the end,
    // also when another copy runs.
    t.File(dir.substr(t.Root().size()) + "work.tmp");
    CleanTempDirAtStart(false);
    EXPECT_TRUE(fs::exists(dir + "work.tmp"));
    RemoveTempDirAtEnd(true);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::is_directory(t.Path("sys")));
}

// A base that another user owns and everybody may write (without the sticky
// bit) lets that user rename our folder away after the checks: refused.
TEST_F(TempDirTest, BaseOthersMayWriteIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    ASSERT_EQ(::chown(t.Path("sys").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(t.Path("sys").c_str(), 0777), 0);
    std::string dir = Init();
    EXPECT_NE(dir.rfind(t.Path("sys/Temp_QV/"), 0), 0u) << dir;
    EXPECT_TRUE(LogHas("Nelze zapisovat do " + t.Path("sys/Temp_QV/prog/")));
    // With the sticky bit (like /tmp) our own entries are safe in it.
    ResetTempDir();
    fs::remove_all(dir);
    ASSERT_EQ(::chmod(t.Path("sys").c_str(), 01777), 0);
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
}

// The folder swapped for a link between start-up and shutdown: the clean-up
// empties nothing it leads to.
TEST_F(TempDirTest, CleanUpNeverFollowsAFolderSwappedForALink) {
    ASSERT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
    t.File("victim/keep.txt", "keep");
    fs::rename(t.Path("sys/Temp_QV/prog"), t.Path("sys/Temp_QV/moved"));
    t.Link("sys/Temp_QV/prog", t.Path("victim"));
    CleanTempDirAtStart(false);
    RemoveTempDirAtEnd(false);
    EXPECT_EQ(test::ReadText(t.Path("victim/keep.txt")), "keep");
}

TEST_F(TempDirTest, NothingWritableFallsToTheUserDataFolder) {
    // A system temporary folder that is a file: nothing can be made below it.
    t.File("sysfile", "");
    std::string dir = InitTempDir({t.Path("sysfile"), t.Root() + "data/", "prog"});
    EXPECT_EQ(dir, t.Path("data/Temp_QV/prog/"));
    EXPECT_TRUE(LogHas("Nelze (3) zapisovat do "));
    EXPECT_TRUE(LogHas("Nelze (4) zapisovat do "));
    EXPECT_TRUE(LogHas("[114]"));
}

TEST_F(TempDirTest, SecondInstanceLeavesTheSharedFolderAlone) {
    std::string dir = Init();
    t.File("sys/Temp_QV/prog/work/file.bin");
    CleanTempDirAtStart(true);
    RemoveTempDirAtEnd(true);
    EXPECT_TRUE(fs::exists(t.Path("sys/Temp_QV/prog/work/file.bin")));
    CleanTempDirAtStart(false);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    t.File("sys/Temp_QV/prog/again.bin");
    RemoveTempDirAtEnd(false);
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(TempDirTest, CleaningAtStartHappensOncePerRun) {
    std::string dir = Init();
    CleanTempDirAtStart(false);
    t.File("sys/Temp_QV/prog/made-later");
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
    for (const auto& c : cases) EXPECT_EQ(IsPrivateTempDirName(c.dir, "prog"), c.isPrivate) << c.dir;
}

}  // namespace
}  // namespace tresorio
