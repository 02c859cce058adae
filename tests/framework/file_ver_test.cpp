// The version text of executables linked by the mingw binutils.
#include "framework/file_ver.h"

#include <gtest/gtest.h>

#include "support/pe_fixtures.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Without the string-only flag the fixed record wins and the version string is the fallback. The
// 'five' row tells the two apart, and the row with the broken record signature has just the string
// left, from which the surrounding blanks are cut.
TEST(FileVersionText, TableOfFiles) {
    test::TempTree tree;
    struct Case {
        const char* what;
        const char* options;
        bool breakFixedRecord;
        const char* full;        // FileVersionText(file, false)
        const char* stringOnly;  // FileVersionText(file, true)
    } cases[] = {
        {"fixed record and string", "--version 2.1.0.5", false, "2.1.0.5", "2.1.0.5"},
        {"PE32", "--version 4.0.0.5 --pe32", false, "4.0.0.5", "4.0.0.5"},
        {"file version, not the string", "--version 5.0.0.0 --string-version 'five'", false, "5.0.0.0", "five"},
        {"no fixed record, string with blanks", "--version 4.0.0.5 --string-version '  3.0.1.2  '", true, "3.0.1.2",
         "3.0.1.2"},
        {"no version resource", "--no-version", false, "", ""},
        {"other translation", "--version 1.2.3.4 --lang 0409 --codepage 1252", false, "1.2.3.4", "1.2.3.4"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a file of its own, 0.exe to 5.exe.
        std::string file = tree.Path(std::to_string(n++) + ".exe");
        ASSERT_TRUE(test::MakePeFile(file, c.options));
        if (c.breakFixedRecord) {
            ASSERT_TRUE(test::BreakFixedRecordSignature(file));
        }
        EXPECT_EQ(FileVersionText(file, false), c.full);
        EXPECT_EQ(FileVersionText(file, true), c.stringOnly);
    }
    EXPECT_EQ(FileVersionText(tree.Path("missing.exe"), false), "");
    EXPECT_EQ(FileVersionText("", false), "");  // the running program is no PE file
}

TEST(FileVerQV, FixedRecordTranslationAndLocale) {
    test::TempTree tree;
    std::string czech = tree.Path("cs.exe"), english = tree.Path("en.exe"), none = tree.Path("none.exe");
    ASSERT_TRUE(test::MakePeFile(czech, "--version 2.1.0.5"));
    ASSERT_TRUE(test::MakePeFile(english, "--version 1.0.0.0 --lang 0409 --codepage 1252"));
    ASSERT_TRUE(test::MakePeFile(none, "--no-version"));

    TFileVerQV cs(czech);
    ASSERT_TRUE(cs.VS_FIXEDFILEINFOValid());
    // The version is packed as four 16-bit numbers, two to a field: 2.1 gives 0002 0001 and 0.5
    // gives 0000 0005.
    EXPECT_EQ(cs.VS_FIXEDFILEINFO().dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(cs.VS_FIXEDFILEINFO().dwFileVersionLS, 0x00000005u);
    EXPECT_EQ(cs.VS_FIXEDFILEINFO().dwFileType, 1u);
    // Language and code page as eight hex digits: 0405 is Czech and 04E2 is 1250.
    EXPECT_EQ(cs.Translation(), "040504E2");
    // The argument is just the default; a file with a translation answers with its own language,
    // here 0405 and not 0409.
    EXPECT_EQ(cs.GetLocaleInfo(0x0409), 0x0405u);
    EXPECT_EQ(cs.GetFileVersInfo("CompanyName", false), "Olvemark");
    // With true the name is a full path into the version resource, not a name looked up under the
    // file's own translation.
    EXPECT_EQ(cs.GetFileVersInfo("\\StringFileInfo\\040504e2\\ProductName", true), "Korvi");
    EXPECT_EQ(cs.GetFileVersInfo("NoSuchName", false), "");

    TFileVerQV en(english);
    EXPECT_EQ(en.Translation(), "040904E4");
    EXPECT_EQ(en.GetLocaleInfo(0x0405), 0x0409u);

    // Without a resource: all-zero record, the locale's translation, the default locale id.
    TFileVerQV empty(none);
    EXPECT_FALSE(empty.HasData());
    EXPECT_FALSE(empty.VS_FIXEDFILEINFOValid());
    EXPECT_EQ(empty.VS_FIXEDFILEINFO().dwFileVersionMS, 0u);
    // The value depends on the locale of the machine, so the length alone is checked.
    EXPECT_EQ(empty.Translation().size(), 8u);
    EXPECT_EQ(empty.GetFileVersInfo("FileVersion", false), "");
}

}  // namespace
}  // namespace tresorio
