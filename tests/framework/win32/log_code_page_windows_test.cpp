// The log file on Windows is in the system's ANSI code page, as the older
// logs of the shop's Windows are. This program runs twice under Wine: in the
// Czech locale of the Windows half (code page 1250) and once in
// LANG=C.UTF-8 (1252), where what the code page cannot hold becomes what
// Windows' own conversion makes of it.
#include "framework/cached_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ReadText;
using test::TempTree;
using test::WriteText;

TEST(LogCodePageWindowsTest, ALogContinuedFromAnOlderOneKeepsItsCodePage) {
    struct Case {
        int codePage;
        const char* what;
        std::string older, line, bytes;  // the older log's bytes, the UTF-8 line, the line's bytes
    } cases[] = {
        {1250, "Czech letters", "20240131 142530 123 00000 Z\xE1loha\r\n", "Záloha C:\\Zálohy\\Prodejna Třebíč",
         "Z\xE1loha C:\\Z\xE1lohy\\Prodejna T\xF8" "eb\xED\xE8\r\n"},
        {1250, "outside the code page", "", "Sklad 中", "Sklad ?\r\n"},
        {1252, "outside the code page", "20240131 142530 123 00000 Caf\xE9\r\n", "Třebíč € 中",
         "Treb\xED" "c \x80 ?\r\n"},
    };
    const int codePage = SystemAnsiCodePage();
    // The run outside the Czech locale says which code page it set up.
    if (const char* expected = std::getenv("TRESORIO_TEST_CODE_PAGE")) {
        ASSERT_EQ(codePage, std::atoi(expected));
    }
    int rows = 0;
    for (const Case& c : cases) {
        if (c.codePage != codePage) continue;
        SCOPED_TRACE(c.what);
        ++rows;
        TempTree t;
        const std::string file = t.Path("Tresorio.log");
        if (!c.older.empty()) WriteText(file, c.older);
        TCachedFileWithBak w;
        w.SetFileNameCached(file);
        ASSERT_TRUE(w.WriteLn(c.line));
        EXPECT_EQ(ReadText(file), c.older + c.bytes);
    }
    EXPECT_GT(rows, 0) << "no case for the code page " << codePage;
}

}  // namespace
}  // namespace tresorio
