#include "platform/dir_walk.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

std::map<std::string, TDirEntryKind> List(const std::string& dir) {
    std::map<std::string, TDirEntryKind> out;
    TDirReader reader(dir);
    std::string name;
    TDirEntryKind kind;
    while (reader.Next(name, kind)) out[name] = kind;
    return out;
}

TEST(DirReaderTest, ListingLeavesOutDotEntries) {
    TempTree t;
    t.File("a");
    t.File("b");
    t.Dir("c");
    EXPECT_EQ(List(t.Root()).size(), 3u);
    TDirReader missing(t.Path("nothing"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(List(t.Path("nothing")).empty());
}

}  // namespace
}  // namespace tresorio
