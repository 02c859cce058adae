/*
 * Runs TDeleteFilesEx on real files in a TempTree and compares its return value, DeletedCount and
 * log lines with what is left on disk. Options, exclusions and the age limit are fields of the
 * object, so a test sets them before it calls DeleteFilesEx.
 */
#include "framework/delete_files.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;
namespace fs = std::filesystem;

TEST(DeleteFilesTest, ExcludedFolderIsNeverEnteredAndKeepsItsParents) {
    TempTree t;
    t.File("a.txt");
    t.File("x/b.txt");
    t.File("x/keep/c.txt");
    t.File("y/d.txt");
    TDeleteFilesEx del;
    del.Options = dfeRecursive | dfeDeleteDirs;
    del.ExcludeContainList = "\\keep\\";
    EXPECT_TRUE(del.DeleteFilesEx(t.Root(), "*.*"));
    // The three are a.txt, x/b.txt and y/d.txt; the removed folder y does not add to the count.
    EXPECT_EQ(del.DeletedCount, 3);
    EXPECT_TRUE(fs::exists(t.Path("x/keep/c.txt")));
    EXPECT_FALSE(fs::exists(t.Path("x/b.txt")));
    EXPECT_FALSE(fs::exists(t.Path("y")));
    EXPECT_TRUE(fs::exists(t.Path("x")));
}

TEST(DeleteFilesTest, DeleteMainDirFailsWhenSomethingStays) {
    TempTree t;
    t.File("a/keep/x.txt");
    t.File("a/y.txt");
    TDeleteFilesEx del;
    del.Options = dfeRecursive | dfeDeleteDirs | dfeDeleteMainDir;
    del.ExcludeContainList = "/keep/";
    EXPECT_FALSE(del.DeleteFilesEx(t.Path("a"), "*.*"));
    EXPECT_TRUE(fs::exists(t.Path("a/keep/x.txt")));
    // The same object runs again without the exclusion. Now nothing stays behind, so the main
    // folder itself can go and the result turns to true.
    del.ExcludeContainList.clear();
    EXPECT_TRUE(del.DeleteFilesEx(t.Path("a"), "*.*"));
    EXPECT_FALSE(fs::exists(t.Path("a")));
}

TEST(DeleteFilesTest, AgeLimitAndLogLines) {
    TempTree t;
    t.File("old.log");
    t.File("new.log");
    ASSERT_TRUE(FsSetFileTime(t.Path("old.log"), DateTimeToUnixMs(StartOfDayDaysBack(20))));
    std::vector<std::string> lines;
    TDeleteFilesEx del;
    del.OnDirLog = [&](const std::string& s) { lines.push_back(s); };
    del.LogPrefix = "P:";
    del.SetOlderThanStr("DB;14");
    EXPECT_NE(del.OnlyFileOlderThan, 0);
    EXPECT_TRUE(del.DeleteFilesEx(t.Root(), "*.log"));
    EXPECT_EQ(del.DeletedCount, 1);
    EXPECT_FALSE(fs::exists(t.Path("old.log")));
    EXPECT_TRUE(fs::exists(t.Path("new.log")));
    ASSERT_EQ(lines.size(), 2u);
    // The rest of the line depends on the day of the run, so its start is compared and then just
    // the length of the tail.
    EXPECT_EQ(lines[0].rfind("DeleteFileEx in " + t.Root() + "*.log 0 Older:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].size(), ("DeleteFileEx in " + t.Root() + "*.log 0 Older:").size() + 17);
    EXPECT_EQ(lines[1], "P:./*.log");
}

TEST(DeleteFilesTest, OlderThanTexts) {
    TDeleteFilesEx del;
    del.SetOlderThanStr("");
    EXPECT_EQ(del.OnlyFileOlderThan, 0);
    del.SetOlderThanStr("DB;0");
    EXPECT_DOUBLE_EQ(del.OnlyFileOlderThan, StartOfDayDaysBack(0));
    del.SetOlderThanStr("24");
    // A bare number counts hours: 24 gives one day back. The tolerance is one second, because the
    // clock moves on between the two readings.
    EXPECT_NEAR(del.OnlyFileOlderThan, NowDateTime() - 1.0, 1.0 / 86400);
    del.SetOlderThanStr("nonsense");
    EXPECT_EQ(del.OnlyFileOlderThan, 0);
}

TEST(DeleteFilesTest, MissingFolderIsNoFailure) {
    TempTree t;
    TDeleteFilesEx del;
    del.Options = dfeRecursive;
    EXPECT_TRUE(del.DeleteFilesEx(t.Path("none"), "*.*"));
    EXPECT_EQ(del.DeletedCount, 0);
}

}  // namespace
}  // namespace tresorio
