#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/file_sync.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

TEST(FileSystemTest, InfoTellsKindsAndAttributes) {
    TempTree t;
    t.File("a.txt", "12345");
    t.File(".hidden", "");
    t.Dir("sub");
    t.Link("link", "sub");
    t.Mode("a.txt", 0444);

    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("a.txt"), info));
    EXPECT_TRUE(info.IsFile());
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attr & (faReadOnly | faHidden | faDirectory), unsigned(faReadOnly));
    ASSERT_TRUE(FsGetInfo(t.Path(".hidden"), info));
    EXPECT_TRUE(info.attr & faHidden);
    ASSERT_TRUE(FsGetInfo(t.Path("sub"), info));
    EXPECT_TRUE(info.IsDir());
    EXPECT_TRUE(info.attr & faDirectory);
    // A link to a folder is a link, never a folder: walks do not follow it.
    ASSERT_TRUE(FsGetInfo(t.Path("link"), info));
    EXPECT_TRUE(info.IsSymLink());
    EXPECT_FALSE(info.attr & faDirectory);
    EXPECT_FALSE(FsIsDir(t.Path("link")));
    EXPECT_FALSE(FsGetInfo(t.Path("missing"), info));
}

// A tree flushed whole; a folder that is not there is a failure with its reason.
TEST(FileSystemTest, SyncTreeFlushesATreeAndFailsForAMissingFolder) {
    TempTree t;
    t.File("staged/a.txt", "a");
    t.File("staged/sub/b.txt", "b");
    int sysError = -1;
    EXPECT_TRUE(SyncTreeToDisk(t.Path("staged"), sysError));
    EXPECT_EQ(sysError, 0);
    EXPECT_FALSE(SyncTreeToDisk(t.Path("missing"), sysError));
    EXPECT_EQ(sysError, ENOENT);
}

TEST(FileSystemTest, DeleteRemovesLinksNotTheirTargets) {
    TempTree t;
    t.File("keep/x.txt");
    t.Link("l", "keep/x.txt");
    EXPECT_TRUE(FsDeleteFile(t.Path("l")));
    EXPECT_TRUE(FsExists(t.Path("keep/x.txt")));
    EXPECT_TRUE(FsDeleteFile(t.Path("never-was")));
    EXPECT_FALSE(FsDeleteFile(t.Path("keep")));  // folders are not files
}

TEST(FileSystemTest, CopyKeepsTimeAndHonoursFailIfExists) {
    TempTree t;
    t.File("src", "content");
    ASSERT_TRUE(FsSetFileTime(t.Path("src"), 1700000000123));
    ASSERT_TRUE(FsCopyFile(t.Path("src"), t.Path("dst"), true));
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("dst"), info));
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(info.mtimeMs, 1700000000123);
    t.File("src", "changed!");
    EXPECT_FALSE(FsCopyFile(t.Path("src"), t.Path("dst"), true));
    ASSERT_TRUE(FsGetInfo(t.Path("dst"), info));
    EXPECT_EQ(info.size, 7u);
    EXPECT_TRUE(FsCopyFile(t.Path("src"), t.Path("dst"), false));
    ASSERT_TRUE(FsGetInfo(t.Path("dst"), info));
    EXPECT_EQ(info.size, 8u);
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Root()), std::filesystem::directory_iterator()), 2);
}

TEST(FileSystemTest, ReplacingWriteKeepsModeFollowsLinksAndLeavesNoTemporary) {
    TempTree t;
    t.File("dir/f", "old");
    t.Mode("dir/f", 0604);
    t.Link("dir/link", "f");
    ASSERT_TRUE(FsWriteFileReplacing(t.Path("dir/link"), "new content"));
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("dir/link"), info));
    EXPECT_TRUE(info.IsSymLink());  // the link still points to the replaced file
    EXPECT_EQ(test::ReadText(t.Path("dir/f")), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(t.Path("dir/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_TRUE(FsWriteFileReplacing(t.Path("dir/new"), "x"));
    EXPECT_EQ(test::ReadText(t.Path("dir/new")), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Path("dir")), std::filesystem::directory_iterator()),
              3);
    EXPECT_FALSE(FsWriteFileReplacing(t.Path("missing/f"), "x"));
    EXPECT_FALSE(FsWriteFileReplacing(t.Path("dir"), "x"));  // a folder is never replaced
    // A file we may not write stays as it is, as an in-place write would.
    t.File("ro", "old");
    t.Mode("ro", 0444);
    if (::geteuid() != 0) {
        EXPECT_FALSE(FsWriteFileReplacing(t.Path("ro"), "new"));
        EXPECT_EQ(test::ReadText(t.Path("ro")), "old");
    }
}

TEST(FileSystemTest, ExclusiveOpenFailsWhileAnotherDescriptorIsOpen) {
    TempTree t;
    t.File("f", "data");
    const std::string f = t.Path("f");
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadExclusive));
    EXPECT_EQ(FsHeldOpenByOther(f), 0);
    int fd = ::open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadShared));
    EXPECT_FALSE(FsCanOpen(f, TOpenMode::omReadExclusive));
    EXPECT_FALSE(FsCanOpen(f, TOpenMode::omReadWriteExclusive));
    EXPECT_EQ(FsHeldOpenByOther(f), 1);
    ::close(fd);
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadWriteExclusive));
    EXPECT_FALSE(FsCanOpen(t.Path("missing"), TOpenMode::omReadShared));
    EXPECT_FALSE(FsCanOpen(t.Root(), TOpenMode::omReadShared));
}

TEST(FileSystemTest, AnotherProcessHoldingTheFileWithALockCounts) {
    TempTree t;
    t.File("f", "data");
    const std::string f = t.Path("f");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open(f.c_str(), O_RDONLY);
        ::flock(fd, LOCK_SH);
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(FsCanOpen(f, TOpenMode::omReadExclusive));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadExclusive));
}

TEST(FileSystemTest, FreeSpaceAndVolume) {
    TempTree t;
    uint64_t avail = 0, total = 0;
    ASSERT_TRUE(FsDiskFree(t.Path("not/yet/made"), avail, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
    std::string vol = FsVolumeOf(t.Root());
    EXPECT_FALSE(vol.empty());
    EXPECT_EQ(vol[0], '/');
}

TEST(FileSystemTest, TempNamesAreUniqueAndOwnerOnly) {
    TempTree t;
    std::string a = FsMakeTempFile(t.Root(), "tmp");
    std::string b = FsMakeTempFile(t.Root(), "tmp");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    std::string d = FsMakeTempDir(t.Root(), "tmp");
    ASSERT_TRUE(FsIsDir(d));
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileSystemTest, PrivateDirIsMadeOwnerOnlyAndRefusedWhenNotOurs) {
    TempTree t;
    const std::string dir = t.Path("Temp_QV/prog");
    ASSERT_TRUE(FsMakePrivateDir(dir, t.Root()));
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(FsMakePrivateDir(dir, t.Root()));  // again: still fine

    // A symbolic link prepared in its place is refused.
    t.Dir("elsewhere");
    t.Link("Temp_QV/linked", t.Path("elsewhere"));
    EXPECT_FALSE(FsMakePrivateDir(t.Path("Temp_QV/linked"), t.Root()));
    // So is a folder on the way that is a link.
    t.Link("L", t.Path("elsewhere"));
    EXPECT_FALSE(FsMakePrivateDir(t.Path("L/prog"), t.Root()));
    // And a folder that belongs to someone else.
    t.Dir("Temp_QV/foreign");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(t.Path("Temp_QV/foreign").c_str(), 12345, 12345), 0);
        EXPECT_FALSE(FsMakePrivateDir(t.Path("Temp_QV/foreign"), t.Root()));
    }
    // A folder outside the base is no private folder of it.
    EXPECT_FALSE(FsMakePrivateDir("/", t.Root()));
}

}  // namespace
}  // namespace tresorio
