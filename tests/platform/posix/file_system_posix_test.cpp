// The file system functions on what only POSIX has here: symbolic links,
// permission bits, locks of another process and folders of another user.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A link to a folder is a link, never a folder: walks do not follow it.
TEST(FileSystemPosixTest, ALinkIsALinkNeverWhatItPointsTo) {
    TempTree t;
    t.Dir("sub");
    t.Link("link", "sub");
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("link"), info));
    EXPECT_TRUE(info.IsSymLink());
    EXPECT_TRUE(info.attr & faSymLink);
    EXPECT_FALSE(info.attr & faDirectory);
    EXPECT_FALSE(FsIsDir(t.Path("link")));
    EXPECT_TRUE(FsDirExists(t.Path("link")));  // as the operator names it
    t.Link("dangling", "nosuch");
    EXPECT_TRUE(FsExists(t.Path("dangling")));
}

TEST(FileSystemPosixTest, DeleteRemovesLinksNotTheirTargets) {
    TempTree t;
    t.File("keep/x.txt");
    t.Link("l", "keep/x.txt");
    EXPECT_TRUE(FsDeleteFile(t.Path("l")));
    EXPECT_FALSE(FsExists(t.Path("l")));
    EXPECT_TRUE(FsExists(t.Path("keep/x.txt")));
}

TEST(FileSystemPosixTest, ReplacingWriteKeepsModeAndFollowsLinks) {
    TempTree t;
    t.File("dir/f", "old");
    t.Mode("dir/f", 0604);
    t.Link("dir/link", "f");
    ASSERT_TRUE(FsWriteFileReplacing(t.Path("dir/link"), "new content"));
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("dir/link"), info));
    EXPECT_TRUE(info.IsSymLink());  // the link still points to the replaced file
    EXPECT_EQ(test::ReadText(t.Path("dir/f")), "new content");
    EXPECT_EQ(ModeOf(t.Path("dir/f")), 0604u);
}

TEST(FileSystemPosixTest, AnotherProcessHoldingTheFileWithALockCounts) {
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

TEST(FileSystemPosixTest, TheVolumeIsAMountPoint) {
    TempTree t;
    const std::string vol = FsVolumeOf(t.Root());
    ASSERT_FALSE(vol.empty());
    EXPECT_EQ(vol[0], '/');
}

// A test folder that cannot be made fails its test with the folder and the
// reason, never by ending the program before it has said a word.
TEST(FileSystemPosixTest, ATestFolderThatCannotBeMadeIsToldNotAborted) {
    test::ScopedEnvironment env{{"TMPDIR", "/nonexistent-tresorio-tmp"}};
    try {
        test::TempTree t;
        ADD_FAILURE() << "made " << t.Root();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "no test folder in /nonexistent-tresorio-tmp: " + SystemErrorMessage(ENOENT));
    }
}

TEST(FileSystemPosixTest, TempNamesAreOwnerOnly) {
    TempTree t;
    EXPECT_EQ(ModeOf(FsMakeTempFile(t.Root(), "tmp")) & 0077, 0u);
    EXPECT_EQ(ModeOf(FsMakeTempDir(t.Root(), "tmp")), 0700u);
}

TEST(FileSystemPosixTest, PrivateDirIsOwnerOnlyAndRefusedWhenNotOurs) {
    TempTree t;
    const std::string dir = t.Path("Temp_QV/prog");
    ASSERT_TRUE(FsMakePrivateDir(dir, t.Root()));
    EXPECT_EQ(ModeOf(dir), 0700u);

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
    EXPECT_FALSE(FsMakePrivateDir("/", t.Root()));
}

}  // namespace
}  // namespace tresorio
