// The file system functions on what only Windows has: the read-only and
// hidden attributes as the system keeps them, drive letters and both
// delimiters, names past the classic limit of 260 characters in every
// function, the "\\?\" form written out, and junctions (reparse points)
// never followed.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/win32/wide.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

// The program's own refusals; the system's refusal of a write open is
// Windows' alone (Wine run by root opens the file as root does on POSIX).
TEST(FileSystemWindowsTest, TheReadOnlyAttributeKeepsTheFile) {
    TempTree t;
    t.File("ro.txt", "old");
    ASSERT_TRUE(FsSetReadOnly(t.Path("ro.txt"), true));
    EXPECT_TRUE(GetFileAttributesW(WidePath(t.Path("ro.txt")).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(FsWriteFileReplacing(t.Path("ro.txt"), "new"));
    EXPECT_TRUE(FsCanOpen(t.Path("ro.txt"), TOpenMode::omReadShared));
    EXPECT_FALSE(FsDeleteFile(t.Path("ro.txt")));
    EXPECT_EQ(test::ReadText(t.Path("ro.txt")), "old");
    ASSERT_TRUE(FsSetReadOnly(t.Path("ro.txt"), false));
    EXPECT_TRUE(FsWriteFileReplacing(t.Path("ro.txt"), "new"));
    EXPECT_TRUE(FsDeleteFile(t.Path("ro.txt")));
}

// Hidden and system are the entry's attributes, whatever its name.
TEST(FileSystemWindowsTest, HiddenAndSystemAreAttributes) {
    TempTree t;
    t.File("skrytý.txt");
    t.File("systémový.sys");
    ASSERT_TRUE(SetFileAttributesW(WidePath(t.Path("skrytý.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(WidePath(t.Path("systémový.sys")).c_str(), FILE_ATTRIBUTE_SYSTEM));
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("skrytý.txt"), info));
    EXPECT_EQ(info.attr & (faHidden | faSysFile | faReadOnly), unsigned(faHidden));
    ASSERT_TRUE(FsGetInfo(t.Path("systémový.sys"), info));
    EXPECT_EQ(info.attr & (faHidden | faSysFile | faReadOnly), unsigned(faSysFile));
}

// "/" serves as well as "\" in every name the functions take; the volume
// of a name on a drive is the drive's root.
TEST(FileSystemWindowsTest, DrivesAndBothDelimiters) {
    TempTree t;
    std::string slashed = t.Root();
    for (char& c : slashed)
        if (c == '\\') c = '/';
    ASSERT_TRUE(FsCreateDirs(slashed + "a/b"));
    ASSERT_TRUE(FsWriteFileReplacing(slashed + "a/b/c.txt", "abc"));
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("a\\b\\c.txt"), info));
    EXPECT_EQ(info.size, 3u);
    EXPECT_TRUE(FsIsDir(slashed + "a/b/"));
    EXPECT_TRUE(FsCopyFile(slashed + "a/b/c.txt", slashed + "a/d.txt", true));
    EXPECT_TRUE(FsRename(slashed + "a/d.txt", slashed + "a/e.txt"));
    EXPECT_EQ(test::ReadText(t.Path("a\\e.txt")), "abc");
    EXPECT_TRUE(FsDeleteFile(slashed + "a/e.txt"));
    EXPECT_FALSE(FsExists(t.Path("a\\e.txt")));

    ASSERT_GE(t.Root().size(), 3u);
    ASSERT_EQ(t.Root()[1], ':') << t.Root();
    const std::string drive = t.Root().substr(0, 3);
    EXPECT_TRUE(SameText(FsVolumeOf(t.Root()), drive)) << FsVolumeOf(t.Root());
    EXPECT_TRUE(SameText(FsVolumeOf(slashed), drive)) << FsVolumeOf(slashed);
    uint64_t avail = 0, total = 0;
    EXPECT_TRUE(FsDiskFree(drive + "nikde\\není\\složka", avail, total));
    EXPECT_GT(total, 0u);
}

// The names the ...W calls get: "/" made "\", and a full name past the
// classic limit in the long form, normalised first (the long form takes
// "." and ".." literally), a share's as "\\?\UNC\server\share\...".
TEST(FileSystemWindowsTest, LongNamesTakeTheLongFormSharesTheirsToo) {
    const std::string longPart(250, 'x');
    struct Case {
        std::string name;
        std::wstring wide;
    } cases[] = {
        {"C:/Korvi/Data/a.fdb", L"C:\\Korvi\\Data\\a.fdb"},
        {"\\\\server\\share\\a.fdb", L"\\\\server\\share\\a.fdb"},
        {"Data/Server/config.xml", L"Data\\Server\\config.xml"},
        {"C:\\Korvi\\.\\x\\..\\" + longPart, L"\\\\?\\C:\\Korvi\\" + Wide(longPart)},
        {"C:/Korvi/" + longPart, L"\\\\?\\C:\\Korvi\\" + Wide(longPart)},
        {"\\\\server\\sdílené\\" + longPart, L"\\\\?\\UNC\\server\\sdílené\\" + Wide(longPart)},
        {"//server/share/" + longPart, L"\\\\?\\UNC\\server\\share\\" + Wide(longPart)},
        {"\\\\?\\C:\\Korvi\\" + longPart, L"\\\\?\\C:\\Korvi\\" + Wide(longPart)},
        {"relative\\" + longPart, L"relative\\" + Wide(longPart)},  // no full name, no long form
    };
    for (const Case& c : cases) EXPECT_TRUE(WidePath(c.name) == c.wide) << c.name;
}

// A name past the classic limit in each function that takes a name.
TEST(FileSystemWindowsTest, EveryFunctionTakesNamesPastTheClassicLimit) {
    TempTree t;
    std::string dir = t.Path("long");
    for (int i = 0; dir.size() < 280; ++i) dir += "\\složka s dlouhým jménem " + std::to_string(i);
    ASSERT_TRUE(FsCreateDirs(dir));
    const std::string a = dir + "\\a.txt", b = dir + "\\b.txt", c = dir + "\\c.txt";
    ASSERT_TRUE(FsWriteFileReplacing(a, "obsah"));
    ASSERT_TRUE(FsAppendToFile(a, "+"));
    ASSERT_TRUE(FsSetFileTime(a, 1700000000000));
    ASSERT_TRUE(FsCopyFile(a, b, true)) << SystemErrorMessage(GetLastErrorQV());
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(b, info));
    EXPECT_EQ(info.size, 6u);
    EXPECT_EQ(info.mtimeMs, 1700000000000);
    EXPECT_TRUE(FsRename(b, c));
    EXPECT_FALSE(FsExists(b));
    EXPECT_TRUE(FsCanOpen(c, TOpenMode::omReadWriteExclusive));
    EXPECT_EQ(FsHeldOpenByOther(c), 0);
    EXPECT_TRUE(FsSetReadOnly(c, true));
    EXPECT_FALSE(FsDeleteFile(c));
    EXPECT_TRUE(FsSetReadOnly(c, false));
    EXPECT_TRUE(FsDeleteFile(c));
    const std::string temp = FsMakeTempFile(dir, "tmp");
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(FsIsFile(temp));
    EXPECT_TRUE(FsDeleteFile(temp));
    const std::string priv = dir + "\\Temp_QV\\prog";
    EXPECT_TRUE(FsMakePrivateDir(priv, dir));
    EXPECT_TRUE(FsRemoveDir(priv));
    uint64_t avail = 0, total = 0;
    EXPECT_TRUE(FsDiskFree(dir + "\\není", avail, total));
    EXPECT_TRUE(FsDeleteFile(a));
    EXPECT_TRUE(FsRemoveDir(dir + "\\Temp_QV"));
    EXPECT_TRUE(FsRemoveDir(dir));
    EXPECT_FALSE(FsExists(dir));
}

// The long form written out by the caller is taken as it is.
TEST(FileSystemWindowsTest, TheLongFormWrittenOutIsTakenAsItIs) {
    TempTree t;
    const std::string root = "\\\\?\\" + t.Root();
    ASSERT_TRUE(FsCreateDirs(root + "x\\y"));
    ASSERT_TRUE(FsWriteFileReplacing(root + "x\\y\\z.txt", "z"));
    EXPECT_EQ(test::ReadText(t.Path("x/y/z.txt")), "z");
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(root + "x\\y\\z.txt", info));
    EXPECT_EQ(info.name, "z.txt");
    EXPECT_TRUE(FsIsDir(root + "x"));
    EXPECT_TRUE(FsDeleteFile(root + "x\\y\\z.txt"));
    EXPECT_FALSE(FsExists(t.Path("x/y/z.txt")));
}

// A junction (a folder's reparse point) made here with the system's own
// call; Wine answers it with ERROR_NOT_SUPPORTED and makes none.
bool MakeJunction(const std::string& at, const std::string& target) {
    if (!CreateDirectoryW(WidePath(at).c_str(), nullptr)) return false;
    TWinHandle h(CreateFileW(WidePath(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.Valid()) return false;
    const std::wstring sub = L"\\??\\" + WidePath(target);
    const WORD subBytes = static_cast<WORD>(sub.size() * sizeof(wchar_t));
    // The mount point's record: tag, length, reserved, then the substitute
    // and print names' offsets and lengths, then both names with their zeros.
    std::vector<char> buf(8 + 8 + subBytes + 4, 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD dataLength = static_cast<WORD>(8 + subBytes + 4), printOffset = static_cast<WORD>(subBytes + 2);
    std::memcpy(buf.data(), &tag, 4);
    std::memcpy(buf.data() + 4, &dataLength, 2);
    std::memcpy(buf.data() + 10, &subBytes, 2);
    std::memcpy(buf.data() + 12, &printOffset, 2);
    std::memcpy(buf.data() + 16, sub.data(), subBytes);
    DWORD returned = 0;
    return DeviceIoControl(h.Get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                           &returned, nullptr) != 0;
}

TEST(FileSystemWindowsTest, AJunctionIsALinkNeverFollowed) {
    TempTree t;
    t.File("target/inside.txt");
    t.Dir("base");
    if (!MakeJunction(t.Path("base/junction"), t.Path("target")))
        GTEST_SKIP() << "this system makes no junction (" << SystemErrorMessage(GetLastErrorQV())
                     << "); Wine answers FSCTL_SET_REPARSE_POINT with ERROR_NOT_SUPPORTED";
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(t.Path("base/junction"), info));
    EXPECT_TRUE(info.IsSymLink());
    EXPECT_FALSE(info.attr & faDirectory);
    EXPECT_FALSE(FsIsDir(t.Path("base/junction")));
    EXPECT_TRUE(FsDirExists(t.Path("base/junction")));  // as the operator names it
    // A private folder is never made through it.
    EXPECT_FALSE(FsMakePrivateDir(t.Path("base/junction/prog"), t.Path("base")));
    EXPECT_FALSE(FsExists(t.Path("target/prog")));
    EXPECT_FALSE(FsMakePrivateDir(t.Path("base/junction"), t.Path("base")));
    // A listing names it as a link; deleting it leaves what it points to.
    TDirReader listing(t.Path("base"));
    std::string name;
    TDirEntryKind kind;
    ASSERT_TRUE(listing.Next(name, kind));
    EXPECT_EQ(name, "junction");
    EXPECT_EQ(kind, TDirEntryKind::dekLink);
    EXPECT_TRUE(FsDeleteFile(t.Path("base/junction")));
    EXPECT_FALSE(FsExists(t.Path("base/junction")));
    EXPECT_TRUE(FsExists(t.Path("target/inside.txt")));
}

}  // namespace
}  // namespace tresorio
