#include "files/mask.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

TEST(MatchWild, FilterRules) {
    const struct {
        const char* mask;
        const char* name;
        bool accepted;
    } cases[] = {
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

}  // namespace
}  // namespace tresorio
