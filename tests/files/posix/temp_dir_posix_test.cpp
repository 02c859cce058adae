// The private temporary folder on what only POSIX has here: its mode, a
// link prepared in its place, folders of another user and a base others may
// write.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "files/temp_dir.h"
#include "framework/log.h"
#include "support/log_lines.h"
#include "support/temp_dir_fixture.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

using test::LogHas;

using TempDirPosixTest = test::TempDirFixture;

TEST_F(TempDirPosixTest, ThePrivateFolderIsOwnerOnly) {
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
    struct stat st;
    ASSERT_EQ(::stat(t.Path("sys/Temp_QV/prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempDirPosixTest, PreparedLinkIsRefusedAndTheNextCandidateTaken) {
    t.Dir("attacker");
    t.Dir("sys/Temp_QV");
    t.Link("sys/Temp_QV/prog", t.Path("attacker"));
    EXPECT_EQ(Init(), t.Path("sys/Temp_QV/prog.dir/"));
    EXPECT_TRUE(TempDirIsPrivate());
    EXPECT_TRUE(LogHas("Nelze zapisovat do " + t.Path("sys/Temp_QV/prog/")));
    EXPECT_TRUE(fs::is_empty(t.Path("attacker")));
}

TEST_F(TempDirPosixTest, FoldersOfAnotherUserFallBackToAFreshFolder) {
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
TEST_F(TempDirPosixTest, BaseOthersMayWriteIsRefused) {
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
TEST_F(TempDirPosixTest, CleanUpNeverFollowsAFolderSwappedForALink) {
    ASSERT_EQ(Init(), t.Path("sys/Temp_QV/prog/"));
    t.File("victim/keep.txt", "keep");
    fs::rename(t.Path("sys/Temp_QV/prog"), t.Path("sys/Temp_QV/moved"));
    t.Link("sys/Temp_QV/prog", t.Path("victim"));
    CleanTempDirAtStart(false);
    RemoveTempDirAtEnd(false);
    EXPECT_EQ(test::ReadText(t.Path("victim/keep.txt")), "keep");
}

}  // namespace
}  // namespace tresorio
