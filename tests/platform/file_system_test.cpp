// The file system functions where both systems behave alike: kinds, sizes,
// the read-only and hidden attributes, copies, replacing writes, share-mode
// opens, free space and temporary and private folders. Links, modes and
// other users: posix/file_system_posix_test.cpp; drives, long names,
// reparse points: win32/file_system_windows_test.cpp.
#include "platform/file_system.h"

#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/file_sync.h"
#include "platform/last_error.h"
#include "platform/read_file.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

size_t EntriesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(test::Utf8Path(dir)),
                                             std::filesystem::directory_iterator()));
}

TEST(FileSystemTest, InfoTellsKindsAndAttributes) {
    TempTree t;
    t.File("a.txt", "12345");
    t.File(".hidden", "");
    t.Hidden(".hidden");
    t.Dir("sub");
    ASSERT_TRUE(FsSetReadOnly(t.Path("a.txt"), true));

    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("a.txt"), info));
    EXPECT_TRUE(info.IsFile());
    EXPECT_EQ(info.name, "a.txt");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attr & (faReadOnly | faHidden | faDirectory), unsigned(faReadOnly));
    ASSERT_TRUE(FsGetInfo(t.Path(".hidden"), info));
    EXPECT_TRUE(info.attr & faHidden);
    EXPECT_FALSE(info.attr & faReadOnly);
    ASSERT_TRUE(FsGetInfo(t.Path("sub"), info));
    EXPECT_TRUE(info.IsDir());
    EXPECT_TRUE(info.attr & faDirectory);
    EXPECT_EQ(info.size, 0u);
    EXPECT_TRUE(FsIsDir(t.Path("sub")));
    EXPECT_FALSE(FsIsFile(t.Path("sub")));
    EXPECT_TRUE(FsDirExists(t.Path("sub")));
    EXPECT_TRUE(FsFileExists(t.Path("a.txt")));
    EXPECT_FALSE(FsGetInfo(t.Path("missing"), info));
    EXPECT_FALSE(FsExists(t.Path("missing")));
    // Read-only taken back.
    ASSERT_TRUE(FsSetReadOnly(t.Path("a.txt"), false));
    ASSERT_TRUE(FsGetInfo(t.Path("a.txt"), info));
    EXPECT_FALSE(info.attr & faReadOnly);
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
    EXPECT_TRUE(IsNotFoundError(sysError)) << sysError;
}

TEST(FileSystemTest, DeleteRemovesFilesNeverFolders) {
    TempTree t;
    t.File("keep/x.txt");
    EXPECT_TRUE(FsDeleteFile(t.Path("keep/x.txt")));
    EXPECT_FALSE(FsExists(t.Path("keep/x.txt")));
    EXPECT_TRUE(FsDeleteFile(t.Path("never-was")));
    EXPECT_FALSE(FsDeleteFile(t.Path("keep")));  // folders are not files
    EXPECT_TRUE(FsIsDir(t.Path("keep")));
    EXPECT_TRUE(FsRemoveDir(t.Path("keep")));
    EXPECT_FALSE(FsExists(t.Path("keep")));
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
    EXPECT_EQ(EntriesIn(t.Root()), 2u);
}

TEST(FileSystemTest, ReplacingWriteLeavesNoTemporaryAndKeepsWhatItMayNotWrite) {
    TempTree t;
    t.File("dir/f", "old");
    ASSERT_TRUE(FsWriteFileReplacing(t.Path("dir/f"), "new content"));
    EXPECT_EQ(test::ReadText(t.Path("dir/f")), "new content");
    ASSERT_TRUE(FsWriteFileReplacing(t.Path("dir/new"), "x"));
    EXPECT_EQ(test::ReadText(t.Path("dir/new")), "x");
    EXPECT_EQ(EntriesIn(t.Path("dir")), 2u);
    EXPECT_FALSE(FsWriteFileReplacing(t.Path("missing/f"), "x"));
    EXPECT_FALSE(FsWriteFileReplacing(t.Path("dir"), "x"));  // a folder is never replaced
    // A file we may not write stays as it is, as an in-place write would.
    t.File("ro", "old");
    ASSERT_TRUE(FsSetReadOnly(t.Path("ro"), true));
    if (test::ReadOnlyBindsThisUser()) {
        EXPECT_FALSE(FsWriteFileReplacing(t.Path("ro"), "new"));
        EXPECT_EQ(test::ReadText(t.Path("ro")), "old");
    }
}

// A file handed on to the disk while it is written holds what was written,
// through the buffer (small pieces) and past it (large ones), across several
// of the steps at which it is handed on, and replaces the old file whole.
TEST(FileSystemTest, WriteBehindKeepsEveryByte) {
    TempTree t;
    t.File("big", "old");
    std::string expected;
    TAtomicFile out(64u << 10);
    out.WriteBehind(true);
    int sysError = 0;
    ASSERT_TRUE(out.Create(t.Path("big"), sysError)) << sysError;
    for (int i = 0; expected.size() < (20u << 20); ++i) {
        const size_t size = i % 3 == 0 ? (3u << 20) + static_cast<size_t>(i) : 1000u + static_cast<size_t>(i);
        const std::string piece(size, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(out.Write(piece.data(), piece.size(), sysError)) << sysError;
        expected += piece;
    }
    ASSERT_TRUE(out.Commit(false, true, sysError)) << sysError;
    EXPECT_TRUE(test::ReadText(t.Path("big")) == expected);
    EXPECT_EQ(EntriesIn(t.Root()), 1u);
}

// Held open by this process counts too: the exclusive forms fail while
// anyone has the file, the shared one does not.
TEST(FileSystemTest, ExclusiveOpenFailsWhileTheFileIsHeldOpen) {
    TempTree t;
    t.File("f", "data");
    const std::string f = t.Path("f");
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadExclusive));
    EXPECT_EQ(FsHeldOpenByOther(f), 0);
    {
        TReadFile held;
        int err = 0;
        ASSERT_TRUE(held.Open(f, err)) << err;
        EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadShared));
        EXPECT_FALSE(FsCanOpen(f, TOpenMode::omReadExclusive));
        EXPECT_FALSE(FsCanOpen(f, TOpenMode::omReadWriteExclusive));
        EXPECT_EQ(FsHeldOpenByOther(f), 1);
    }
    EXPECT_TRUE(FsCanOpen(f, TOpenMode::omReadWriteExclusive));
    EXPECT_EQ(FsHeldOpenByOther(f), 0);
    EXPECT_FALSE(FsCanOpen(t.Path("missing"), TOpenMode::omReadShared));
    EXPECT_FALSE(FsCanOpen(t.Root(), TOpenMode::omReadShared));
}

TEST(FileSystemTest, FreeSpaceAndVolume) {
    TempTree t;
    uint64_t avail = 0, total = 0;
    ASSERT_TRUE(FsDiskFree(t.Path("not/yet/made"), avail, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
    const std::string vol = FsVolumeOf(t.Root());
    ASSERT_FALSE(vol.empty());
    EXPECT_EQ(t.Root().rfind(vol, 0), 0u) << vol << " holds " << t.Root();
}

TEST(FileSystemTest, TempNamesAreUnique) {
    TempTree t;
    const std::string a = FsMakeTempFile(t.Root(), "tmp");
    const std::string b = FsMakeTempFile(t.Root(), "tmp");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(FsIsFile(a));
    EXPECT_EQ(a.rfind(t.Root() + "tmp", 0), 0u) << a;
    const std::string d = FsMakeTempDir(t.Root(), "tmp");
    EXPECT_TRUE(FsIsDir(d));
    EXPECT_NE(d, a);
    EXPECT_TRUE(FsMakeTempDir(t.Path("missing"), "tmp").empty());
}

TEST(FileSystemTest, PrivateDirIsMadeBelowItsBaseOnly) {
    TempTree t;
    t.Dir("base");
    const std::string dir = t.Path("base/Temp_QV/prog");
    ASSERT_TRUE(FsMakePrivateDir(dir, t.Path("base")));
    EXPECT_TRUE(FsIsDir(dir));
    EXPECT_TRUE(FsMakePrivateDir(dir, t.Path("base")));  // again: still fine
    EXPECT_TRUE(FsMakePrivateDir(t.Path("base"), t.Path("base")));
    // A folder outside the base is no private folder of it, and nothing is
    // made there.
    EXPECT_FALSE(FsMakePrivateDir(t.Path("outside/prog"), t.Path("base")));
    EXPECT_FALSE(FsExists(t.Path("outside")));
    EXPECT_FALSE(FsMakePrivateDir(t.Path("base/../outside"), t.Path("base")));
    EXPECT_FALSE(FsMakePrivateDir(t.Path("basement/prog"), t.Path("base")));
    EXPECT_FALSE(FsExists(t.Path("basement")));
    // A file on the way is no folder.
    t.File("base/file");
    EXPECT_FALSE(FsMakePrivateDir(t.Path("base/file/prog"), t.Path("base")));
}

}  // namespace
}  // namespace tresorio
