// What a person watching tresorio-cli's standard output sees of the log pane.
#include "app/console_log_view.h"

#include <gtest/gtest.h>

#include "app/korvi_tresorio.h"
#include "framework/log.h"

namespace tresorio {
namespace {

// Drives a TConsoleLogView through a real presenter and gathers its output in a string, so that
// each step can compare everything written so far. Output can only grow, while the pane can
// change: a line goes out without its line break, which follows with the next line or with Finish
// and so leaves room for an appended word. The last test looks at the global log instead of the
// pane.
TEST(ConsoleLogView, OutputFollowsThePane) {
    struct Step {
        char op;  // 'L' AddLogLine, 'A' AppendToLastLogLine, 'C' clear, 'F' finish
        const char* text;
        const char* outputSoFar;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* pane;
    } cases[] = {
        {"a phase is shown when it starts and its word when it ends",
         {{'L', "1/3 Záloha programů...", "1/3 Záloha programů..."},
          {'A', "OK", "1/3 Záloha programů...OK"},
          {'L', "2/3 Záloha dat...", "1/3 Záloha programů...OK\n2/3 Záloha dat..."},
          {'F', "", "1/3 Záloha programů...OK\n2/3 Záloha dat...\n"}},
         "1/3 Záloha programů...OK\n2/3 Záloha dat...\n"},
        {"blank lines wait, and a word after them lands where the pane puts it",
         {{'L', "a", "a"}, {'L', "", "a"}, {'A', " OK", "a OK"}, {'L', "", "a OK"}, {'L', "b", "a OK\n\nb"}},
         "a OK\n\nb\n"},
        {"the blank line at the end is printed when the output ends",
         {{'L', "verze", "verze"}, {'L', "", "verze"}, {'F', "", "verze\n\n"}},
         "verze\n\n"},
        {"clearing takes nothing back, new lines start on their own line",
         {{'L', "one", "one"}, {'C', "", "one"}, {'L', "two", "one\ntwo"}, {'F', "", "one\ntwo\n"}},
         "two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        TConsoleLogView view([&out](const std::string& text) { out += text; });
        TKorviTresorio presenter(view);
        for (const Step& s : c.steps) {
            if (s.op == 'L') presenter.AddLogLine(s.text);
            // The word joins the last line with text and the blank line after it disappears: "a",
            // a blank, " OK", a blank and "b" leave "a OK", one blank and "b".
            if (s.op == 'A') presenter.AppendToLastLogLine(s.text);
            if (s.op == 'C') view.LogClear();
            if (s.op == 'F') view.Finish();
            EXPECT_EQ(out, s.outputSoFar) << s.op << " " << s.text;
        }
        // The pane ends each line with a break, even where the output still holds its last one
        // back.
        EXPECT_EQ(view.LogText(), c.pane);
    }
}

TEST(KorviTresorio, AddLogLineLogsAppendDoesNot) {
    // The log belongs to the process, and lines from earlier tests would spoil the count of 1
    // below.
    GlobalLogClearLastLines();
    std::string out;
    TConsoleLogView view([&out](const std::string& text) { out += text; });
    TKorviTresorio presenter(view);
    presenter.AddLogLine("Startuji službu: X");
    presenter.AppendToLastLogLine("OK");
    std::vector<std::string> lines = GlobalLogLastLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Startuji službu: X"), std::string::npos);
    EXPECT_EQ(lines[0].find("OK"), std::string::npos);
}

}  // namespace
}  // namespace tresorio
