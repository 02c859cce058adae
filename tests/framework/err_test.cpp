// The error object: adding, showing once, counters and parking.
#include "framework/err.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/error_texts.h"
#include "platform/last_error.h"
#include "support/recording_err_handlers.h"

namespace tresorio {
namespace {

using test::RecordingErrHandlers;

// Gives each test a new TErr wired to the recording handlers. The recorded lists are static and
// the error texts are shared by the process, so SetUp empties the lists and TearDown drops the
// texts; otherwise one test's data would show up in the next.
class ErrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The built-in tables only: no override files in a folder that does not exist.
        LoadErrorTextsFrom("/nonexistent-tresorio-test/", "tresorio");
        RecordingErrHandlers::Reset();
        RecordingErrHandlers::Attach(err);
    }
    void TearDown() override { ClearErrorTexts(); }
    TErr err;
};

TEST_F(ErrTest, FileNotFoundFillsTemplateAndCodePrefix) {
    // EStr is EStrMsg with the code in front. The log handler gets code and text separately, so
    // its text carries no "[103]:". The two blanks at the end belong to the formatted result and
    // are compared as well.
    err.AddError(103, "C:\\x");
    EXPECT_EQ(err.EStrMsg(), "Soubor C:\\x nebyl nalezen  ");
    EXPECT_EQ(err.EStr(), "[103]:Soubor C:\\x nebyl nalezen  ");
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(err.ErrCounter(), 1);
    ASSERT_EQ(RecordingErrHandlers::logs.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::logs[0].code, 103);
    EXPECT_EQ(RecordingErrHandlers::logs[0].text, "Soubor C:\\x nebyl nalezen  ");
}

TEST_F(ErrTest, SmallCodesGetNoPrefix) {
    err.AddError(2, "abc");
    EXPECT_EQ(err.EStr(), "Chyba:abc  ");
}

TEST_F(ErrTest, PlainInfoIsShownAsInfo) {
    // Code 1 is collected but is no error: AddCounter rises and ErrCounter stays 0. HandleError
    // therefore sends the text to the info handler.
    err.AddError(1, "Hotovo");
    EXPECT_EQ(err.EStr(), "Hotovo");
    EXPECT_FALSE(err.IsError());
    EXPECT_TRUE(err.NoError());
    EXPECT_EQ(err.ErrCounter(), 0);
    EXPECT_EQ(err.AddCounter(), 1);
    err.HandleError();
    EXPECT_TRUE(RecordingErrHandlers::errors.empty());
    ASSERT_EQ(RecordingErrHandlers::infos.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::infos[0], "Hotovo");
}

TEST_F(ErrTest, TwoErrorsShowOnceWithTheFirstCode) {
    err.AddError(112, "A");
    err.AddError(113, "B");
    // Both texts go out in one call, joined by CRLF, under the first code, 112. Handling also
    // empties the object, which is why the second HandleError shows nothing.
    err.HandleError();
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::errors[0].code, 112);
    EXPECT_EQ(RecordingErrHandlers::errors[0].text,
              "[112]:Nelze spustit službu A  \r\n[113]:Nelze zastavit službu B  ");
    EXPECT_FALSE(RecordingErrHandlers::errors[0].getStrFromErr);
    EXPECT_EQ(err.XLastError(), 0);
    EXPECT_EQ(err.EStr(), "");
    err.HandleError();
    EXPECT_EQ(RecordingErrHandlers::errors.size(), 1u);
}

TEST_F(ErrTest, HandleErrorPutsThePrefixInFront) {
    err.AddError(104);
    // The prefix goes before the code mark, not between mark and text.
    err.HandleError("Záloha: ");
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::errors[0].text, "Záloha: [104]:Přerušeno uživatelem");
}

TEST_F(ErrTest, HandleErrorOrOkShowsDoneWhenNothingCollected) {
    err.HandleErrorOrOK();
    ASSERT_EQ(RecordingErrHandlers::infos.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::infos[0], "Dokončeno OK");
    err.HandleErrorOrOK("Záloha hotova");
    EXPECT_EQ(RecordingErrHandlers::infos[1], "Záloha hotova");
    // With an error collected, the error handler is called and the OK text is dropped, so the
    // infos stay at two.
    err.AddError(116);
    err.HandleErrorOrOK("Záloha hotova");
    EXPECT_EQ(RecordingErrHandlers::infos.size(), 2u);
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 1u);
}

TEST_F(ErrTest, LogLinesAreSingleLines) {
    // Seven breaks in different spellings each become one "|", the CRLF pair included.
    err.AddError(2, "a\r\nb\nc\rd<br>e</BR>f<br/>g<br />h");
    ASSERT_EQ(RecordingErrHandlers::logs.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::logs[0].text, "Chyba:a|b|c|d|e|f|g|h  ");
    // The last argument switches logging off for this add, so the number of log lines does not
    // change.
    err.AddError(2, "not logged", false, false);
    EXPECT_EQ(RecordingErrHandlers::logs.size(), 1u);
}

TEST_F(ErrTest, ExceptionsBecomeErrors) {
    // The true asks for showing at once, but an ExceptionQVError is just collected with its own
    // code. The std::logic_error further down is shown with the same flag.
    err.AddErrorException(ExceptionQVError(nullptr, 107, "a.7z"), "", true);
    EXPECT_EQ(err.XLastError(), 107);
    EXPECT_EQ(err.XLastErrorExtraText(), "a.7z");
    EXPECT_TRUE(RecordingErrHandlers::errors.empty());  // never handled there

    // An abort is turned into code 104, whatever text the exception carries.
    err.AddErrorException(ExceptionQVAborted(nullptr, "stop"));
    EXPECT_EQ(err.XLastError(), 104);

    // EStr joins everything collected so far, so the object must be emptied before its complete
    // text can be compared.
    err.ClearError();
    err.AddErrorException(std::runtime_error("boom"), "Zaloha");
    EXPECT_EQ(err.XLastError(), 101);
    // The extra text is built as prefix, colon, class name, blank and what(). Template 101 has no
    // placeholder, so this text is appended to it.
    EXPECT_EQ(err.XLastErrorExtraText(), "Zaloha:runtime_error boom");
    EXPECT_EQ(err.EStr(), "[101]:Chyba aplikace Zaloha:runtime_error boom ");

    err.ClearError();
    err.AddErrorException(std::logic_error("x"), "  ", true);  // a blank prefix is left out
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::errors[0].code, 101);
    EXPECT_EQ(RecordingErrHandlers::errors[0].text, "[101]:Chyba aplikace logic_error x ");
}

namespace fault {
struct DiskGone : std::runtime_error {
    DiskGone() : std::runtime_error("gone") {}
};
// The template argument must survive when the namespace is cut off: the expected name is
// "Wrapped<int>", without "fault::".
template <class T>
struct Wrapped : std::runtime_error {
    Wrapped() : std::runtime_error("w") {}
};
}  // namespace fault

// Error 101 names the class as the texts do: bare, without its namespaces.
TEST_F(ErrTest, UnexpectedExceptionsNameTheirBareClass) {
    struct Case {
        std::function<void(TErr&)> add;
        const char* extra;
    } cases[] = {
        {[](TErr& e) { e.AddErrorException(std::runtime_error("boom")); }, "runtime_error boom"},
        {[](TErr& e) { e.AddErrorException(fault::DiskGone()); }, "DiskGone gone"},
        {[](TErr& e) { e.AddErrorException(fault::Wrapped<int>()); }, "Wrapped<int> w"},
    };
    for (const Case& c : cases) {
        // Hides the fixture's err, so that each case starts from an empty object.
        TErr err;
        c.add(err);
        EXPECT_EQ(err.XLastError(), 101);
        EXPECT_EQ(err.XLastErrorExtraText(), c.extra);
    }
}

TEST_F(ErrTest, RaisedErrorsCarryTheirCode) {
    try {
        RaiseQVError(nullptr, 110, "x.7z");
        // Reached just when RaiseQVError returns without throwing.
        FAIL();
    } catch (const ExceptionQVError& e) {
        EXPECT_EQ(e.ErrCode, 110);
        // what() holds the bare extra text. The readable message comes about later, when the code
        // is looked up in the error texts.
        EXPECT_STREQ(e.what(), "x.7z");
    }
    EXPECT_THROW(RaiseQVAborted(nullptr, "cancel"), ExceptionQVAborted);
}

TEST_F(ErrTest, AddGetLastErrorUsesTheSystemText) {
    SetLastErrorQV(2);
    err.AddGetLastError(nullptr, 155, "gbak");
    EXPECT_EQ(err.XLastErrorExtraText(), "gbak " + SysErrorText(2));
    // Adding the error also resets the system code to 0, and the two calls below rely on that:
    // they run with no system error pending.
    EXPECT_EQ(GetLastErrorQV(), 0);

    err.ClearError();
    // Without a system error, false means that nothing is added. With true, as below, the error is
    // added and the last argument stands in for the system text.
    err.AddGetLastError(nullptr, 155, "gbak", false, "ignored");
    EXPECT_EQ(err.XLastError(), 0);
    err.AddGetLastError(nullptr, 155, "gbak", true, "no error");
    EXPECT_EQ(err.XLastErrorExtraText(), "gbak no error");
}

TEST_F(ErrTest, SetErrorTypDispatchesByStyle) {
    err.SetErrorTyp(TSetErrorStyle::sesMsgError, nullptr, 113, "svc");
    err.SetErrorTyp(TSetErrorStyle::sesMsgErrorInfo, nullptr, 113, "svc");
    err.SetErrorTyp(TSetErrorStyle::sesMsgInfo, nullptr, 113, "info");
    err.SetErrorTyp(TSetErrorStyle::sesLogOnly, nullptr, 113, "a\r\nb");
    err.SetErrorTyp(TSetErrorStyle::sesNone, nullptr, 113, "none");
    // The five styles above bypass the collection: they go straight to a handler or, with sesNone,
    // to none. AddCounter therefore stays 0.
    EXPECT_EQ(err.AddCounter(), 0);
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 2u);
    EXPECT_EQ(RecordingErrHandlers::errors[0].code, 113);
    // True tells the handler that it got a raw code and extra text; after HandleError the flag is
    // false and the text is already formatted. sesMsgErrorInfo uses the same handler, but with
    // code 1.
    EXPECT_TRUE(RecordingErrHandlers::errors[0].getStrFromErr);
    EXPECT_EQ(RecordingErrHandlers::errors[1].code, 1);
    EXPECT_EQ(RecordingErrHandlers::infos, std::vector<std::string>{"info"});
    ASSERT_EQ(RecordingErrHandlers::logs.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::logs[0].text, "a|b");

    // Collects and handles in one call, so a third box appears and the object is empty afterwards.
    err.SetErrorTyp(TSetErrorStyle::sesAddErrorAndHandle, nullptr, 113, "svc");
    EXPECT_EQ(RecordingErrHandlers::errors.size(), 3u);
    EXPECT_EQ(err.XLastError(), 0);
}

TEST_F(ErrTest, BackupAndRestoreParkTheState) {
    err.AddError(112, "A");
    TErrBackupData parked;
    // Moves the state out instead of copying it: the object is empty at once and can collect for
    // itself in the meantime.
    err.BackupError(parked);
    EXPECT_EQ(err.XLastError(), 0);
    EXPECT_EQ(err.EStr(), "");
    err.AddError(113, "B");
    EXPECT_EQ(err.XFirstError(), 113);
    // What was collected while parked gives way to the parked state.
    err.RestoreError(parked);
    EXPECT_EQ(err.XFirstError(), 112);
    EXPECT_EQ(err.XLastError(), 112);
    EXPECT_EQ(err.EStr(), "[112]:Nelze spustit službu A  ");
    // The count is 1 and not 2, because B was replaced and not merged in.
    EXPECT_EQ(err.ErrCounter(), 1);
}

TEST_F(ErrTest, AppDefaultHandlersAreCopiedOnCreate) {
    SetAppErrorHandlers(RecordingErrHandlers::OnError, RecordingErrHandlers::OnInfo, RecordingErrHandlers::OnLog);
    // The handlers are taken over at construction, so the order matters: owned is created while
    // they are set, bare after they were cleared.
    TErr owned(ecoAssignDefaultMessages);
    owned.AddError(130, "", true);
    ASSERT_EQ(RecordingErrHandlers::errors.size(), 1u);
    EXPECT_EQ(RecordingErrHandlers::errors[0].text, "[130]:Aplikace je již spuštěna!");
    SetAppErrorHandlers(nullptr, nullptr, nullptr);
    TErr bare(ecoAssignDefaultMessages);
    bare.AddError(130, "", true);  // no handlers: collects and clears quietly
    EXPECT_EQ(bare.XLastError(), 0);
}

TEST_F(ErrTest, OnAddErrorSeesEveryAdd) {
    std::vector<int> seen;
    // The callback also sees code 2, which gets no code prefix in its text.
    err.SetOnAddError([&](Sender, int code, const std::string&, bool, bool) { seen.push_back(code); });
    err.AddError(2, "a");
    err.AddError(103, "b");
    EXPECT_EQ(seen, (std::vector<int>{2, 103}));
}

}  // namespace
}  // namespace tresorio
