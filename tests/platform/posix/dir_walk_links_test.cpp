// Symbolic links in folder listings: listed as links, never entered, followed
// by Stat only when asked. (Windows gives the right to make links to
// administrators only, and Wine makes none.)
#include <string>

#include <gtest/gtest.h>

#include "platform/dir_walk.h"
#include "support/folder_listing.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

TEST(DirReaderTest, LinksAreListedAsLinksAndStatFollowsThemOnlyWhenAsked) {
    TempTree t;
    t.File("sub/x.txt", "12345");
    t.Link("to-sub", "sub");
    t.Link("to-file", "sub/x.txt");
    t.Link("dangling", "nowhere");
    auto entries = test::ListFolder(t.Root());
    EXPECT_EQ(entries["sub"], TDirEntryKind::dekDir);
    EXPECT_EQ(entries["to-sub"], TDirEntryKind::dekLink);  // never entered as a folder
    EXPECT_EQ(entries["to-file"], TDirEntryKind::dekLink);

    TDirReader reader(t.Root());
    TDirEntryStat st;
    ASSERT_TRUE(reader.Stat("to-file", st));
    EXPECT_EQ(st.kind, TDirEntryKind::dekFile);
    EXPECT_EQ(st.size, 5);
    ASSERT_TRUE(reader.Stat("to-file", st, false));
    EXPECT_EQ(st.kind, TDirEntryKind::dekLink);
    EXPECT_FALSE(reader.Stat("dangling", st));
    EXPECT_TRUE(reader.Stat("dangling", st, false));
}

}  // namespace
}  // namespace tresorio
