/*
 * Checks the text helpers on Czech letters as well as ASCII: case folding, searching, trimming,
 * and conversion between UTF-8, UTF-16 and code page 1250.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

using namespace tresorio;

TEST(Text, FoldsCzechLettersAndAscii) {
    struct Case { const char* a; const char* b; bool same; } cases[] = {
        {"Záloha", "ZÁLOHA", true},
        {"čeština", "ČEŠTINA", true},
        {"ŘÍJEN", "říjen", true},
        {"abc", "abd", false},
        {"", "", true},
        {"a", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(Utf8Upper("žluťoučký kůň"), "ŽLUŤOUČKÝ KŮŇ");
    EXPECT_EQ(Utf8Lower("ŽLUŤOUČKÝ KŮŇ"), "žluťoučký kůň");
}

TEST(Text, FindsWithoutCaseAndTrims) {
    // "Soubor " takes seven bytes, so the match starts at offset 7; a failed search gives npos.
    EXPECT_EQ(FindText("Soubor ČÍSLO nebyl", "číslo"), 7u);
    EXPECT_EQ(FindText("abc", "x"), std::string_view::npos);
    EXPECT_TRUE(StartsText("KOR", "korvi.ini"));
    EXPECT_TRUE(EndsText(".INI", "korvi.ini"));
    EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
}

TEST(Text, ConvertsBetweenEncodings) {
    EXPECT_EQ(AnsiToUtf8("\x8a\x9a\xe8", 1250), "Ššč");
    EXPECT_EQ(Utf8ToAnsi("Ššč", 1250), "\x8a\x9a\xe8");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Zálohy 😀")), "Zálohy 😀");
    EXPECT_FALSE(IsValidUtf8("a\xff"));
    // The invalid byte becomes U+FFFD. The literals are split because "\xffb" would read as one
    // hex escape.
    EXPECT_EQ(SanitizeUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}
