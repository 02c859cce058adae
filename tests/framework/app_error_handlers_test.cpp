// The application's error and info handlers show their texts through the
// message dialogs, with the program title as caption.
#include <gtest/gtest.h>

#include <memory>

#include "framework/app_title.h"
#include "framework/dialogs.h"
#include "framework/err.h"
#include "framework/error_texts.h"
#include "framework/services.h"
#include "support/recording_dialogs.h"

namespace tresorio {
namespace {

// The handlers, title and error texts are set through free functions and outlive a single test, so
// TearDown has to undo what SetUp sets.
class AppErrorHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder does not exist, so no text file can change the messages the tests expect.
        LoadErrorTextsFrom("/nonexistent-tresorio-test/", "tresorio");
        SetApplicationTitle("Tresorio");
        SetAppErrorHandlers(AppErrorDialogHandler, AppInfoDialogHandler, nullptr);
    }
    void TearDown() override {
        SetAppErrorHandlers(nullptr, nullptr, nullptr);
        SetApplicationTitle("");
        ClearErrorTexts();
    }
    // Must stay above the services: members are initialised in the order of declaration, and the
    // dialogs are built from this record.
    test::RecordingDialogs::Shared shared;
    TScopedServices services{{.dialogs = std::make_shared<test::RecordingDialogs>(shared)}};
};

TEST_F(AppErrorHandlersTest, CollectedErrorsAreShownOnceUnchanged) {
    TErr err(ecoAssignDefaultMessages);
    err.AddError(112, "A");
    err.AddError(113, "B");
    // Both errors share one box: the code is that of the first, 112, and each line carries its own
    // code in brackets, with CR LF between them.
    err.HandleError();
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].kind, dkError);
    EXPECT_EQ(shared.boxes[0].errCode, 112);
    EXPECT_EQ(shared.boxes[0].title, "Tresorio");
    EXPECT_EQ(shared.boxes[0].text, "[112]:Nelze spustit službu A  \r\n[113]:Nelze zastavit službu B  ");
}

TEST_F(AppErrorHandlersTest, ErrorShownAtOnceIsFormatted) {
    TErr err(ecoAssignDefaultMessages);
    // Shows the box without a HandleError call, and the text has no "[103]:" in front, unlike
    // collected errors.
    err.SetErrorTyp(TSetErrorStyle::sesMsgError, nullptr, 103, "a.txt");
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].text, "Soubor a.txt nebyl nalezen  ");
}

TEST_F(AppErrorHandlersTest, InfoUsesTheInfoBox) {
    TErr err(ecoAssignDefaultMessages);
    // No error was added, so the call takes the info handler instead of the error one.
    err.HandleErrorOrOK();
    ASSERT_EQ(shared.boxes.size(), 1u);
    EXPECT_EQ(shared.boxes[0].kind, dkInfo);
    EXPECT_EQ(shared.boxes[0].title, "Tresorio");
    EXPECT_EQ(shared.boxes[0].text, "Dokončeno OK");
}

}  // namespace
}  // namespace tresorio
