// How an action ended, as the system's event log receives it: the kind and
// text of an entry by the result, and the one entry a real action writes
// through its job, naming the action, its file and the first reason.
#include "app/action_outcome.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line_mode.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "framework/dialogs.h"
#include "platform/path.h"
#include "support/discoverable_installation.h"
#include "support/recording_dialogs.h"
#include "support/recording_view.h"

namespace tresorio {
namespace {

struct OutcomeCase {
    TOpResult result;
    const char* reason;
    TEventKind kind;
    const char* text;
};

TEST(ActionOutcomeTest, KindAndTextFollowTheResult) {
    const OutcomeCase cases[] = {
        {TOpResult::orDone, "", TEventKind::ekInformation, "Zálohovat do souboru „D:\\z.7z“: Dokončeno."},
        // Done, but something went wrong on the way (the services did not start again).
        {TOpResult::orDone, "[112]:Nelze spustit službu", TEventKind::ekWarning,
         "Zálohovat do souboru „D:\\z.7z“: Dokončeno. [112]:Nelze spustit službu"},
        {TOpResult::orCancelled, "Přerušeno uživatelem.", TEventKind::ekWarning,
         "Zálohovat do souboru „D:\\z.7z“: Přerušeno uživatelem."},
        {TOpResult::orFailed, "Chyba: cílová složka D:\\ neexistuje.", TEventKind::ekError,
         "Zálohovat do souboru „D:\\z.7z“: Chyba při provádění. Chyba: cílová složka D:\\ neexistuje."},
        {TOpResult::orFailed, "", TEventKind::ekError, "Zálohovat do souboru „D:\\z.7z“: Chyba při provádění."},
    };
    for (const OutcomeCase& c : cases) {
        const TActionOutcome o = ActionOutcome(ActionSubject("Zálohovat do souboru", "D:\\z.7z"), c.result, c.reason);
        EXPECT_EQ(o.kind, c.kind) << c.text;
        EXPECT_EQ(o.text, c.text);
    }
    EXPECT_EQ(ActionSubject("Ověřit zálohu", ""), "Ověřit zálohu");
}

class ActionOutcomeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWinMessages(std::make_unique<test::RecordingDialogs>(dialogs));
        SetActionOutcomeReceiver([this](const TActionOutcome& o) { outcomes.push_back(o); });
    }
    void TearDown() override {
        SetActionOutcomeReceiver({});
        UnregisterWinMessages();
    }
    bool PaneHas(const std::string& line) const {
        for (const std::string& l : view.Lines())
            if (l == line) return true;
        return false;
    }

    test::ProgramFolder folder;
    test::DiscoverableInstallation install{folder};
    test::RecordingDialogs::Shared dialogs;
    test::RecordingView view;
    TKorviTresorio presenter{view};
    std::vector<TActionOutcome> outcomes;
};

TEST_F(ActionOutcomeRunTest, AFailedBackupWritesOneErrorWithItsFileAndFirstReason) {
    TActionRequest request;
    request.action = waBackupToFile;
    request.targetFile = folder.Tree().Path("chybi") + "/x.7z";
    EXPECT_EQ(RunGoCommand(presenter, request), TOpResult::orFailed);
    // One entry for the action: the check for an unfinished restore found none and writes none.
    ASSERT_EQ(outcomes.size(), 1u) << view.text;
    EXPECT_EQ(outcomes[0].kind, TEventKind::ekError);
    // The file as the backup names it: in the system's own delimiters.
    const std::string head = "Zálohovat do souboru „" + NormalizePath(request.targetFile) + "“: Chyba při provádění. ";
    ASSERT_EQ(outcomes[0].text.rfind(head, 0), 0u) << outcomes[0].text;
    // The reason is the line the pane showed.
    EXPECT_TRUE(PaneHas(outcomes[0].text.substr(head.size()))) << outcomes[0].text << "\n" << view.text;
}

TEST_F(ActionOutcomeRunTest, ACheckOfAMissingBackupFailsWithItsReason) {
    const std::string file = folder.Tree().Path("neni.7z");
    EXPECT_EQ(RunVerifyMode(presenter, file), TOpResult::orFailed);
    ASSERT_EQ(outcomes.size(), 1u) << view.text;
    EXPECT_EQ(outcomes[0].kind, TEventKind::ekError);
    const std::string head = "Ověřit zálohu „" + file + "“: Chyba při provádění. ";
    ASSERT_EQ(outcomes[0].text.rfind(head, 0), 0u) << outcomes[0].text;
    EXPECT_TRUE(PaneHas(outcomes[0].text.substr(head.size()))) << outcomes[0].text << "\n" << view.text;
}

// The first entry of the action's TErr is the reason before any pane line.
TEST_F(ActionOutcomeRunTest, TheFirstRecordedErrorIsTheReason) {
    presenter.ErrLink().AddError(130, "první");
    presenter.ErrLink().AddError(145, "druhá");
    RunVerifyMode(presenter, folder.Tree().Path("neni.7z"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_NE(outcomes[0].text.find("Chyba při provádění. [130]:"), std::string::npos) << outcomes[0].text;
    EXPECT_NE(outcomes[0].text.find("první"), std::string::npos) << outcomes[0].text;
    EXPECT_EQ(outcomes[0].text.find("druhá"), std::string::npos) << outcomes[0].text;
}

// Infos collected on the way leave a check that was done an information.
TEST_F(ActionOutcomeRunTest, InfosAloneLeaveADoneActionAnInformation) {
    presenter.ErrLink().AddError(1, "poznámka");
    ReportActionOutcome("Ověřit zálohu", TOpResult::orDone, presenter.ErrLink());
    presenter.ErrLink().AddError(130, "chyba");
    ReportActionOutcome("Ověřit zálohu", TOpResult::orDone, presenter.ErrLink());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].kind, TEventKind::ekInformation) << outcomes[0].text;
    EXPECT_EQ(outcomes[0].text, "Ověřit zálohu: Dokončeno.");
    EXPECT_EQ(outcomes[1].kind, TEventKind::ekWarning) << outcomes[1].text;
}

}  // namespace
}  // namespace tresorio
