#include "files/mask.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(TNameMask(c.mask).Accepts(c.name), c.accepted) << c.mask << " vs " << c.name;
}

TEST(MatchWild, FilterRules) {
    const MaskCase cases[] = {
        {"unins00?.exe", "unins000.exe", true},
        {"unins00?.exe", "unins0001.exe", false},
        {"unins*.dat", "unins000.dat", true},
        {"unins*.dat", "uninstall.txt", false},
        {"*.log", "a.log", true},
        {"*.log", "a.log.log", false},     // the first occurrence of ".log" is not at the end
        {"*", "anything", true},
        {"**", "anything", true},
        {"ABC.txt", "abc.TXT", true},
        {"abc.tx", "abc.txt", false},      // one piece: same length as the name
        {"abc*", "abcdef", true},
        {"abc*", "xabc", false},           // the first piece must be at the start
        {"*b*", "abc", true},
        {"a*c*e", "abcde", true},
        {"a*x*e", "abcde", false},
        {"čaj*", "ČAJOVNA", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWild(c.name, c.mask), c.accepted) << c.mask << " vs " << c.name;
}

TEST(SplitMaskText, TrimsOnlyWhenAsked) {
    EXPECT_EQ(SplitMaskText("*.log;*.sql; ;.\\log\\*.*;", true),
              (std::vector<std::string>{"*.log", "*.sql", ".\\log\\*.*"}));
    EXPECT_EQ(SplitMaskText(" a; ;;b", false), (std::vector<std::string>{" a", " ", "b"}));
    EXPECT_TRUE(SplitMaskText("", true).empty());
    EXPECT_TRUE(SplitMaskText(";;", false).empty());
}

}  // namespace
}  // namespace tresorio
