// A backup target whose name Windows would turn into something else: "NUL"
// is a device, "x.7z:stream" a data stream of x.7z. Both are refused with
// the file named, before any service stops.
#include <gtest/gtest.h>

#include "files/backup_target.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(BackupTargetWindows, NamesWindowsWouldWriteElsewhereAreRefused) {
    test::TempTree t;
    t.Dir("zalohy");
    const std::string refused[] = {
        t.Path("zalohy\\x.7z:stream"), t.Path("zalohy\\x.7z::$DATA"), t.Path("zalohy\\NUL"),
        t.Path("zalohy\\con.7z"),      t.Path("zalohy\\x.7z."),       "NUL",
    };
    for (const std::string& target : refused) {
        const std::string line = CheckBackupTarget(target);
        EXPECT_EQ(line.rfind("Chyba: název cílového souboru " + target + " není platný (", 0), 0u) << line;
    }
    EXPECT_EQ(CheckBackupTarget(t.Path("zalohy\\x.7z")), "");
    EXPECT_EQ(CheckBackupTarget("x.7z"), "Chyba: cílový soubor x.7z není zadán s celou cestou.");
}

}  // namespace
}  // namespace tresorio
