// The folder walk on what only POSIX has here: symbolic links (files listed,
// folders never followed, circles and dangling ones harmless) and a folder
// nobody may read.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "files/archive.h"
#include "files/file_processor.h"
#include "framework/err.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

// Every file a walk of `root` hands over, as "rel/name" below it.
std::vector<std::string> FilesOfWalk(const std::string& root, const std::string& mask,
                                     const std::function<void(TFilesProcFile&)>& each = {}) {
    TFileProcessor p;
    p.FileProcessorOpts = fpoProcessSubItems;
    p.FilesProcFile().SetPathAndMask(root, mask);
    std::vector<std::string> files;
    p.FileProcObj = [&](TFilesProcFile& s) {
        files.push_back(s.ActualPathRelativeToRoot() + s.FileName());
        if (each) each(s);
    };
    EXPECT_TRUE(p.ProcessFiles());
    std::sort(files.begin(), files.end());
    return files;
}

class FileProcessorPosixTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.File("a.txt", "12345");
        tree.File("sub/c.txt", "123");
        tree.File("sub/deeper/d.txt");
        tree.File("sub/.hid/e.txt");
        tree.File("other/f.txt");
    }
    TempTree tree;
};

TEST_F(FileProcessorPosixTest, LinksToFilesAreListedLinksToFoldersNeverFollowed) {
    tree.Link("sub/loop", "..");               // a circle
    tree.Link("sub/to-other", "../other");     // a folder link
    tree.Link("sub/to-a", "../a.txt");         // a file link
    tree.Link("sub/dangling", "../nosuch");
    const auto files = FilesOfWalk(tree.Path("sub"), "*.*", [](TFilesProcFile& s) {
        if (s.FileName() == "to-a") {
            EXPECT_TRUE(s.ActualFileIsLink());
            EXPECT_EQ(s.ActualFileSize(), 5);  // the size of what it points to
        }
    });
    EXPECT_EQ(files, (std::vector<std::string>{".hid/e.txt", "c.txt", "deeper/d.txt", "to-a"}));
}

TEST_F(FileProcessorPosixTest, UnreadableFolderYieldsNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "the super-user reads every folder";
    tree.File("locked/x.txt");
    tree.Mode("locked", 0);
    TFileProcessor p;
    p.FileProcessorOpts = fpoProcessSubItems;
    p.FilesProcFile().SetPathAndMask(tree.Root(), "*.txt");
    std::vector<std::string> files;
    p.FileProcObj = [&](TFilesProcFile& s) { files.push_back(s.ActualPathRelativeToRoot() + s.FileName()); };
    p.ProcessFiles();
    EXPECT_EQ(std::count(files.begin(), files.end(), "locked/x.txt"), 0);
    // The walk says which folder it could not read and why: it is no empty folder.
    EXPECT_EQ(p.FilesProcFile().UnreadableFolder(), tree.Path("locked") + "/");
    EXPECT_EQ(p.FilesProcFile().UnreadableFolderError(), EACCES);
}

// A backup of a tree with a folder nobody may read fails, naming the folder
// and the reason, in the window (which asks about files, not folders) and
// unattended alike; no archive is written.
TEST_F(FileProcessorPosixTest, UnreadableFolderFailsTheBackupWithItsName) {
    if (geteuid() == 0) GTEST_SKIP() << "the super-user reads every folder";
    tree.File("locked/x.txt");
    tree.Mode("locked", 0);
    TArchive a;
    a.FileList().RootDir = tree.Root();
    a.FileList().IncludeList() = {"*.*"};
    a.MakeBackupOptions = mbRecurseDir;
    TErr err;
    TempTree out;
    EXPECT_EQ(MakeBackupErr(a, err, out.Path("x.7z")), -1);
    EXPECT_EQ(err.XLastError(), 2);
    EXPECT_EQ(err.XLastErrorExtraText(), "Nelze číst složku " + tree.Path("locked") + "/: " + SysErrorText(EACCES));
    EXPECT_FALSE(std::filesystem::exists(out.Path("x.7z")));
    tree.Mode("locked", 0755);
}

}  // namespace
}  // namespace tresorio
