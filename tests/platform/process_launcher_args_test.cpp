/*
 * Checks SplitCommandLineArgs against a table of command lines and the argument lists they must
 * give. Each row becomes its own parameterised test, and the whole vector is compared, so a
 * dropped empty argument fails just as a wrong character does.
 */
#include "platform/process_launcher_args.h"

#include <gtest/gtest.h>

namespace tresorio {
namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> args;
};

class SplitCommandLineArgsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineArgsTest, SplitsLikeTheWindowsRuntime) {
    EXPECT_EQ(SplitCommandLineArgs(GetParam().text), GetParam().args) << GetParam().text;
}

// A run of backslashes is special only before a quote: 2n of them give n and the quote switches
// quoting, 2n+1 give n and a literal quote. So a\\"b c" is one argument, a\b c, while a\\b keeps
// both. A doubled quote inside quotes gives one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineArgsTest,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"   \t ", {}},
        SplitCase{"a b\tc", {"a", "b", "c"}},
        SplitCase{"  a   b  ", {"a", "b"}},
        SplitCase{R"("C:\x y.fbk")", {R"(C:\x y.fbk)"}},
        SplitCase{R"(-password "a b" -user SYSDBA)", {"-password", "a b", "-user", "SYSDBA"}},
        SplitCase{R"(/s /e "D:\K\r.reg" "HKEY_LOCAL_MACHINE\SOFTWARE\Korvi")",
                  {"/s", "/e", R"(D:\K\r.reg)", R"(HKEY_LOCAL_MACHINE\SOFTWARE\Korvi)"}},
        SplitCase{R"("")", {""}},
        SplitCase{R"(a "" b)", {"a", "", "b"}},
        SplitCase{R"(a"b c"d)", {"ab cd"}},
        SplitCase{R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
        SplitCase{R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
        SplitCase{R"(a\"b)", {R"(a"b)"}},
        SplitCase{R"(a\\"b c")", {R"(a\b c)"}},
        SplitCase{R"(a\\\"b)", {R"(a\"b)"}},
        SplitCase{R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        SplitCase{R"(tail\\)", {R"(tail\\)"}},
        SplitCase{R"("unbalanced quote runs to the end)", {"unbalanced quote runs to the end"}},
        SplitCase{R"(x "y z)", {"x", "y z"}},
        SplitCase{"; rm -rf $(id) `x` | y", {";", "rm", "-rf", "$(id)", "`x`", "|", "y"}},
        SplitCase{"čeština \"žluťoučký kůň\"", {"čeština", "žluťoučký kůň"}}));

}  // namespace
}  // namespace tresorio
