// The folder walk on what only POSIX has here: symbolic links (files listed,
// folders never followed, circles and dangling ones harmless) and a folder
// nobody may read.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "files/file_processor.h"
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
    const auto files = FilesOfWalk(tree.Root(), "*.txt");
    EXPECT_EQ(std::count(files.begin(), files.end(), "locked/x.txt"), 0);
}

}  // namespace
}  // namespace tresorio
