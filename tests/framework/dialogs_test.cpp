/*
 * Exercises the dialog layer by swapping its surroundings: a recording handler takes the place of
 * the message boxes, and two hooks collect the log lines and the calls made before an error box. A
 * call goes either to the registered handler, which logs "[MB:VW:", or, for a kind without one, to
 * an automatic answer that logs "[MB:EV:". Handler, hooks, task bar and application title are
 * process-wide, so the fixture sets and clears most of them around each test. The later tests need
 * no fixture: they check the preparation of box texts, titles, timeouts and file filters directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/fake_progress_views.h"
#include "framework/app_title.h"
#include "framework/dialogs.h"
#include "framework/file_filter.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "support/recording_dialogs.h"

namespace tresorio {
namespace {

using test::RecordingDialogs;

struct Logged {
    int code;
    std::string text;
};
// Grows by one entry for each logged call, so tests read it by index in call order or take back()
// for the latest.
std::vector<Logged> gLogged;
void CaptureLog(Sender, int code, const std::string& text) { gLogged.push_back({code, text}); }
int gBeforeError = 0;
void CountBeforeError() { ++gBeforeError; }

class DialogsTest : public ::testing::Test {
protected:
    // Starts from no handler and empty captures, so a test that does not call Register sees the
    // automatic answers.
    void SetUp() override {
        UnregisterWinMessages();
        gLogged.clear();
        gBeforeError = 0;
        SetDialogLogHooks(CaptureLog, CountBeforeError);
    }
    // The handler writes into `shared`, a member of this fixture, so it has to be unregistered
    // before the fixture is destroyed. The hooks and the task bar pointer are dropped too, so
    // nothing set here reaches the next test.
    void TearDown() override {
        UnregisterWinMessages();
        SetDialogLogHooks(nullptr, nullptr);
        SetTaskBarProgress(nullptr);
    }
    // Kinds left out of the mask stay without a handler and keep answering automatically.
    void Register(unsigned kinds = kAllDialogKinds) {
        RegisterWinMessages(std::make_unique<RecordingDialogs>(shared), kinds);
    }
    RecordingDialogs::Shared shared;
};

TEST_F(DialogsTest, WithoutHandlerEveryCallTakesItsDefaultAndLogsIt) {
    // The line ends in the answer as ":1" or ":0"; MsgInfo has no answer and so no such ending.
    // Both "\r\n" and a bare "\n" become a single "|": "a\r\nb" is logged as "a|b".
    struct Case {
        const char* name;
        std::function<bool()> call;
        bool result;
        std::string line;
    } cases[] = {
        {"OC", [] { return MsgBoxOC(nullptr, "Pokračovat?", true); }, true, "[MB:EV:OC:auto:auto]Pokračovat?:1"},
        {"OC no", [] { return MsgBoxOC(nullptr, "a\r\nb", false); }, false, "[MB:EV:OC:auto:auto]a|b:0"},
        {"OCErr", [] { return MsgBoxOCErr(nullptr, "x", true); }, true, "[MB:EV:OCErr:auto:auto:auto]x:1"},
        {"YN", [] { return MsgBoxYN(nullptr, "Obnovit data", true); }, true, "[MB:EV:YN:auto:auto:auto]Obnovit data:1"},
        {"YNErr", [] { return MsgBoxYNErr(nullptr, "x\ny", false); }, false, "[MB:EV:YNErr:auto:auto:auto]x|y:0"},
        {"Info", [] { MsgInfo(nullptr, "Hotovo"); return true; }, true, "[MB:EV:OK:auto:auto]Hotovo"},
    };
    for (const Case& c : cases) {
        gLogged.clear();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // ASSERT rather than EXPECT: with no line captured, gLogged[0] below would read past the
        // end.
        ASSERT_EQ(gLogged.size(), 1u) << c.name;
        EXPECT_EQ(gLogged[0].text, c.line) << c.name;
        EXPECT_EQ(gLogged[0].code, 0) << c.name;
    }
    EXPECT_EQ(gBeforeError, 0);  // nothing was shown
}

TEST_F(DialogsTest, AutomaticErrorInputAndPlatformBoxLines) {
    MsgError(nullptr, 130, "Aplikace je již spuštěna!");
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_EQ(gLogged[0].code, 130);
    EXPECT_EQ(gLogged[0].text, "[MB:EV:ERR:auto:auto]Aplikace je již spuštěna!");

    std::string value = "beze změny";
    // Without a handler the query reports false and leaves the caller's string as it was. The log
    // line holds the caption and the prompt, not the value.
    EXPECT_FALSE(InputQueryEx(nullptr, "Heslo", "Zadejte heslo", "", value));
    EXPECT_EQ(value, "beze změny");
    EXPECT_EQ(gLogged[1].text, "[MB:EV:IB:auto:auto:auto]Heslo/Zadejte heslo:0");

    // The answer is the 6 passed in, and the line ends with that number. This kind is marked VW
    // even when no handler is registered.
    EXPECT_EQ(MsgBoxUni(nullptr, "Text", "T", 6, 4), 6);
    EXPECT_EQ(gLogged[2].text, "[MB:VW:UNI:auto]Text 6");

    std::string chosen = "old";
    EXPECT_FALSE(OpenFileDialog(nullptr, "7z", chosen));
    EXPECT_EQ(chosen, "old");
}

TEST_F(DialogsTest, AutomaticLinesGoToTheGlobalLogByDefault) {
    // Removing the hooks sends the lines back to the global log. Its remembered lines are cleared
    // first, so that a match can only come from the call below.
    SetDialogLogHooks(nullptr, nullptr);
    GlobalLogClearLastLines();
    MsgBoxOC(nullptr, "Spustit aplikaci tresorio?", true);
    bool found = false;
    for (const auto& line : GlobalLogLastLines())
        if (line.find("[MB:EV:OC:auto:auto]Spustit aplikaci tresorio?:1") != std::string::npos) found = true;
    EXPECT_TRUE(found);
}

TEST_F(DialogsTest, HandlerShowsQuestionsWithTheDefaultButtonAndLogsTheAnswer) {
    Register();
    // With no answer queued the recorder returns the default button, so a default of false comes
    // back as false and is logged as ":0".
    EXPECT_FALSE(MsgBoxYN(nullptr, "Smazat?", false));
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_FALSE(shared.boxes[0].defaultIsOk);  // No is the default
    EXPECT_EQ(shared.boxes[0].buttons, TMsgBoxButtons::mbbYesNo);
    EXPECT_EQ(gLogged.back().text, "[MB:VW:YN:auto]Smazat?:0");

    EXPECT_TRUE(MsgBoxYN(nullptr, "Smazat?", true));
    EXPECT_TRUE(shared.boxes[1].defaultIsOk);
    EXPECT_EQ(gLogged.back().text, "[MB:VW:YN:auto]Smazat?:1");

    // A queued answer beats the default and serves one box only: this question returns false,
    // while the next ones answer their default of true again.
    shared.answers = {false};
    EXPECT_FALSE(MsgBoxOC(nullptr, "OK?", true));
    EXPECT_EQ(gLogged.back().text, "[MB:VW:OC:auto]OK?:0");
    EXPECT_EQ(gBeforeError, 0);

    MsgBoxOCErr(nullptr, "e", true);
    EXPECT_EQ(gLogged.back().text, "[MB:VW:OCERR:auto]e:1");
    MsgBoxYNErr(nullptr, "e", true);
    EXPECT_EQ(gLogged.back().text, "[MB:VW:YNERR:auto]e:1");
    // The before-error hook ran for the two Err questions only. MsgError below makes it three,
    // while MsgInfo adds nothing.
    EXPECT_EQ(gBeforeError, 2);

    MsgInfo(nullptr, "i");
    EXPECT_EQ(gLogged.back().text, "[MB:VW:OK]i");
    EXPECT_EQ(shared.boxes.back().title, "Info...");
    MsgError(nullptr, 145, "Nedostatek místa", "", false, false);
    EXPECT_EQ(gLogged.back().text, "[MB:VW:ERR]Nedostatek místa");
    EXPECT_EQ(gLogged.back().code, 145);
    EXPECT_EQ(shared.boxes.back().title, "Chyba...");
    EXPECT_EQ(gBeforeError, 3);
}

// The "[MB:" line carries the text the box was given, its line breaks as
// "|": never the cut or wrapped form the box shows.
TEST_F(DialogsTest, LogLineCarriesTheWholeTextUnwrapped) {
    Register();
    const std::string longLine = std::string(100, 'a') + " " + std::string(100, 'b');  // wrapped in the box
    std::string longText;
    for (int i = 0; i < 1200; ++i) longText += i % 2 ? "č" : "a";  // cut in the box
    // The third row holds "<br>", which stays as typed in the log although the box would turn it
    // into a line break; only real line breaks become "|".
    struct Case {
        std::function<void(const std::string&)> show;
        std::string text, logged;
    } cases[] = {
        {[](const std::string& t) { MsgError(nullptr, 0, t, "", false, false); }, longLine, "[MB:VW:ERR]" + longLine},
        {[](const std::string& t) { MsgInfo(nullptr, t); }, longText, "[MB:VW:OK]" + longText},
        {[](const std::string& t) { MsgError(nullptr, 0, t, "", false, false); }, "a\r\nb\nc<br>d",
         "[MB:VW:ERR]a|b|c<br>d"},
    };
    for (const Case& c : cases) {
        c.show(c.text);
        EXPECT_EQ(gLogged.back().text, c.logged);
    }
    EXPECT_NE(shared.boxes[0].text, longLine);  // the box itself still wraps
}

TEST_F(DialogsTest, ErrKindsFallBackToThePlainHandler) {
    // Only the plain OC kind is registered. An OCErr question then goes to that handler and
    // arrives as dkOC, while YNErr has no plain YN handler to fall back to.
    Register(DialogKindBit(dkOC));
    EXPECT_TRUE(DialogHandlerRegistered(dkOCErr));
    EXPECT_FALSE(DialogHandlerRegistered(dkYNErr));
    MsgBoxOCErr(nullptr, "x", true);
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].kind, dkOC);
}

TEST_F(DialogsTest, MessagesOnlyHandlerLeavesQuestionsAutomatic) {
    Register(kMessageDialogKinds);
    EXPECT_TRUE(MsgBoxYN(nullptr, "Obnovit?", true));
    EXPECT_TRUE(shared.boxes.empty());
    EXPECT_EQ(gLogged.back().text, "[MB:EV:YN:auto:auto:auto]Obnovit?:1");
    MsgInfo(nullptr, "i");
    EXPECT_EQ(shared.boxes.size(), 1u);
    // After this the same MsgInfo is answered automatically, so the count of recorded boxes stays
    // at 1.
    UnregisterWinMessages();
    MsgInfo(nullptr, "i");
    EXPECT_EQ(shared.boxes.size(), 1u);
}

TEST_F(DialogsTest, NestedBoxesKeepTheTaskBarStateUntilTheOuterCloses) {
    test::FakeTaskBar taskBar;
    SetTaskBarProgress(&taskBar);
    // Puts the bar into tbsNormal, the state it has to return to once the outer box closes.
    TaskBarSetProgress(3, 10);
    Register();
    int innerCount = 0;
    // Runs while the outer question is open, so the error box is opened as a nested one. The count
    // read after it is 1: the outer box alone.
    shared.inside = [&] {
        MsgError(nullptr, 1, "vnořená", "", false, false);
        innerCount = DialogNestingCount();
        EXPECT_EQ(taskBar.state, TTaskBarState::tbsPaused);  // still the outer box's state
    };
    MsgBoxYN(nullptr, "vnější", true);
    EXPECT_EQ(innerCount, 1);  // the inner box had closed again
    EXPECT_EQ(DialogNestingCount(), 0);
    EXPECT_EQ(taskBar.state, TTaskBarState::tbsNormal);
    // One entry from the progress call, one from opening the outer box and one from closing it.
    // The nested error box adds none, or tbsError would stand in the middle.
    std::vector<TTaskBarState> expected = {TTaskBarState::tbsNormal, TTaskBarState::tbsPaused,
                                           TTaskBarState::tbsNormal};
    EXPECT_EQ(taskBar.states, expected);

    taskBar.states.clear();
    // Opened on its own, an OC box shows tbsError, where the YN box above showed tbsPaused.
    MsgBoxOC(nullptr, "x", true);
    expected = {TTaskBarState::tbsError, TTaskBarState::tbsNormal};
    EXPECT_EQ(taskBar.states, expected);
}

TEST_F(DialogsTest, NestingCountIsRestoredWhenTheHandlerThrows) {
    Register();
    // The count has to go down during unwinding as well. Left at 1, it would make each later box
    // look nested.
    shared.inside = [] { throw std::runtime_error("boom"); };
    EXPECT_THROW(MsgBoxOC(nullptr, "x", true), std::runtime_error);
    EXPECT_EQ(DialogNestingCount(), 0);
}

TEST_F(DialogsTest, FileChooserRequestCarriesFilterDefaultsAndTrimmedAnswer) {
    class Chooser : public RecordingDialogs {
    public:
        using RecordingDialogs::RecordingDialogs;
        bool ShowFileDialog(const TFileDialogRequest& r, std::string& chosen) override {
            // Keeps a copy, so the test can inspect the request after the call has returned.
            request = r;
            chosen = "  /zalohy/x.7z \n";
            return true;
        }
        TFileDialogRequest request;
    };
    auto chooser = std::make_unique<Chooser>(shared);
    // The registration takes ownership of the chooser; this plain pointer stays usable until the
    // handler is unregistered in TearDown.
    Chooser* c = chooser.get();
    RegisterWinMessages(std::move(chooser));
    std::string chosen;
    ASSERT_TRUE(OpenFileDialog(nullptr, "7z;zip", chosen, "", fdoMustExist));
    EXPECT_EQ(chosen, "/zalohy/x.7z");
    EXPECT_EQ(c->request.title, "Vyber soubor:");
    EXPECT_EQ(c->request.defaultExt, "7z");
    EXPECT_TRUE(c->request.mustExist);
    EXPECT_FALSE(c->request.save);
    // Each option sets its own field: asking for the overwrite prompt does not also demand an
    // existing path. That takes the second flag, as in the next call.
    ASSERT_TRUE(SaveFileDialog(nullptr, "fbk", chosen, "", fdoOverwritePrompt, "Uložit"));
    EXPECT_TRUE(c->request.overwritePrompt);
    EXPECT_FALSE(c->request.pathMustExist);
    ASSERT_TRUE(SaveFileDialog(nullptr, "7z", chosen, "", fdoOverwritePrompt | fdoPathMustExist, "Uložit"));
    EXPECT_TRUE(c->request.pathMustExist);
    EXPECT_EQ(c->request.title, "Uložit");
}

// --- text preparation ---

TEST(DialogTextTest, LongTextIsCutTo1000CharactersNotBytes) {
    // The whole text is 1800 bytes. A cut at 1000 bytes would end after 667 characters, so the
    // size checked below tells the two ways of counting apart.
    std::string text;
    for (int i = 0; i < 1200; ++i) text += i % 2 ? "č" : "a";
    // No blanks: wrapping leaves the single long line whole.
    TMessageBoxData box = PrepareMessageBox(dkInfo, text, "", true, "");
    EXPECT_EQ(box.text, CutToChars(text, 1000));
    EXPECT_EQ(box.text.size(), 1500u);  // 500 one-byte and 500 two-byte characters
}

TEST(DialogTextTest, HtmlBreaksInTextAndTitleBecomeLineBreaks) {
    // Four spellings of the tag, with differing case, slash and blank, each give one "\r\n".
    TMessageBoxData box = PrepareMessageBox(dkYN, "a<br/>b<BR>c</br>d<br />e", "Název<br>dva", true, "");
    EXPECT_EQ(box.text, "a\r\nb\r\nc\r\nd\r\ne");
    EXPECT_EQ(box.title, "Název\r\ndva");
}

TEST(DialogTextTest, LongLinesWrapAtBlanks) {
    // Two words with a blank make 201 characters, over the limit of 150, so the line breaks at
    // each blank. The break replaces the space or the tab.
    std::string word(100, 'x');
    std::string line = word + " " + word + "\t" + word;
    EXPECT_EQ(WrapLongLines(line, 150), word + "\r\n" + word + "\r\n" + word);
    EXPECT_EQ(WrapLongLines("short\r\nlines", 150), "short\r\nlines");
    std::string solid(200, 'y');
    EXPECT_EQ(WrapLongLines(solid, 150), solid);
}

TEST(DialogTextTest, TitlesDefaultByKind) {
    SetApplicationTitle("Tresorio");
    EXPECT_EQ(PrepareMessageBox(dkInfo, "t", "", true, "").title, "Info...");
    EXPECT_EQ(PrepareMessageBox(dkError, "t", "", true, "").title, "Chyba...");
    EXPECT_EQ(PrepareMessageBox(dkOC, "t", "", true, "").title, "Tresorio");
    EXPECT_EQ(PrepareMessageBox(dkOC, "t", "Můj", true, "").title, "Můj");
    // With no title given and no application title set, the program name is the last resort. This
    // also clears the process-wide title that the test had set.
    SetApplicationTitle("");
    EXPECT_EQ(PrepareMessageBox(dkOC, "t", "", true, "").title, ProgramName());
}

TEST(DialogTextTest, DefaultButtonAndTimeOutFromDisplayOptions) {
    // The second "#" field is the timeout in milliseconds; an empty or non-numeric one such as
    // "abc" gives 0. The options can overrule the default passed in, as "##7#2,1" does, and dkInfo
    // keeps OK as the default even when false is passed.
    struct Case {
        TDialogKind kind;
        bool def;
        const char* options;
        bool defaultIsOk;
        int timeout;
    } cases[] = {
        {dkYN, true, "", true, 0},          {dkYN, false, "", false, 0},
        {dkOC, true, "#5000", true, 5000},  {dkOC, true, "##7#2,1", false, 0},
        {dkOC, true, "x#abc##3", true, 0},  {dkInfo, false, "", true, 0},
    };
    for (const Case& c : cases) {
        TMessageBoxData box = PrepareMessageBox(c.kind, "t", "", c.def, c.options);
        EXPECT_EQ(box.defaultIsOk, c.defaultIsOk) << c.options;
        EXPECT_EQ(box.timeoutMs, c.timeout) << c.options;
    }
    // Fields count from 1. One beyond the end reads as empty, so a short option string needs no
    // trailing "#".
    EXPECT_EQ(DisplayOptionField("a#b#c", 2), "b");
    EXPECT_EQ(DisplayOptionField("a", 3), "");
    EXPECT_EQ(CountdownCaption("OK", 2500), "OK [2,5]");  // the program's decimal separator
}

// The texts the operator sees in the chooser's filter, each with its patterns.
TEST(FileFilterTest, KnownUnknownAndSeveralExtensions) {
    // Pins the size of the table of known types: adding or removing a type means changing this
    // number.
    EXPECT_EQ(KnownFileTypeCount(), 65u);
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // One extension gives one entry, with "Soubor" as the description of an unknown one. Several
    // give a leading entry with all the patterns joined by ";", then one entry each in the order
    // given.
    struct Case {
        const char* extensions;
        Entries entries;
    } cases[] = {
        {"7z", {{"Komprinovaná data 7zip", "*.7z"}}},
        {"fbk", {{"Záloha databáze Firebird", "*.fbk"}}},
        {"qqq", {{"Soubor", "*.qqq"}}},
        {"7z;zip",
         {{"Všechny podporované formáty", "*.7z;*.zip"}, {"Komprinovaná data 7zip", "*.7z"}, {"Archiv ZIP", "*.zip"}}},
    };
    for (const Case& c : cases) {
        Entries got;
        for (const TFileFilterEntry& e : BuildFileFilter(c.extensions)) got.emplace_back(e.description, e.patterns);
        EXPECT_EQ(got, c.entries) << c.extensions;
    }
    EXPECT_EQ(DefaultExtension("7z;zip"), "7z");
}

}  // namespace
}  // namespace tresorio
