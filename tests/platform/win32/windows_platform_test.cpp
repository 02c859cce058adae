// The Windows platform layer on what only Windows has: drive letters and
// shares in paths, names past the classic 260-character limit, files held
// open by another process, the single-instance mutex seen from a second
// process and Czech text through a pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/file_version_info.h"
#include "platform/instance_lock.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/process_launcher.h"
#include "platform/read_file.h"
#include "platform/system_info.h"
#include "support/child_output.h"

namespace tresorio {
namespace {

// The folder and name expected here are cut from the path as written, not from its normalized
// form: "C:/Korvi/./Data/../korvi.ini" normalizes to "C:\Korvi\korvi.ini", yet its folder stays
// "C:/Korvi/./Data/../".
struct PathCase {
    const char* path;
    bool absolute;
    const char* normalized;
    const char* folder;
    const char* name;
};

class WindowsPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathTest, DrivesSharesAndBothDelimiters) {
    const PathCase& c = GetParam();
    // Each check is an EXPECT, so one bad path reports all of its wrong answers at once.
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(NormalizePath(c.path), c.normalized) << c.path;
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOfPath(c.path), c.name) << c.path;
}

// A ".." cannot climb above a root: "C:\..\x" stays on the drive as "C:\x", and
// "\\server\share\..\a" keeps its share. In a relative path a leading ".." has nothing to cancel
// and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPathTest,
    ::testing::Values(PathCase{"C:\\Korvi\\Data\\config.xml", true, "C:\\Korvi\\Data\\config.xml", "C:\\Korvi\\Data\\",
                               "config.xml"},
                      PathCase{"C:/Korvi/./Data/../korvi.ini", true, "C:\\Korvi\\korvi.ini", "C:/Korvi/./Data/../",
                               "korvi.ini"},
                      PathCase{"C:\\..\\x", true, "C:\\x", "C:\\..\\", "x"},
                      PathCase{"\\\\server\\share\\Korvi\\a.fdb", true, "\\\\server\\share\\Korvi\\a.fdb",
                               "\\\\server\\share\\Korvi\\", "a.fdb"},
                      PathCase{"\\\\server\\share\\..\\a", true, "\\\\server\\share\\a", "\\\\server\\share\\..\\", "a"},
                      PathCase{"Data\\Server\\config.xml", false, "Data\\Server\\config.xml", "Data\\Server\\",
                               "config.xml"},
                      PathCase{"..\\log", false, "..\\log", "..\\", "log"}));

TEST(WindowsPaths, RelativeNamesResolveAgainstADrive) {
    EXPECT_EQ(ResolveRelativeFile("..\\Zálohy\\a.7z", "D:\\Korvi\\Data\\"), "D:\\Korvi\\Zálohy\\a.7z");
    // A name with its own drive ignores the base.
    EXPECT_EQ(ResolveRelativeFile("E:\\jinde\\b.7z", "D:\\Korvi\\"), "E:\\jinde\\b.7z");
    // An empty name means the base itself, with the missing trailing delimiter added.
    EXPECT_EQ(ResolveRelativeDir("", "\\\\srv\\sdílené\\Korvi"), "\\\\srv\\sdílené\\Korvi\\");
}

class WindowsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDir = FsMakeTempDir(FsSystemTempDir(), "tresorio-win-");
        // A fatal failure in SetUp keeps the test body from running, so no test builds its paths
        // on an empty folder name.
        ASSERT_FALSE(fDir.empty());
    }
    void TearDown() override {
        // Errors of the cleanup are not checked, so a folder that cannot be removed does not fail
        // the test.
        int err = 0;
        TDirHandle parent = TDirHandle::Open(FsSystemTempDir(), err);
        if (parent.Valid()) parent.RemoveEntry(NameOfPath(fDir), err);
    }
    std::string fDir;
};

TEST_F(WindowsFilesTest, NamesLongerThanTheClassicLimitWork) {
    std::string dir = fDir;
    // In UTF-8 each round adds 29 bytes but only 26 characters. Going on to 300 bytes leaves the
    // margin that keeps the path over 260 when counted in characters too, while each single name
    // stays short.
    for (int i = 0; dir.size() < 300; ++i) dir += "\\složka s dlouhým jménem " + std::to_string(i);
    const std::string file = dir + "\\soubor.txt";
    ASSERT_GT(file.size(), 260u);
    ASSERT_TRUE(FsCreateDirs(dir));
    ASSERT_TRUE(FsWriteFileReplacing(file, "obsah")) << SystemErrorMessage(GetLastErrorQV());
    TFileInfo info;
    ASSERT_TRUE(FsGetInfo(file, info));
    EXPECT_EQ(info.size, 5u);
    TReadFile in;
    int err = 0;
    ASSERT_TRUE(in.Open(file, err)) << err;
    char buf[16];
    // The buffer holds 16 bytes but the file only 5, so the read must answer the bytes it got, not
    // the size asked for.
    EXPECT_EQ(in.Read(buf, sizeof buf, err), 5);
    TDirReader listing(dir);
    std::string name;
    TDirEntryKind kind;
    // The very first entry must be the file, so the reader may not hand out "." or "..".
    ASSERT_TRUE(listing.Next(name, kind));
    EXPECT_EQ(name, "soubor.txt");
}

// The output of one of the tests' helper programs.
std::string OutputOf(const std::string& helper, const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& whileRunning = {}) {
    // The exit code is dropped. A helper that does not start fails the test inside RunChild and
    // gives empty output here.
    return test::RunChild(std::string(TRESORIO_BINARY_DIR) + "\\tests\\helpers\\" + helper + ".exe", args,
                          whileRunning)
        .out;
}

TEST_F(WindowsFilesTest, AFileHeldOpenByAnotherProcessIsASharingViolation) {
    const std::string file = fDir + "\\otevřený soubor.fdb";
    ASSERT_TRUE(FsWriteFileReplacing(file, "data"));
    // The state before the helper runs, so that the answers below can only come from its open
    // handle.
    EXPECT_EQ(FsHeldOpenByOther(file), 0);
    EXPECT_TRUE(FsCanOpen(file, TOpenMode::omReadWriteExclusive));
    // These starting values are the opposite of what is expected below, so the test also fails if
    // the callback is never called.
    int heldSeen = -1;
    bool exclusiveWhileHeld = true, sharedWhileHeld = true;
    // RunChild calls this once the helper's first line has arrived, when it already has the file
    // open; asking any earlier would race with its start.
    const std::string out = OutputOf("win_child", {"hold", file, "3000"}, [&](const std::string&) {
        heldSeen = FsHeldOpenByOther(file);
        exclusiveWhileHeld = FsCanOpen(file, TOpenMode::omReadExclusive);
        sharedWhileHeld = FsCanOpen(file, TOpenMode::omReadShared);
    });
    EXPECT_EQ(out, "held\n");
    EXPECT_EQ(heldSeen, 1);
    EXPECT_FALSE(exclusiveWhileHeld);
    EXPECT_FALSE(sharedWhileHeld);  // the holder shares with nobody
    // RunChild waited for the helper to end, and the system closes a process's handles then, so
    // the file is free again.
    EXPECT_EQ(FsHeldOpenByOther(file), 0);
}

TEST(WindowsInstance, TheMutexIsSeenFromASecondProcess) {
    // The tick count keeps the name apart from that of another run, whose mutex would spoil the
    // "alone" answer.
    const std::string name = "tresorio-test-" + std::to_string(GetTickCount64QV());
    // This run must come before Acquire: its mutex goes away with the process, so the lock below
    // still finds none.
    EXPECT_EQ(OutputOf("win_child", {"lock", name}), "alone\n");
    // The lock has to live until the end of the test, because the system drops a named mutex with
    // its last handle.
    auto lock = InstanceLock::Acquire(TInstanceScope::isGlobal, name);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->ExistedBefore());
    EXPECT_EQ(OutputOf("win_child", {"lock", name}), "existed\n");
}

TEST(WindowsConsole, CzechTextReachesAPipeIntact) {
    // The comparison is byte by byte, so a conversion to a console code page on the way would
    // show.
    EXPECT_EQ(OutputOf("win_child", {"czech"}), "Příliš žluťoučký kůň úpěl ďábelské ódy\n");
}

// Wine marks itself with an export of its ntdll.
bool RunningUnderWine() {
    // ntdll is mapped into every process, and GetModuleHandleW adds no reference, so there is
    // nothing to free.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The same PE reader as everywhere, on the running system's own programs.
TEST(WindowsVersionInfo, TheSystemsOwnProgramsCarryAVersion) {
    for (const char* name : {"notepad.exe", "regedit.exe"}) {
        std::vector<uint8_t> resource, fixed;
        // The file name is appended directly, so the folder must come with its trailing delimiter.
        // A failed read is excused only under Wine, and the skip leaves the whole test, not just
        // this round of the loop.
        const bool read = ReadFileVersionResource(SpecialFolder(TSpecialFolder::sfWindows) + name, resource);
        if (!read && RunningUnderWine())
            GTEST_SKIP() << "Wine's own " << name << " carries no version resource; the reader's cases on "
                         << "linked PE files run in file_version_info_test";
        ASSERT_TRUE(read) << name;
        // As in the system's VerQueryValue, "\" names the root block, which holds the fixed file
        // information.
        EXPECT_TRUE(QueryVersionValue(resource, "\\", fixed)) << name;
        EXPECT_FALSE(fixed.empty()) << name;
    }
}

}  // namespace
}  // namespace tresorio
