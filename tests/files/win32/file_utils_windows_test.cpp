// The file utilities on Windows' own ground: trees deeper than the classic
// limit of 260 characters, read-only files among them, are proved writable
// and deleted whole; a file another handle holds without sharing writes
// cannot be written.
#include <windows.h>

#include <gtest/gtest.h>

#include "files/file_utils.h"
#include "platform/file_system.h"
#include "platform/win32/wide.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

std::string DeepFolder(const TempTree& t) {
    std::string dir = t.Path("strom");
    for (int i = 0; dir.size() < 300; ++i) dir += "\\podsložka číslo " + std::to_string(i);
    return dir;
}

TEST(FileUtilsWindowsTest, ATreePastTheClassicLimitIsProvedAndDeletedWhole) {
    TempTree t;
    const std::string deep = DeepFolder(t);
    ASSERT_TRUE(CreateDirIfNotExists(deep, true));
    EXPECT_TRUE(CheckDirWritable(deep, true));
    ASSERT_TRUE(FsWriteFileReplacing(deep + "\\jen ke čtení.txt", "x"));
    ASSERT_TRUE(FsSetReadOnly(deep + "\\jen ke čtení.txt", true));
    ASSERT_TRUE(FsWriteFileReplacing(deep + "\\..\\vedle.txt", "y"));
    EXPECT_EQ(FileSizeOf(deep + "\\jen ke čtení.txt", -1), 1);
    ASSERT_TRUE(CopyFileChecked(deep + "\\jen ke čtení.txt", deep + "\\kopie\\", false, true));
    EXPECT_TRUE(FsIsFile(deep + "\\kopie\\jen ke čtení.txt"));
    DeleteFolderTree(t.Path("strom"), true);
    EXPECT_FALSE(FsExists(deep));
    EXPECT_FALSE(FsExists(t.Path("strom")));
}

TEST(FileUtilsWindowsTest, AFileHeldWithoutSharingWritesCannotBeWritten) {
    TempTree t;
    t.File("drzeny.fdb", "data");
    const std::string f = t.Path("drzeny.fdb");
    TWinHandle holder(CreateFileW(WidePath(f).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.Valid());
    EXPECT_TRUE(CanReadFile(f));
    EXPECT_FALSE(CanReadExclusive(f));
    EXPECT_FALSE(CanWriteFile(f));
    EXPECT_FALSE(DeleteFileClearRO(f, true));
    holder.Reset();
    EXPECT_TRUE(CanWriteFile(f));
    EXPECT_TRUE(DeleteFileClearRO(f, true));
}

}  // namespace
}  // namespace tresorio
