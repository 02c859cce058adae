#include <gtest/gtest.h>


#include "app/console_messages.h"
#include "app/console_progress.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/progress.h"
#include "support/fake_clock.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(StartupTest, StartWaitValues) {
    struct Case {
        const char* value;
        uint32_t ms;
        bool ask;
        const char* question;
    } cases[] = {
        {"2", 2000, false, "Spustit aplikaci tresorio?"},
        {"2.5", 2500, false, "Spustit aplikaci tresorio?"},
        {"0,25", 250, false, "Spustit aplikaci tresorio?"},
        {"2;1", 2000, true, "Spustit aplikaci tresorio?"},
        {"3;0,1;Opravdu?", 3000, true, "Opravdu?"},
        {"abc", 0, false, "Spustit aplikaci tresorio?"},
        {"-5", 0, false, "Spustit aplikaci tresorio?"},
        {"", 0, false, "Spustit aplikaci tresorio?"},
        // Capped at a quarter of an hour: longer is a mistyped value.
        {"1e300", 900000, false, "Spustit aplikaci tresorio?"},
        {"99999999999999999999", 900000, false, "Spustit aplikaci tresorio?"},
        {"900", 900000, false, "Spustit aplikaci tresorio?"},
        {"nan", 0, false, "Spustit aplikaci tresorio?"},
    };
    for (const Case& c : cases) {
        TStartWait w = ParseStartWait(c.value, "tresorio");
        EXPECT_EQ(w.Ms, c.ms) << c.value;
        EXPECT_EQ(w.Ask, c.ask) << c.value;
        EXPECT_EQ(w.Question, c.question) << c.value;
        EXPECT_EQ(w.Capped, c.ms == 900000 && std::string(c.value) != "900") << c.value;
    }
}

// Stricter than the start wait: only whole seconds count, so "2.5" gives 0, and a value too large
// gives 0 instead of a cap.
TEST(StartupTest, CloseWaitSeconds) {
    EXPECT_EQ(ParseCloseWaitSeconds("3"), 3u);
    EXPECT_EQ(ParseCloseWaitSeconds(" 3 "), 3u);
    EXPECT_EQ(ParseCloseWaitSeconds("abc"), 0u);
    EXPECT_EQ(ParseCloseWaitSeconds("-5"), 0u);
    EXPECT_EQ(ParseCloseWaitSeconds("2.5"), 0u);
    EXPECT_EQ(ParseCloseWaitSeconds("99999999999"), 0u);
}

TEST(StartupTest, DiskSizesAndTheShortageText) {
    EXPECT_EQ(FormatDiskSize(512), "512,00 B");
    EXPECT_EQ(FormatDiskSize(1536), "1,50 kB");
    EXPECT_EQ(FormatDiskSize(5ull * 1024 * 1024), "5,00 MB");
    // GB is the largest unit, so 3 * 1024 GB stays 3072 and does not move up to a further one.
    EXPECT_EQ(FormatDiskSize(3ull * 1024 * 1024 * 1024 * 1024), "3072,00 GB");
    EXPECT_EQ(LowDiskSpaceText("/data", 1024, 2048), "Nedostatek místa na disku /data (1,00 kB, min. 2,00 kB)");
}

TEST(StartupTest, HelpText) {
    std::string help = CommandLineHelpText();
    EXPECT_EQ(help.rfind("Nápověda k příkazovému řádku Tresorio\r\n\r\n/?\t\tNápověda\r\n", 0), 0u);
    EXPECT_NE(help.find("/backup\tRežim zálohování (má přednost před /restore)\r\n"), std::string::npos);
    // The programs name their version in the heading.
    EXPECT_EQ(CommandLineHelpText("1.2.3").rfind("Nápověda k příkazovému řádku Tresorio 1.2.3\r\n\r\n/?", 0), 0u);
}

TEST(InstanceObjectsTest, PairsOfTheInformationBlock) {
    std::string t = SetPairValue("", "FirstRunUser", "jana");
    t = SetPairValue(t, "FirstRunEx", "20261215052910123");
    EXPECT_EQ(t, "FirstRunUser=jana,FirstRunEx=20261215052910123");
    // The key is matched without case and its pair replaced. The comma in the value becomes a
    // space, since a comma separates the pairs and "novak" would otherwise look like a pair of its
    // own.
    t = SetPairValue(t, "firstrunuser", "petr,novak");
    EXPECT_EQ(GetPairValue(t, "FirstRunUser"), "petr novak");
    EXPECT_EQ(GetPairValue(t, "Missing"), "");
    EXPECT_EQ(AlreadyRunningDetails(t), "\r\n\r\nUživatel: petr novak\r\nDatum: 15.12.2026 05:29:10");
    EXPECT_EQ(AlreadyRunningDetails("FirstRun=x"), "");
    // A time that cannot be read is shown as it stands, while FirstRun alone adds no details.
    EXPECT_EQ(AlreadyRunningDetails("FirstRunEx=nonsense"), "\r\n\r\nDatum: nonsense");
}

TEST(InstanceObjectsTest, FirstCopyWritesItsUserAndTime) {
    test::TempTree tree;
    // Must be set before the instance objects are created, so that their locks go into the test's
    // folder.
    test::ScopedEnvironment env{{"TRESORIO_LOCK_DIR", tree.Root()}};
    CreateInstanceObjects("jednou");
    std::string details;
    EXPECT_FALSE(CheckAlreadyRunning(true, details));
    EXPECT_FALSE(OtherInstanceWasRunning());
    EXPECT_FALSE(InstanceInfoValue("FirstRunUser").empty());
    // Year to milliseconds without separators: 4 + 5 * 2 + 3 = 17 digits.
    EXPECT_EQ(InstanceInfoValue("FirstRunEx").size(), 17u);
    EXPECT_FALSE(InstanceInfoValue("FirstRun").empty());
    CloseInstanceObjects();
    // With the objects closed the check still answers that no other copy runs.
    EXPECT_FALSE(CheckAlreadyRunning(true, details));
}

TEST(ConsoleMessagesTest, TextsAsTheConsoleShowsThem) {
    TMessageBoxData box = PrepareMessageBox(dkError, "Aplikace je již spuštěna! \r\n\r\nUživatel: jana", "", true, "");
    // The blank before the line break is dropped, CR LF becomes a plain line feed, and the text
    // ends with exactly one.
    EXPECT_EQ(TConsoleMessages::ConsoleText(box), "Aplikace je již spuštěna!\n\nUživatel: jana\n");
    box = PrepareMessageBox(dkInfo, "Hotovo<br>", "Záloha", true, "");
    EXPECT_EQ(TConsoleMessages::ConsoleText(box), "Záloha: Hotovo\n");
    std::string written;
    TConsoleMessages console([&](const std::string& t) { written += t; });
    console.qvMsgInfoObj(nullptr, "Info text", "", "", "");
    EXPECT_EQ(written, "Info text\n");
}

TEST(ConsoleProgressTest, LineIsThrottledAndClearedWhenHidden) {
    test::ScopedFakeClock clock;
    std::string out;
    {
        TConsoleProgress progress([&](const std::string& t) { out += t; });
        progress.ShowPBAssignEventsqvPB();
        EXPECT_TRUE(GlobalProgress(5, 10, "Balím"));
        EXPECT_EQ(out, "\r" + TConsoleProgress::FormatLine(5, 10, "Balím"));
        out.clear();
        GlobalProgress(6, 10, "@");  // too soon: not drawn
        EXPECT_EQ(out, "");
        clock.clock.Advance(TConsoleProgress::kRedrawIntervalMs);
        // "@" keeps the last caption, so "Balím" is drawn again. The skipped call with 6 is never
        // drawn later.
        GlobalProgress(7, 10, "@");
        EXPECT_EQ(out, "\r" + TConsoleProgress::FormatLine(7, 10, "Balím"));
        out.clear();
        GlobalProgressHide();
        EXPECT_EQ(out.front(), '\r');
        EXPECT_EQ(out.back(), '\r');
        // Hiding overwrites the line with blanks between two carriage returns, which leaves the
        // cursor at the start of an empty line.
        EXPECT_EQ(out.find_first_not_of(" \r"), std::string::npos);
    }
    // The progress object has left its block, and its end must also clear the global receiver, or
    // later progress calls would reach a destroyed object.
    EXPECT_EQ(ProgressReceiver(), nullptr);
    // 5 of 10 fills 25 of the 50 places. Brackets, bar and percentage take 58 characters, so the
    // cut leaves out the caption.
    EXPECT_EQ(TConsoleProgress::FormatLine(5, 10, "a\nb").substr(0, 58),
              "[" + std::string(25, '#') + std::string(25, '.') + "]  50 %");
    // A position past the total is held at 100 %, so the bar cannot outgrow its 50 places.
    EXPECT_EQ(TConsoleProgress::FormatLine(20, 10, ""), "[" + std::string(50, '#') + "] 100 %");
}

}  // namespace
}  // namespace tresorio
