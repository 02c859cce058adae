// Error codes, template escapes and the formatting of error texts.
#include <gtest/gtest.h>

#include "framework/err.h"
#include "framework/error_texts.h"
#include "platform/last_error.h"

namespace tresorio {
namespace {

// The values sit on the edges of the ranges that do not count as errors: everything up to 1, 800
// to 899, and 50000 to 59999.
TEST(ErrorCodes, WhichCodesAreErrors) {
    struct Case {
        int code;
        bool noError;
    } cases[] = {{-5, true},    {0, true},      {1, true},     {2, false},     {799, false},
                 {800, true},   {899, true},    {900, false},  {49999, false}, {50000, true},
                 {59999, true}, {60000, false}, {11045, false}, {10001304, false}};
    for (auto c : cases) EXPECT_EQ(IsNoErrorCode(c.code), c.noError) << c.code;
}

// A code above 10000000 holds a major and a minor part as 10000000 + major * 100 + minor. So
// 10201001 leaves 201001, shown as major 2010 and minor 01, and a major below 100 is padded to
// three digits. The second argument adds the brackets; the third drops them for codes such as 1
// and -3, but not for 2.
TEST(ErrorCodes, DisplayForm) {
    EXPECT_EQ(ErrorCodeToStr(103), "103");
    EXPECT_EQ(ErrorCodeToStr(10000101), "E001.01");
    EXPECT_EQ(ErrorCodeToStr(10001304), "E013.04");
    EXPECT_EQ(ErrorCodeToStr(10201001), "E2010.01");
    EXPECT_EQ(ErrorCodeToStr(103, true), "[103]:");
    EXPECT_EQ(ErrorCodeToStr(1, true), "[1]:");
    EXPECT_EQ(ErrorCodeToStr(1, true, true), "");
    EXPECT_EQ(ErrorCodeToStr(-3, true, true), "");
    EXPECT_EQ(ErrorCodeToStr(2, true, true), "[2]:");
}

TEST(ErrorCodes, Parsing) {
    // 77 is the fallback for text that is no code. "E013.4" gives 10000000 + 13 * 100 + 4, so ".4"
    // means minor 4, not 40. A minor that is no number from 0 to 99 counts as 0, while a missing
    // major, or one too large for an int, gives the fallback.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"103", 103},          {" 103 ", 103},        {"103.7", 103},       {"-4", -4},
        {"E013.4", 10001304},  {"e013.4  ", 10001304}, {"E2010.1", 10201001}, {"E5", 10000500},
        {"E5.abc", 10000500},  {"E5.100", 10000500},   {"E5.-1", 10000500},   {"E5.99", 10000599},
        {"abc", 77},           {"", 77},               {"E", 77},             {"E.5", 77},
        {"12x", 77},           {"E99999999.1", 77},
    };
    for (auto c : cases) EXPECT_EQ(ErrorStrToCode(c.text, 77), c.code) << c.text;
}

TEST(TextUnescape, Sequences) {
    struct Case {
        const char* in;
        // A std::string, because some results contain a zero byte that would end a C string early.
        std::string out;
    } cases[] = {
        {"a\\r\\nb", "a\r\nb"},
        {"\\R\\N\\T", "\r\n\t"},
        {"\\a\\b\\e\\f\\v", "\a\b\x1b\f\v"},
        {"\\o\\c \\g\\l\\p", "{} ><|"},
        {"\\O\\C", "{}"},
        {"\\#065\\#0x1", "A "},
        {"\\#06", " "},
        {"\\101\\102", "AB"},
        {"\\181", "?"},
        {"\\1a", "1a"},
        {"\\012x", "\nx"},
        {"\\08", std::string("\0", 1) + "8"},
        {"\\0", std::string("\0", 1)},
        {"\\x41\\xZZ", "A?"},
        {"\\u010D", "č"},
        {"\\u12", "?"},
        {"\\\\", "\\"},
        {"\\%\\q", "%q"},
        {"end\\", "end"},
        {"žluť\\ř", "žluťř"},
    };
    // A numeric escape that starts properly but is malformed yields a substitute, "?" or a blank.
    // An unknown letter only loses its backslash, and a backslash at the very end disappears.
    for (const auto& c : cases) EXPECT_EQ(TextUnescape(c.in), c.out) << c.in;
}

class FormatTest : public ::testing::Test {
protected:
    // The folder does not exist, so the texts come from the callback alone. The doubled
    // backslashes in 903 reach the loader as escapes and become a real line break in the formatted
    // text.
    void SetUp() override {
        LoadErrorTextsFrom("/nonexistent-tresorio-test/", "tresorio", [](const std::string& name) -> std::string {
            if (name == "QVERRORS")
                return "[ERRORSTRINGS]\n2=Chyba:%s\n101=Chyba aplikace\n103=Soubor %s nebyl nalezen\n"
                       "614=Chyba transofrmace %\n900=Dva: %s a %s.\n901=Sto %d procent %s\n"
                       "902=Pevný text\n903=Řádky\\r\\n%s\n904=%-6s|%.2s\n905=%1:s %0:s\n";
            return "";
        });
    }
    void TearDown() override { ClearErrorTexts(); }
};

TEST_F(FormatTest, Examples) {
    // A non-empty extra text is formatted as if " %s " followed the template, taking the next
    // unused argument. For 103 the template uses up the only argument, which leaves two blanks at
    // the end; 101 has no placeholder, so "x" lands there. In 905 "%0:s" comes last, so the next
    // argument is "b" and the result is "b a b ".
    struct Case {
        int code;
        const char* extra;
        std::string out;
    } cases[] = {
        {103, "C:\\a.txt", "Soubor C:\\a.txt nebyl nalezen  "},
        {101, "x", "Chyba aplikace x "},
        {167, "Chyba při obnově z FBK", "Chyba při obnově z FBK  "},
        {103, "", "Soubor  nebyl nalezen"},
        {167, "", "Neznámá chyba "},
        {1, "Hotovo", "Hotovo"},
        {0, "x", "x"},
        {-7, "", ""},
        // The extra text already carries the template's wording.
        {103, "soubor X NEBYL nalezen", "soubor X NEBYL nalezen"},
        {101, "[101]:Chyba aplikace y ", "[101]:Chyba aplikace y "},
        {902, "Pevný text", "Pevný text"},
        // A lone "%" or a numeric placeholder does not format: the template as it is.
        {614, "x", "Chyba transofrmace %"},
        {901, "x", "Sto %d procent %s"},
        {903, "a", "Řádky\r\na  "},
        {904, "abc\x1e" "XYZ", "abc   |XY  "},
        {905, "a\x1e" "b", "b a b "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatErrorText(c.code, c.extra), c.out) << c.code << " " << c.extra;
}

TEST_F(FormatTest, RecordSeparatorFillsBothPlaces) {
    // The literals are split after "\x1e" because a hex escape takes in all hex digits that
    // follow, and the "d" of the next word is one.
    EXPECT_EQ(FormatErrorText(900, "jedna\x1e" "dvě"), "Dva: jedna a dvě.  ");
    EXPECT_EQ(FormatErrorText(900, "jedna"), "Dva: jedna a .  ");
    EXPECT_EQ(FormatErrorText(103, "a\x1e" "b"), "Soubor a nebyl nalezen b ");
}

// An overridden text asking for huge widths again and again is shown with
// capped widths instead of exhausting memory.
TEST_F(FormatTest, HugeWidthsAreCapped) {
    std::string tmpl = "906=";
    // "0:" makes each placeholder reuse the first argument. Uncapped, 5000 of them would ask for
    // almost 5 GB.
    for (int i = 0; i < 5000; ++i) tmpl += "%0:999999s";
    LoadErrorTextsFrom("/nonexistent-tresorio-test/", "tresorio", [&](const std::string& name) -> std::string {
        return name == "QVERRORS" ? "[ERRORSTRINGS]\n" + tmpl + "\n" : "";
    });
    std::string text = FormatErrorText(906, "x");
    // At most 1000 characters for each placeholder, plus a little room for the blanks added at the
    // end.
    EXPECT_LE(text.size(), 5000u * 1000u + 10u);
    EXPECT_EQ(text.substr(0, 1000), std::string(999, ' ') + "x");
}

TEST_F(FormatTest, TemplatesFallBackToTheMajorCode) {
    LoadErrorTextsFrom("/nonexistent-tresorio-test/", "tresorio", [](const std::string& name) -> std::string {
        return name == "QVAPPERRORS" ? "E013 =Hlavní %s\nE013.4  =Vedlejší %s\n" : "";
    });
    // 10001304 finds its own entry, E013.4. 10001399 has none and takes the one of its major,
    // E013. 10001400 finds neither, so the extra text decides between a bare "%s" and the
    // unknown-error wording. Blanks before the "=" do not spoil the match.
    EXPECT_EQ(GetErrorTemplate(10001304, "x"), "Vedlejší %s");
    EXPECT_EQ(GetErrorTemplate(10001399, "x"), "Hlavní %s");
    EXPECT_EQ(GetErrorTemplate(10001400, "x"), "%s");
    EXPECT_EQ(GetErrorTemplate(10001400, ""), "Neznámá chyba %s");
}

TEST(SysErrorText, SystemTextAndNumber) {
    // The wording depends on the system, so the expected text is asked from it too. A number the
    // system does not know reads "Error".
    EXPECT_EQ(SysErrorText(kErrInvalid), SystemErrorMessage(kErrInvalid) + " [" + std::to_string(kErrInvalid) + "]");
    EXPECT_EQ(SysErrorText(987654), "Error [987654]");
}

// The errors an operator meets most read Czech whatever the system's
// language ("Sharing violation. [32]" under an English Windows or Wine).
TEST(SysErrorText, CommonErrorsReadCzech) {
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {kErrInUse, "soubor používá jiný program (chyba sdílení)"},
        {kErrLocked, "soubor používá jiný program (chyba sdílení)"},
        {kErrAccessDenied, "přístup odepřen"},
        {kErrDirNotEmpty, "složka není prázdná"},
        {kErrNotFound, "soubor nebyl nalezen"},
    };
    for (const Case& c : cases) EXPECT_EQ(SysErrorText(c.n), c.text + std::string(" [") + std::to_string(c.n) + "]");
    // Disk full: ENOSPC and EDQUOT, ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL.
    int full = 0;
    // The number for a full disk differs between platforms, so the first one that IsNoRoomError
    // accepts is used.
    for (int n = 1; n < 200 && !full; ++n)
        if (IsNoRoomError(n)) full = n;
    ASSERT_NE(full, 0);
    EXPECT_EQ(SysErrorText(full), "na disku není dost místa [" + std::to_string(full) + "]");
    // Runs only where a missing path has a number of its own, 3 on Windows. Where both share one
    // number, the text for a missing file applies.
    if (kErrPathNotFound != kErrNotFound) {
        EXPECT_EQ(SysErrorText(kErrPathNotFound), "cesta nebyla nalezena [3]");
    }
}

}  // namespace
}  // namespace tresorio
