// The backup target is checked before any service stops: every way a
// target cannot be written has its own line naming the file or folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "files/backup_target.h"
#include "files/file_utils.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

TEST(BackupTarget, EachProblemIsToldBeforeAnythingStarts) {
    test::TempTree t;
    t.Dir("zalohy");
    t.Dir("zalohy/folder.7z");
    t.Link("zalohy/dangling.7z", t.Path("nowhere/x.7z"));
    const std::string longName(300, 'z');
    struct Case {
        std::string target;
        std::string line;  // "" = can be written; else the start of the line
    };
    const std::vector<Case> cases = {
        {t.Path("zalohy/a.7z"), ""},
        {t.Path("zalohy/" + longName + ".7z"), "Chyba: název cílového souboru "},
        {t.Path("zalohy/"), "Chyba: název cílového souboru "},
        {t.Path("zalohy/folder.7z"), "Chyba: cílový soubor " + t.Path("zalohy/folder.7z") + " je složka."},
        {t.Path("zalohy/dangling.7z"), "Chyba: cílový soubor " + t.Path("zalohy/dangling.7z") + " je symbolický odkaz"},
        {t.Path("missing/a.7z"), "Chyba: cílová složka " + t.Path("missing/") + " neexistuje."},
        // Not even the super-user may make files there.
        {"/proc/a.7z", "Chyba: do cílové složky /proc/ nelze zapisovat ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string line = CheckBackupTarget(c.target);
        if (c.line.empty()) {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        }
    }
    // Nothing was left behind by the checks.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.Path("zalohy")), fs::directory_iterator()), 2);
}

// A folder whose newest backup is larger than the free space: the next
// backup would not fit either.
TEST(BackupTarget, RoomForTheNewestBackupOfTheFolder) {
    test::TempTree t;
    t.File("zalohy/old.7z", "small");
    EXPECT_EQ(CheckBackupTarget(t.Path("zalohy/new.7z")), "");
    uint64_t free = 0;
    ASSERT_TRUE(DiskFreeBytes(t.Path("zalohy"), true, free));
    t.File("zalohy/newest.7z", "");
    std::error_code ec;
    fs::resize_file(t.Path("zalohy/newest.7z"), free + (uint64_t{1} << 30), ec);  // sparse
    if (ec) GTEST_SKIP() << "the file system keeps no such sparse file";
    const std::string line = CheckBackupTarget(t.Path("zalohy/new.7z"));
    EXPECT_EQ(line.rfind("Chyba: na disku cílové složky " + t.Path("zalohy/") + " není dost místa pro zálohu: volných ",
                         0),
              0u)
        << line;
}

}  // namespace
}  // namespace tresorio
