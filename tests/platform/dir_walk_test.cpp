/*
 * Checks folder listing on a temporary tree, and opening a missing folder.
 */
#include "platform/dir_walk.h"

#include <string>

#include <gtest/gtest.h>

#include "support/folder_listing.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

TEST(DirReaderTest, ListingLeavesOutDotEntries) {
    TempTree t;
    t.File("a");
    t.File("b");
    t.Dir("c");
    // Three entries made, three listed: "." and ".." would make it five.
    EXPECT_EQ(test::ListFolder(t.Root()).size(), 3u);
    TDirReader missing(t.Path("nothing"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(test::ListFolder(t.Path("nothing")).empty());
}

}  // namespace
}  // namespace tresorio
