#include "framework/version_number.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

TEST(VersionNumber, PartsAndFallback) {
    struct Case {
        const char* text;
        uint64_t number;
    } cases[] = {
        {"2.1.0.5", 0x0002000100000005},
        {"2.1", 0x0002000100000000},
        {"7", 0x0007000000000000},
        {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFF},
        {"65536.1", 0x0000000100000000},       // cut to the low 16 bits
        {"-1", 0xFFFF000000000000},             // a negative number is an integer too
        {" 1.2", 0x0001000200000000},            // blanks before a part are allowed
        {"", 99}, {"   ", 99},                   // blank: the fallback
        {"1.x", 99}, {"1..2", 99}, {"1.2 ", 99}, {"1.2.3.4.5", 99}, {"v1", 99}, {"1.+-2", 99},
        {"4294967296", 99},                      // beyond a 32-bit integer
    };
    for (const Case& c : cases) EXPECT_EQ(VersionNumber(c.text, 99), c.number) << '"' << c.text << '"';
}

TEST(VersionNumber, ComparisonIsUnsignedAndMalformedIsLowest) {
    EXPECT_EQ(CompareVersions("2.1", "2.1.0.0"), 0);
    EXPECT_LT(CompareVersions("1.1.9.20", "1.1.9.21"), 0);
    EXPECT_GT(CompareVersions("10.0", "9.65535"), 0);
    EXPECT_GT(CompareVersions("65535.0", "1.0"), 0);  // unsigned: the top part never turns negative
    EXPECT_LT(CompareVersions("", "0.0.0.1"), 0);
    EXPECT_LT(CompareVersions("garbage", "0.0.0.1"), 0);
    EXPECT_TRUE(VersionAtLeast("2.0.3.0", "2.0.3.0"));
    EXPECT_FALSE(VersionAtLeast("2.0.2.99", "2.0.3.0"));
}

}  // namespace
}  // namespace tresorio
