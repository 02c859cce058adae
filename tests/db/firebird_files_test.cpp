// Files beside the database: derived names, the daily rotation of the
// previous database and the names of binary backups.
#include "db/firebird_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/backup_file_name.h"
#include "files/path_macros.h"
#include "framework/folders.h"
#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// The new suffix replaces the extension, and a working copy keeps the original one at the end:
// olvemark.fdb gives olvemark.new.fdb.
TEST(FirebirdFilesTest, DerivedNames) {
    const TFbFileNames n = FbFileNames("/d/olvemark.fdb");
    EXPECT_EQ(n.Fbk, "/d/olvemark.fbk");
    EXPECT_EQ(n.New, "/d/olvemark.new.fdb");
    EXPECT_EQ(n.Bak, "/d/olvemark.FDBBAK");
    EXPECT_EQ(n.DayFirst, "/d/olvemark.day_first.FDBBAK");
    EXPECT_EQ(n.DayPrev, "/d/olvemark.day_prev.FDBBAK");
    EXPECT_EQ(n.GFixBak, "/d/olvemark.GFIX.FDBBAK");
    EXPECT_EQ(n.NewRejected, "/d/olvemark.new.FDBBAK");
    EXPECT_EQ(n.Portable, "/d/olvemark.portable.fbk");
    // The dot in the folder name is not taken for an extension. The file has none, so nothing
    // follows ".new".
    EXPECT_EQ(FbFileNames("/d.x/db").New, "/d.x/db.new");
}

class RotationTest : public ::testing::Test {
protected:
    // In milliseconds, 86,400,000. Day 20437 starts at 1,765,756,800,000, and half a day more
    // makes `now` 1,765,800,000,000, which is noon UTC.
    static constexpr int64_t kDay = 24LL * 3600 * 1000;
    std::string Content(const std::string& rel) { return test::ReadText(tree.Path(rel)); }
    // In milliseconds, the unit of `now` and kDay, so the results compare directly.
    int64_t MTime(const std::string& rel) {
        TFileInfo info;
        FsGetInfo(tree.Path(rel), info);
        return info.mtimeMs;
    }

    // Must stay declared before `db`, whose initializer asks it for a path; members are
    // initialized in the order of their declaration. Each test gets a fresh tree.
    test::TempTree tree;
    const std::string db = tree.Path("olvemark.fdb");
    // Noon of a fixed day, so "today" and "yesterday" do not depend on the zone.
    const int64_t now = 1'765'800'000'000LL - 1'765'800'000'000LL % kDay + kDay / 2;
};

// The files move down one step: .FDBBAK becomes day_first, the old day_first becomes day_prev, and
// the old day_prev is lost.
TEST_F(RotationTest, FirstRoundTripOfTheDayKeepsThePreviousDatabase) {
    tree.File("olvemark.FDBBAK", "previous");
    tree.File("olvemark.day_first.FDBBAK", "yesterday's first");
    tree.File("olvemark.day_prev.FDBBAK", "older");
    // The files were just written with the real clock, so the age has to be set by hand. One day
    // before noon falls on yesterday.
    FsSetFileTime(tree.Path("olvemark.day_first.FDBBAK"), now - kDay);
    RotatePreviousDatabase(db, now);
    EXPECT_FALSE(FsExists(tree.Path("olvemark.FDBBAK")));
    EXPECT_EQ(Content("olvemark.day_first.FDBBAK"), "previous");
    // The moved file is stamped with the time of the rotation instead of keeping its own. That
    // stamp is what a later run on the same day finds, so that it leaves the file alone.
    EXPECT_EQ(MTime("olvemark.day_first.FDBBAK"), now);
    EXPECT_EQ(Content("olvemark.day_prev.FDBBAK"), "yesterday's first");
}

TEST_F(RotationTest, LaterRoundTripsOfTheDayTouchNothing) {
    tree.File("olvemark.FDBBAK", "previous");
    tree.File("olvemark.day_first.FDBBAK", "today's first");
    // One minute before noon is still the same day, so today's first copy exists already.
    FsSetFileTime(tree.Path("olvemark.day_first.FDBBAK"), now - 60 * 1000);
    RotatePreviousDatabase(db, now);
    EXPECT_EQ(Content("olvemark.FDBBAK"), "previous");
    EXPECT_EQ(Content("olvemark.day_first.FDBBAK"), "today's first");
    EXPECT_FALSE(FsExists(tree.Path("olvemark.day_prev.FDBBAK")));
}

TEST_F(RotationTest, WithoutDayFirstOrPreviousDatabase) {
    RotatePreviousDatabase(db, now);  // nothing there: nothing happens
    // The empty path is the root of the tree, so this shows that no file was created either.
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("")));
    tree.File("olvemark.FDBBAK", "previous");
    RotatePreviousDatabase(db, now);
    EXPECT_EQ(Content("olvemark.day_first.FDBBAK"), "previous");
    // There was no day_first to move down, so no day_prev appears.
    EXPECT_FALSE(FsExists(tree.Path("olvemark.day_prev.FDBBAK")));
}

TEST(BackupFileNameTest, ResolvesCommandLineNames) {
    test::TempTree tree;
    tree.Dir("Prog");
    tree.Dir("target");
    // Has to come before the table below, which calls DefaultBackupDir() while it is being built.
    InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Path(""), tree.Path("")});
    const std::string cwd = std::filesystem::current_path().string() + kPathDelimiter;
    // Single digits are padded with zeros in the stamp: March 5, 14:07:09 gives 20240305_140709.
    const TDateTimeParts at{2024, 3, 5, 14, 7, 9, 0};
    const std::string stamp = "KorviBackup_20240305_140709.fbk";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"DUMMY", DefaultBackupDir() + stamp},
        {" dummy ", DefaultBackupDir() + stamp},
        {"", DefaultBackupDir() + stamp},
        {tree.Path("target"), tree.Path("target/") + stamp},
        {tree.Path("target/my"), tree.Path("target/my.fbk")},
        {tree.Path("target/my.bin"), tree.Path("target/my.bin")},
        {"rel/x.fbk", cwd + SlashesToNative("rel/x.fbk")},
    };
    // DUMMY in any case, with spaces around it, or an empty name means the default folder with a
    // stamped name. An existing folder gets the stamped name inside it. Any other name is kept,
    // gains .fbk only when it has no extension, and is taken from the current folder when
    // relative.
    for (const auto& c : cases) EXPECT_EQ(ResolveBackupFileName(c.text, ".fbk", "KorviBackup_", at), c.expected) << c.text;
    EXPECT_EQ(BackupTimeStamp(at), "20240305_140709");
    // The standard folders are global and would otherwise carry over into the tests that follow.
    ResetStandardFolders();
}

}  // namespace
}  // namespace tresorio
