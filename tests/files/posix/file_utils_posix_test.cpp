// The file utilities on what POSIX permissions decide: a folder nobody may
// write proves unwritable and keeps no test file.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "files/file_utils.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(FileUtilsPosixTest, CheckDirWritableFailsInAFolderNobodyMayWrite) {
    if (::geteuid() == 0) GTEST_SKIP() << "the super-user writes every folder";
    test::TempTree t;
    t.Dir("ro");
    t.Mode("ro", 0555);
    EXPECT_FALSE(CheckDirWritable(t.Path("ro"), false));
    EXPECT_TRUE(std::filesystem::is_empty(t.Path("ro")));
}

}  // namespace
}  // namespace tresorio
