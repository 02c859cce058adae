// Deleting by mask in a tree with symbolic links: the links go, what they
// point to stays. (Windows gives the right to make links to administrators
// only, and Wine makes none.)
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/delete_files.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

TEST(DeleteFilesTest, LinksAreDeletedNeverFollowed) {
    TempTree t;
    t.File("outside/precious.txt");
    t.Dir("tree");
    t.Link("tree/to-outside", t.Path("outside"));
    t.Link("tree/to-file", t.Path("outside/precious.txt"));
    TDeleteFilesEx del;
    del.Options = dfeRecursive | dfeDeleteDirs | dfeDeleteMainDir;
    EXPECT_TRUE(del.DeleteFilesEx(t.Path("tree"), "*.*"));
    EXPECT_FALSE(fs::exists(t.Path("tree")));
    EXPECT_TRUE(fs::exists(t.Path("outside/precious.txt")));
}

}  // namespace
}  // namespace tresorio
