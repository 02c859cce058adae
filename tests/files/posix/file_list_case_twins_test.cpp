// Two files whose names differ only in case, as a case-sensitive folder holds
// them: where the file system takes them for one (Windows' rule, played
// here), the list keeps the first and names the other with it; where case
// counts, both are listed.
#include <gtest/gtest.h>

#include <algorithm>

#include "files/file_list.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(FileListCaseTwins, TheTwinLeftOutIsNamedWithTheOneListed) {
    test::TempTree tree;
    tree.File("Data/Server/config.xml", "the real one");
    tree.File("Data/Server/CONFIG.XML", "its twin");
    tree.File("Data/Server/other.txt", "x");
    for (bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive);
        TFileList list;
        list.RootDir = tree.Root();
        list.IncludeList() = {"*.*"};
        list.PrepareOpts = pflRecurseDir;
        list.CaseSensitiveNames = caseSensitive;
        std::vector<std::string> result;
        ASSERT_TRUE(list.PrepareFileList(&result));
        EXPECT_EQ(result.size(), caseSensitive ? 3u : 2u);
        if (caseSensitive) {
            EXPECT_TRUE(list.CaseTwinsLeftOut.empty());
            continue;
        }
        ASSERT_EQ(list.CaseTwinsLeftOut.size(), 1u);
        const auto& [leftOut, listed] = list.CaseTwinsLeftOut[0];
        EXPECT_NE(std::find(result.begin(), result.end(), listed), result.end());
        EXPECT_EQ(std::find(result.begin(), result.end(), leftOut), result.end());
        EXPECT_TRUE(leftOut == tree.Path("Data/Server/CONFIG.XML") || leftOut == tree.Path("Data/Server/config.xml"))
            << leftOut;
    }
}

}  // namespace
}  // namespace tresorio
