/*
 * Checks the two matching calls of TNameMask and the splitting of a mask list. Accepts and Matches
 * run over tables, with a new TNameMask built for each row, so no row depends on an earlier one.
 * SplitMaskText is checked by comparing whole lists, order included.
 */
#include "framework/name_mask.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

// One row for Accepts, mask first; the local Case of the Matches test puts the name first, so rows
// can't be copied between the tables unchanged.
struct MaskCase {
    const char* mask;
    const char* name;
    bool accepted;
};

TEST(NameMask, ListingRules) {
    const MaskCase cases[] = {
        {"*.*", "noext", true},            // ".*" also matches names without a dot
        {"*.*", ".hidden", true},
        {"*", "a.b.c", true},
        {"*.log", "A.LOG", true},          // case is ignored
        {"*.log", "a.log.log", true},      // the listing's rule, unlike MatchWild
        {"*.log", "a.log.bak", false},
        {"a?c.txt", "abc.txt", true},
        {"a?c.txt", "ac.txt", false},      // no "*": only names of the mask's length
        {"a?c.txt", "abbc.txt", false},
        {"config.xml", "CONFIG.XML", true},
        {"config.xml", "config.xmlx", false},
        {"config.xm?", "config.xml", true},
        {"config.xm?", "config.xmlx", false},
        {"abc.*", "abc", true},
        {"abc.*", "abc.txt", true},
        {"abc.*", "abcd", false},
        {"*.txt", "čaj.TXT", true},
        {"č*.txt", "ČAJ.txt", true},
        {"?aj.txt", "čaj.txt", true},      // "?" is one character, not one byte
        {"*.dat", "dat", false},
    };
    // EXPECT lets the loop go on after a failure, and the message names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(TNameMask(c.mask).Accepts(c.name), c.accepted) << c.mask << " vs " << c.name;
}

TEST(NameMask, MatchesWithoutTheLengthRule) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.log", "*.log", true},    {"A.LOG", "*.log", true},  {"a.log.7z", "*.log", false},
        {"noext", "*.*", true},      {"noext", "*", true},      {"noext", "noext.*", true},
        {"abc.txt", "a?c.txt", true}, {"ac.txt", "a?c.txt", false}, {"LogFiles_1.7z", "LogFiles_*.7z", true},
        {"Čas.log", "čas.*", true},  {"x.err.log", "x*.err.log", true},
    };
    for (const auto& c : cases) EXPECT_EQ(TNameMask(c.mask).Matches(c.name), c.match) << c.name << " " << c.mask;
}

TEST(SplitMaskText, TrimsOnlyWhenAsked) {
    // Five pieces come out of the semicolons; the lone space is trimmed to nothing and dropped
    // like the empty piece at the end, so three stay.
    EXPECT_EQ(SplitMaskText("*.log;*.sql; ;.\\log\\*.*;", true),
              (std::vector<std::string>{"*.log", "*.sql", ".\\log\\*.*"}));
    // Untrimmed, the space counts as a mask and only the truly empty piece between the two
    // semicolons is dropped.
    EXPECT_EQ(SplitMaskText(" a; ;;b", false), (std::vector<std::string>{" a", " ", "b"}));
    EXPECT_TRUE(SplitMaskText("", true).empty());
    EXPECT_TRUE(SplitMaskText(";;", false).empty());
}

}  // namespace
}  // namespace tresorio
