// The log file and symbolic links: a link planted at the log's name is never
// written through. (Windows gives the right to make links to administrators
// only, and Wine makes none.)
#include "framework/cached_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

// A link planted at the log's name in a folder others can write is not
// written through: the line is lost, the file it points to untouched.
TEST(CachedFileTest, LogIsNeverWrittenThroughALink) {
    TempTree t;
    t.File("victim", "root only");
    t.Dir("log");
    std::filesystem::create_symlink(t.Path("victim"), t.Path("log/a.log"));
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("log/a.log"));
    w.SetFileWriteCacheSize(0);
    EXPECT_FALSE(w.WriteLnCached("planted", false));
    EXPECT_EQ(test::ReadText(t.Path("victim")), "root only");
}

}  // namespace
}  // namespace tresorio
