/*
 * Checks the logging classes, mostly by logging lines into a temporary folder and reading the file
 * back. Depending on its level, a line goes to the file, at once or through a cache, and to the
 * display callback or a linked list; a ring keeps the last lines as well. Setting the file name
 * also acts on command line switches, which is why the fixture resets that shared state before
 * each test. Where exact time differences or flush times matter, a fake clock replaces the real
 * one. One test swaps the log behind the global functions and resets it at the end.
 */
#include "framework/log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/cmdline.h"
#include "framework/folders.h"
#include "framework/log_file.h"
#include "framework/log_win.h"
#include "framework/settings_defaults.h"
#include "platform/file_system.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ScopedFakeClock;
using test::TempTree;
namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs that Lines splits at. A missing file reads as an empty text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at CR LF and drops the pair. A text that ends in CR LF gives no empty last entry, while a
// tail without a line end is kept as an entry of its own.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Date, time and milliseconds, then group 1 with the milliseconds since the previous call, padded
// to five digits but free to grow, then group 2 with the text.
const std::regex kFileLine(R"(\d{8} \d{6} \d{3} (\d{5,}) (.*))");

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCmdLineQV("tresorio");
        ApplicationQVDefaults().Clear();
    }
    void TearDown() override { ResetCmdLineQV(); }
    // A file log at `level` writing to <tree>/app.log.
    std::unique_ptr<TLogQVFile> FileLog(int level) {
        auto log = std::make_unique<TLogQVFile>();
        log->SetLogFileName(t.Path("app.log"));
        log->SetLogToFileLevel(static_cast<uint8_t>(level));
        return log;
    }
    std::vector<std::string> FileLines() { return Lines(ReadAll(t.Path("app.log"))); }

    TempTree t;
};

TEST_F(LogTest, FileLineFormatAndDeltas) {
    ScopedFakeClock clock;
    auto log = FileLog(3);
    log->Log(nullptr, 0, "first");
    clock.clock.Advance(45);
    TLogSenderDescr sender("Zaloha");
    log->Log(&sender, 0, "second");
    // Too large for five digits, so the field widens to 123456 and is not cut.
    clock.clock.Advance(123456);
    log->Log(nullptr, 0, "third");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kFileLine)) << lines[0];
    EXPECT_EQ(m[1], "00000");
    EXPECT_EQ(m[2], "first");
    ASSERT_TRUE(std::regex_match(lines[1], m, kFileLine)) << lines[1];
    EXPECT_EQ(m[1], "00045");
    EXPECT_EQ(m[2], "Zaloha:second");
    ASSERT_TRUE(std::regex_match(lines[2], m, kFileLine)) << lines[2];
    EXPECT_EQ(m[1], "123456");
}

TEST_F(LogTest, DeltaAfterFileLoggingWasOffCountsFromTheLastCall) {
    ScopedFakeClock clock;
    auto log = FileLog(0);
    log->Log(nullptr, 0, "not written");
    clock.clock.Advance(1000);
    // Calls that write nothing still move the reference time, so the delta below is 30 and not
    // 1030.
    log->Log(nullptr, 0, "not written either");
    clock.clock.Advance(30);
    log->SetLogToFileLevel(3);
    log->Log(nullptr, 0, "written");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kFileLine));
    EXPECT_EQ(m[1], "00030");
}

TEST_F(LogTest, PrefixesForErrorsInfosAndThreads) {
    auto log = FileLog(3);
    log->Log(nullptr, 112, "x");
    log->Log(nullptr, 801, "y");
    log->LogProcBase(3, nullptr, -5, "negative counts as none");
    log->SetLogOptions(loAddThreadIDPrefix);
    // A sender named 0 counts as nameless, so no name with a colon comes before the text.
    TLogSenderDescr zero("0");
    log->Log(&zero, 0, "sender 0 is no name");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" 00000 Error:[112]:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("EInfo:[801]:"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" negative counts as none"), std::string::npos) << lines[2];
    EXPECT_TRUE(std::regex_search(lines[3], std::regex(R"( \{[0-9A-F]{8}\}sender 0 is no name$)"))) << lines[3];
}

// A line is written when its level is not above the file level: at file level 8 a line of level 8
// passes and one of level 9 does not. The display does not look at the file level here; the rows
// with line level 3 are shown and those from 6 up are not.
TEST_F(LogTest, LevelsDecideFileAndDisplay) {
    struct Case {
        int fileLevel;
        uint8_t lineLevel;
        bool written, displayed;
    } cases[] = {
        {0, 3, false, true}, {3, 3, true, true},  {8, 3, true, true},  {3, 6, false, false},
        {8, 6, true, false}, {8, 8, true, false}, {8, 9, false, false}, {9, 9, true, false},
    };
    for (const auto& c : cases) {
        fs::remove(t.Path("app.log"));
        auto log = FileLog(c.fileLevel);
        int displayed = 0;
        log->OnLogToDisplay = [&](Sender, int, const std::string&) { ++displayed; };
        log->LogProcBase(c.lineLevel, nullptr, 0, "line");
        EXPECT_EQ(fs::exists(t.Path("app.log")), c.written) << c.fileLevel << "/" << int(c.lineLevel);
        EXPECT_EQ(displayed, c.displayed ? 1 : 0) << c.fileLevel << "/" << int(c.lineLevel);
    }
}

TEST_F(LogTest, EffectiveLevelFollowsDebugThenIniThenSetting) {
    TLogQVFile log;
    log.SetLogToFileLevel(3);
    EXPECT_EQ(log.EffectiveFileLevel(), 3);
    // Zero is a value in its own right here, not a sign for unset, so it beats the 3 above.
    log.GeneralLogLevel = 0;
    EXPECT_EQ(log.EffectiveFileLevel(), 0);
    EXPECT_TRUE(log.IsIniGeneralLogSet());
    log.SetLogCacheSizeEx(500, false);
    EXPECT_EQ(log.EffectiveCacheSize(), 500);
    // The qualified name calls the base class version even if a derived class overrides it. Forced
    // debugging also turns the cache off, so lines are not held back.
    log.TLogQVBase::DebugForcedParanoic();
    EXPECT_EQ(log.EffectiveFileLevel(), 9);
    EXPECT_EQ(log.EffectiveCacheSize(), 0);
}

TEST_F(LogTest, CachedLinesWaitUntilAnErrorLineWritesEverythingAtOnce) {
    auto log = FileLog(3);
    log->SetLogCacheSizeEx(1000, false);
    log->Log(nullptr, 0, "cached one");
    log->Log(nullptr, 0, "cached two");
    EXPECT_FALSE(fs::exists(t.Path("app.log")));
    EXPECT_FALSE(log->IsLogCacheEmpty());
    // An error line flushes the cache with itself at the end, which keeps the order of the file.
    log->Log(nullptr, 112, "error");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("cached one"), std::string::npos);
    EXPECT_NE(lines[2].find("Error:[112]:"), std::string::npos);
    // Plain lines fill the cache until it overflows.
    for (int i = 0; i < 30; ++i) log->Log(nullptr, 0, "filler line number " + std::to_string(i));
    // With prefix and line end each filler line takes 48 or 49 bytes, about 1460 in all against a
    // cache of 1000. So some are written by now, while the rest waits for WriteNowAll, which makes
    // 3 + 30 = 33 lines.
    EXPECT_GT(FileLines().size(), 3u);
    EXPECT_FALSE(log->IsLogCacheEmpty());
    log->WriteNowAll();
    EXPECT_EQ(FileLines().size(), 33u);
}

TEST_F(LogTest, FlushTimerWritesTheCacheOnceItIsDue) {
    ScopedFakeClock clock;
    auto log = FileLog(3);
    log->SetLogCacheSizeEx(100000, false);
    log->Log(nullptr, 0, "waits");
    log->WriteTimerTick();
    EXPECT_FALSE(fs::exists(t.Path("app.log")));
    clock.clock.Advance(1001);
    log->WriteTimerTick();
    EXPECT_EQ(FileLines().size(), 1u);
    // A line after the due time has passed (timer not yet run) writes at once.
    log->Log(nullptr, 0, "second");
    clock.clock.Advance(1001);
    log->Log(nullptr, 0, "third");
    EXPECT_EQ(FileLines().size(), 3u);
}

TEST_F(LogTest, ErrorFileWithoutMainFileGetsLastLinesFirst) {
    auto log = FileLog(0);
    log->SetLogOptions(loWriteErrFiles);
    log->SetLogFileName(t.Path("app.log"));
    EXPECT_EQ(log->ErrLogFileNameWithPath(), t.Path("app.err.log"));
    log->Log(nullptr, 0, "before");
    log->Log(nullptr, 112, "broken");
    log->Log(nullptr, 40001, "not for the error file");
    auto main = FileLines();
    // At level 0 the main file is written only because of the error: a marker, the earlier line
    // from memory and the error itself. The line with code 40001 leaves no trace in either file.
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[0], "...LastLinesOnly");
    EXPECT_NE(main[1].find("before"), std::string::npos);
    EXPECT_NE(main[2].find("Error:[112]:"), std::string::npos);
    auto err = Lines(ReadAll(t.Path("app.err.log")));
    ASSERT_EQ(err.size(), 1u);
    // Lines in the error file carry no delta between the milliseconds and the text.
    EXPECT_TRUE(std::regex_match(err[0], std::regex(R"(\d{8} \d{6} \d{3} Error:\[112\]:.*)"))) << err[0];
}

TEST_F(LogTest, NoFileWithoutLevel) {
    auto log = FileLog(0);
    log->Log(nullptr, 112, "error, but level 0");
    log->FinishLog();
    EXPECT_FALSE(fs::exists(t.Path("app.log")));
}

TEST_F(LogTest, FinishLogDeletesOldFilesOnlyInTheLogFolder) {
    const int64_t old = DateTimeToUnixMs(StartOfDayDaysBack(20));
    for (const char* f : {"app.log", "app.2.log", "app.err.log", "other.log", "x.err", "y.sql",
                          "LogFiles_1.7z", "sub/z.sql", "new.sql"}) {
        t.File(f);
        if (std::string(f) != "new.sql") FsSetFileTime(t.Path(f), old);
    }
    {
        auto log = FileLog(3);
        // Zero switches off the deletion of the program's own logs, yet the old x.err, y.sql and
        // LogFiles_1.7z still go. Subfolders are not searched, so sub/z.sql stays.
        log->AutodeleteOlderThan = 0;
        log->FinishLog();
    }
    for (const char* f : {"app.log", "app.2.log", "app.err.log", "other.log", "sub/z.sql", "new.sql"})
        EXPECT_TRUE(fs::exists(t.Path(f))) << f;
    for (const char* f : {"x.err", "y.sql", "LogFiles_1.7z"}) EXPECT_FALSE(fs::exists(t.Path(f))) << f;
    {
        auto log = FileLog(3);
        log->FinishLog();  // 14 days: this program's logs only
    }
    for (const char* f : {"app.2.log", "app.err.log"}) EXPECT_FALSE(fs::exists(t.Path(f))) << f;
    EXPECT_TRUE(fs::exists(t.Path("other.log")));
    {
        auto log = FileLog(3);
        // By its name other.log belongs to another program, so it goes just with this option.
        log->SetLogOptions(loAutoDeleteOtherAppLogs);
        log->FinishLog();
    }
    EXPECT_FALSE(fs::exists(t.Path("other.log")));
}

TEST_F(LogTest, UnwritableLogFolderKeepsTheRingWorking) {
    t.File("blocked", "");
    TLogQVFile log;
    log.SetLogFileName(t.Path("blocked/sub/app.log"));  // a file where a folder should be
    log.SetLogToFileLevel(3);
    log.SetLogOptions(loWriteErrFiles);
    log.SetLogFileName(t.Path("blocked/sub/app.log"));
    // The middle line is an error, so neither the main file nor the error file can be opened for
    // it, yet all three lines must reach the ring.
    for (int i = 0; i < 3; ++i) log.Log(nullptr, i == 1 ? 112 : 0, "line " + std::to_string(i));
    auto lines = log.LastLinesList();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("line 2"), std::string::npos);
    log.FinishLog();
}

TEST_F(LogTest, WritersRotateIntoLogBak) {
    auto log = FileLog(3);
    EXPECT_EQ(log->CFLogFile().BakDir(), t.Path("LogBak/"));
    EXPECT_EQ(log->CFLogFile().BakSize(), 4000000u);
    log->Log(nullptr, 0, "x");
    // The current file moves into LogBak, so app.log is gone until the next write.
    log->BakNow(false);
    EXPECT_FALSE(fs::exists(t.Path("app.log")));
    EXPECT_FALSE(fs::is_empty(t.Path("LogBak")));
}

TEST_F(LogTest, ReentrantCallOnTheSameThreadIsDropped) {
    auto log = FileLog(3);
    int calls = 0;
    log->OnLogToFile = [&](Sender, int, const std::string&) {
        ++calls;
        log->Log(nullptr, 0, "from inside");  // would deadlock or recurse
    };
    log->Log(nullptr, 0, "outside");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FileLines().size(), 1u);
}

TEST_F(LogTest, MutedLogLetsErrorsThroughOnlyWhenAllowed) {
    auto log = FileLog(3);
    log->DisableLogTemporary();
    log->DisableLogTemporary();
    // Muting is counted: two calls to disable and one to enable still leave the log muted.
    log->EnableTemporaryDisabledLog();
    log->Log(nullptr, 112, "muted");
    log->SetLogRuntimeOptions(lrtoAllowErrors);
    log->Log(nullptr, 112, "allowed");
    log->Log(nullptr, 0, "still muted");
    log->EnableTemporaryDisabledLog();
    log->EnableTemporaryDisabledLog();  // never below 0
    log->Log(nullptr, 0, "open");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("allowed"), std::string::npos);
    EXPECT_NE(lines[1].find("open"), std::string::npos);
}

class VectorLink : public TLogStringsLink {
public:
    size_t Count() const override { return lines.size(); }
    void Add(const std::string& line) override { lines.push_back(line); }
    // n must not be more than Count(), because erasing past the end is undefined.
    void DeleteFirst(size_t n) override { lines.erase(lines.begin(), lines.begin() + static_cast<long>(n)); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

TEST_F(LogTest, LinkedListGetsDisplayLinesAfterInitAndIsCutAtItsMaximum) {
    TLogQVLines log;
    VectorLink link;
    // The log is given the address of link, which is destroyed before log because it is declared
    // later. Detaching it at the end of the test leaves no dangling pointer behind.
    log.SetLogStringsLink(&link);
    log.Log(nullptr, 0, "before init");
    EXPECT_TRUE(link.lines.empty());
    log.LogInitInitialized = true;
    log.LogStringsMaxLInes = 100;
    for (int i = 0; i < 100; ++i) log.Log(nullptr, 0, "line " + std::to_string(i));
    EXPECT_EQ(link.lines.size(), 100u);
    EXPECT_TRUE(std::regex_match(link.lines[0], std::regex(R"(\d{6} \d{3} \d{5} line 0)"))) << link.lines[0];
    log.Log(nullptr, 0, "one more");
    ASSERT_EQ(link.lines.size(), 1u);  // 100 or less: emptied first
    log.LogStringsMaxLInes = 1000;
    link.lines.clear();
    for (int i = 0; i < 1000; ++i) log.Log(nullptr, 0, "x");
    EXPECT_EQ(link.lines.size(), 1000u);
    log.Log(nullptr, 0, "newest");
    // With a larger maximum just a part of the list, the oldest lines, is dropped, and the newest
    // line stays at the end.
    EXPECT_LT(link.lines.size(), 1000u);
    EXPECT_NE(link.lines.back().find("newest"), std::string::npos);
    // With loLogStringsNoDisplay a linked list takes the display's place.
    log.SetLogOptions(loLogStringsNoDisplay);
    EXPECT_FALSE(log.ShouldDisplay(3, 0));
    log.SetLogStringsLink(nullptr);
    EXPECT_TRUE(log.ShouldDisplay(3, 0));
}

TEST_F(LogTest, RingKeepsTheLastLines) {
    TLogQVLines log;
    log.SetLastLogLinesCount(3);
    for (int i = 0; i < 5; ++i) log.Log(nullptr, 0, "n" + std::to_string(i));
    auto lines = log.LastLinesList();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" n2"), std::string::npos);
    // Three lines are joined by two line ends, with none after the last. The argument true also
    // empties the ring.
    std::string joined = log.GetLastLines(true);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), 2);
    EXPECT_TRUE(log.LastLinesList().empty());
    log.SetLastLogLinesCount(0);
    log.Log(nullptr, 0, "kept nowhere");
    EXPECT_TRUE(log.LastLinesList().empty());
}

// Each row sets all four inputs on the one log object, so no row depends on the one before.
// dllErrorsOnly goes by the code and shows even a line of level 9, dllIfLogToFile needs a file
// level above 0, and the console rule still hides level 6. The last member defaults to false, so
// only rows with a console give it.
TEST_F(LogTest, ShouldDisplayRules) {
    TLogQVBase log;
    struct Case {
        TDisplayLogLines rule;
        uint8_t level;
        int code;
        bool init;
        int fileLevel;
        bool expected;
        bool console = false;
    } cases[] = {
        {dllNever, 3, 0, true, 3, false},      {dllAlways, 3, 0, false, 0, true},
        {dllAlways, 6, 0, false, 0, false},    {dllAlwaysNoInit, 3, 0, false, 0, false},
        {dllAlwaysNoInit, 3, 0, true, 0, true}, {dllIfLogToFile, 3, 0, true, 0, false},
        {dllIfLogToFile, 3, 0, true, 3, true},  {dllIfIsConsole, 3, 0, true, 3, false},
        {dllIfIsConsole, 3, 0, true, 0, true, true}, {dllIfIsConsole, 6, 0, true, 0, false, true},
        {dllErrorsOnly, 9, 112, true, 0, true}, {dllErrorsOnly, 3, 0, true, 3, false},
    };
    for (const auto& c : cases) {
        log.SetDisplayLogLines(c.rule);
        log.LogInitInitialized = c.init;
        log.ConsoleProgram = c.console;
        log.SetLogToFileLevel(static_cast<uint8_t>(c.fileLevel));
        EXPECT_EQ(log.ShouldDisplay(c.level, c.code), c.expected) << int(c.rule) << " " << int(c.level);
    }
}

TEST_F(LogTest, SettingsFromTheIniAndTheCommandLine) {
    t.File("set.ini",
           "[General]\nLogLocation=logs\\\nLogFileNameSuffix=S\nDisplayLogLines=7\nLogFileCacheWriteLen=800\n"
           "LogAutodeleteOlderThan=0\nWriteErrFiles=1\nWriteTimeInterval=250\nLastLogLinesCount=5\n"
           "LogToFileLevel=8\n");
    {
        TLogQVWin log;
        // Set beforehand, because an invalid value in the ini must leave the earlier rule in
        // place.
        log.SetDisplayLogLines(dllErrorsOnly);
        log.LoadSettings(t.Path("set.ini"), true, true);
        EXPECT_EQ(log.DisplayLogLines(), dllErrorsOnly);  // 7 is no value
        EXPECT_EQ(log.LogCacheSize(), 800);
        EXPECT_EQ(log.AutodeleteOlderThan, 0);
        EXPECT_TRUE(log.LogOptions() & loWriteErrFiles);
        EXPECT_EQ(log.WriteTimeInterval, 250);
        EXPECT_EQ(log.LastLogLinesCount(), 5);
        EXPECT_EQ(log.LogToFileLevel(), 8);
        // The relative folder is taken from the program's folder, its backslash becomes the
        // platform's delimiter, and the suffix goes between name and extension.
        EXPECT_EQ(log.LogFileName(), ProgramDir() + "logs" + kPathDelimiter + ProgramName() + ".S.log");
        EXPECT_EQ(log.ErrLogFileNameWithPath(), ProgramDir() + "logs" + kPathDelimiter + ProgramName() + ".S.err.log");
        EXPECT_TRUE(log.FirstLogSetDone());
        log.SetLogFileName("");  // write nothing beside the test program
    }
    // The command line overrides the ini: the file name replaces the location and suffix, and
    // cache size 0 replaces 800.
    ResetCmdLineQV("tresorio /logfilename:" + t.Path("cmd.log") + " /logcachesize=0 /debugstd /nodebug");
    {
        TLogQVWin log;
        log.LoadSettings(t.Path("set.ini"), true, true);
        EXPECT_EQ(log.LogFileName(), t.Path("cmd.log"));
        EXPECT_EQ(log.LogCacheSize(), 0);
        EXPECT_EQ(log.LogToFileLevel(), 0);  // nodebug wins
    }
    ResetCmdLineQV("tresorio /debug");
    {
        TLogQVWin log;
        log.LoadSettings(t.Path("set.ini"), true, false);
        EXPECT_TRUE(log.DebugForced());
        EXPECT_EQ(log.EffectiveFileLevel(), 9);
        EXPECT_NE(log.GetLastLines(false).find("-debug, LOG Debug Forced"), std::string::npos);
    }
}

TEST_F(LogTest, ClearLogBeforeDeletesTheOldFile) {
    t.File("app.log", "old content\r\n");
    ResetCmdLineQV("tresorio /CLEARLOGBEFORE");
    // FileLog sets the file name, and that step deletes the old file before any line is logged.
    auto log = FileLog(3);
    EXPECT_FALSE(fs::exists(t.Path("app.log")));
    ResetCmdLineQV("tresorio /BAKLOGBEFORE");
    t.File("other.log", "old\r\n");
    // Giving the log another name runs the check again, now with the switch that keeps the old
    // file in LogBak.
    log->SetLogFileName(t.Path("other.log"));
    EXPECT_FALSE(fs::exists(t.Path("other.log")));
    EXPECT_FALSE(fs::is_empty(t.Path("LogBak")));
}

TEST_F(LogTest, GlobalLogWithoutRegistrationKeepsLinesAndRegistrationReplacesIt) {
    ResetGlobalLog();
    GlobalLogClearLastLines();
    GlobalLog(nullptr, 0, "to the plain log");
    ASSERT_FALSE(GlobalLogLastLines().empty());
    EXPECT_NE(GlobalLogLastLines().back().find("to the plain log"), std::string::npos);

    auto log = std::make_unique<TLogQVWin>();
    // SetGlobalLog takes over the ownership, so this pointer is good only until ResetGlobalLog.
    TLogQVWin* raw = log.get();
    SetGlobalLog(std::move(log));
    EXPECT_EQ(&GetLog(), raw);
    raw->SetLogFileName(t.Path("global.log"));
    raw->SetLogToFileLevel(3);
    GlobalLogSetCacheSize(5000);
    GlobalLog(nullptr, 0, "cached");
    GlobalLogNoDisplay(nullptr, 0, "file only");
    // A detail line is not written at file level 3, which leaves two lines in the file after the
    // flush.
    GlobalLogP(nullptr, 0, "detail");
    EXPECT_FALSE(fs::exists(t.Path("global.log")));
    GlobalLogFlush();
    auto lines = Lines(ReadAll(t.Path("global.log")));
    EXPECT_EQ(lines.size(), 2u);
    raw->SetLogFileName("");
    ResetGlobalLog();
}

TEST_F(LogTest, ExceptionLine) {
    ScopedFakeClock clock;  // the second line's delta is then exactly 00000
    auto log = FileLog(3);
    log->LogException(nullptr, std::runtime_error("boom"), "While packing", 0);
    // A text of blanks alone is left out, so the class name follows the delta directly.
    log->LogException(nullptr, std::logic_error("bad"), "  ", 0);
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" While packing runtime_error boom"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 00000 logic_error bad"), std::string::npos) << lines[1];
}

TEST_F(LogTest, FourThreadsLoseNoLineAndKeepEveryLineWhole) {
    auto log = FileLog(3);
    // The cache holds far less than the 100000 lines, so it is written out many times while the
    // threads are logging.
    log->SetLogCacheSizeEx(64 * 1024, false);
    constexpr int kThreads = 4, kPerThread = 25000;
    const std::string payload(60, '#');
    std::vector<std::thread> threads;
    // th is copied into each thread, since the loop goes on changing it while the threads run; the
    // rest is shared by reference.
    for (int th = 0; th < kThreads; ++th)
        threads.emplace_back([&, th] {
            for (int i = 0; i < kPerThread; ++i)
                log->Log(nullptr, 0, "T" + std::to_string(th) + "-" + std::to_string(i) + "-" + payload);
        });
    for (auto& th : threads) th.join();
    log->WriteNowAll();
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), size_t(kThreads * kPerThread));
    std::set<std::string> seen;
    // The full prefix and exactly 60 signs must match, so a line that was cut or mixed with
    // another one fails.
    const std::regex whole(R"(\d{8} \d{6} \d{3} \d{5,} (T\d-\d+)-#{60})");
    std::smatch m;
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        seen.insert(m[1]);
    }
    // The count alone would miss one line lost and another written twice; the set of thread and
    // line numbers shows that too.
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));
}

}  // namespace
}  // namespace tresorio
