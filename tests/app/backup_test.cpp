// The backup procedure over fakes: the rules (exclusions, data folder inside
// the program folder, generated names), the order of the log lines when a
// stop fails, the prefix prompt, and small real packs into temp folders.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/backup_rules.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "files/temp_dir.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/operation.h"
#include "platform/fatal_exit.h"
#include "framework/settings_registry.h"
#include "platform/process_launcher_args.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "app/action_outcome.h"
#include "support/archive_names.h"
#include "support/faulty_file_source.h"
#include "support/procedure_fixture.h"

namespace tresorio {
namespace {

// Tables check the pure rule functions first; the fixture tests then run BackupToFile,
// BackupToDirectory and the restores against a presenter, view and dialogs that record what they
// are asked. A test fills request, scripts presenter.stopResults or dialogs.answers, runs the
// procedure and compares the result, where 1 is done, 0 failed and -1 cancelled, with the pane
// lines, the stop and start counters and the files under tree. The cancel state and the fatal exit
// hook are shared by the whole process, so the tests that change them put them back before they
// end.
TEST(BackupRules, ExclusionListForTheIncludeOptions) {
    struct Case {
        bool log, err, sql, fbk;
        // The whole string is compared, so the order of the masks counts too. Each option takes
        // its own masks out: log drops *.log and .\log\*.*, err drops *.err, sql drops *.sql, and
        // fbk drops .\backup\*.* together with *.FDBBAK. *.7z stays in every row.
        const char* masks;
    } cases[] = {
        {false, false, false, false, "*.log;*.sql;*.err;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK"},
        {true, true, true, true, "*.7z"},
        {true, true, true, false, "*.7z;.\\backup\\*.*;*.FDBBAK"},  // as the form first shows them
        {true, false, false, false, "*.sql;*.err;*.7z;.\\backup\\*.*;*.FDBBAK"},
        {false, true, false, false, "*.log;*.sql;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK"},
        {false, false, true, false, "*.log;*.err;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK"},
        {false, false, false, true, "*.log;*.sql;*.err;*.7z;.\\log\\*.*"},
        {false, true, true, true, "*.log;*.7z;.\\log\\*.*"},
    };
    for (const Case& c : cases) {
        TWindowSettings inc;
        inc.IncLOG = c.log;
        inc.IncERR = c.err;
        inc.IncSQL = c.sql;
        inc.IncFBK = c.fbk;
        // The four flags are printed as digits, so a failure with 1000 points at the row that
        // includes only the logs.
        EXPECT_EQ(BackupExcludeMasks(inc), c.masks) << c.log << c.err << c.sql << c.fbk;
    }
}

// The closing slash of the program folder takes part in the comparison: /opt/Korvi/ does not lead
// /opt/KorviX/Data/, although /opt/Korvi would. Equal folders count as inside, while a data folder
// above the program folder does not.
TEST(BackupRules, DataInsideProgramComparesTheLeadingPartWithCase) {
    struct Case {
        const char* program;
        const char* data;
        bool inside;
    } cases[] = {
        {"/opt/Korvi/", "/opt/Korvi/", true},
        {"/opt/Korvi/", "/opt/Korvi/KorviData/", true},
        {"/opt/Korvi/", "/opt/KorviX/Data/", false},
        {"/opt/Korvi/", "/opt/korvi/data/", false},
        {"/opt/Korvi/", "/srv/KorviData/", false},
        {"/opt/Korvi/Data/", "/opt/Korvi/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DataInsideProgram(c.program, c.data), c.inside) << c.data;
}

TEST(BackupRules, GeneratedNames) {
    // 15 January 2024, 14:30:22.
    TDateTime at = 45306.0 + (14 * 3600 + 30 * 60 + 22) / 86400.0 + 1e-7;
    EXPECT_EQ(GeneratedBackupName("HOTEL_", "2.1.0.5", at), "HOTEL_2.1.0.5_20240115_143022.7z");
    EXPECT_EQ(GeneratedBackupName("HOTEL_", "", at), "HOTEL__20240115_143022.7z");
    EXPECT_EQ(GeneratedBackupName("", "", at), "_20240115_143022.7z");
    EXPECT_EQ(GeneratedBackupName("", "5.2.1.7", at), "5.2.1.7_20240115_143022.7z");
    // The key goes to the registry editor without its trailing delimiter.
    EXPECT_EQ(RegistryExportParams(KorviRegKeyCurrentUser(), "/p/korvireginibackup.reg"),
              "/s /e \"/p/korvireginibackup.reg\" \"HKEY_CURRENT_USER\\SOFTWARE\\Olvemark\\Korvi\"");
    EXPECT_EQ(SplitCommandLineArgs(RegistryExportParams(KorviRegKeyCurrentUser(), "/p/a b.reg")),
              (std::vector<std::string>{"/s", "/e", "/p/a b.reg", "HKEY_CURRENT_USER\\SOFTWARE\\Olvemark\\Korvi"}));
}

class BackupTest : public test::ProcedureTest {};

// The first stop succeeds and the second fails, so the pane holds two "(stop)" lines before the
// error. The start comes after the failure message and before the closing line: a backup that
// failed this late still brings the services back.
TEST_F(BackupTest, SecondStopFailingEndsWithTheLinesInTheirOrder) {
    tree.Dir("out");
    request.targetFile = tree.Path("out/x.7z");
    presenter.stopResults = {true, false};
    EXPECT_EQ(BackupToFile(), 0);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Spuštěno: Zálohovat do souboru", "(stop)", "(stop)",
                                                      "Nelze zastavit služby Korvi.", "Záloha se nepovedla!!!",
                                                      "(start 5.2.1.7)", "Chyba při provádění."}));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("out/x.7z")));
}

TEST_F(BackupTest, FirstStopFailingStillStartsTheServices) {
    tree.Dir("out");
    request.targetFile = tree.Path("out/x.7z");
    presenter.stopResults = {false};
    EXPECT_EQ(BackupToFile(), 0);
    // A failed first stop ends the attempt, so no second stop follows, yet one start is still
    // made.
    EXPECT_EQ(presenter.stops, 1);
    EXPECT_EQ(presenter.starts, 1);
    EXPECT_EQ(view.Lines().back(), "Chyba při provádění.");
}

TEST_F(BackupTest, DefaultBackupPacksBothFoldersWithoutExclusionsOrStaging) {
    std::string target = tree.Path("out/b.7z");
    tree.Dir("out");
    request.targetFile = target;
    ASSERT_EQ(BackupToFile(), 1) << view.text;
    EXPECT_EQ(Names(target), (std::vector<std::string>{kBackupBinArchive, kBackupDataArchive}));
    std::vector<std::string> lines = view.Lines();
    // These are the masks of the table row with log, err and sql included and fbk not, which is
    // why log/today.txt and trace.log are expected in the inner archives below.
    EXPECT_NE(view.text.find("Nezálohovat: *.7z;.\\backup\\*.*;*.FDBBAK\n"), std::string::npos);
    // Each OK is appended to the line of its phase when the phase ends. The services start after
    // the backup is reported complete, and "Dokončeno." closes the job only after that.
    EXPECT_NE(view.text.find("1/3 Záloha programů...OK\n2/3 Záloha dat...OK\n3/3 Kompletace zálohy...OK\n"
                             "Záloha dokončena...\n(start 5.2.1.7)\nDokončeno.\n"),
              std::string::npos)
        << view.text;
    EXPECT_EQ(presenter.starts, 1);

    // The inner archives, unpacked from the outer file.
    std::string work = BackupTempDir();
    EXPECT_EQ(Names(work + kBackupBinArchive),
              (std::vector<std::string>{"Korvi.exe", "korvi.ini", "log/today.txt"}));
    EXPECT_EQ(Names(work + kBackupDataArchive),
              (std::vector<std::string>{"Data/Server/config.xml", "trace.log"}));
}

// With the data folder inside the program folder, ".\KorviData\*.*" joins
// the exclusions after the "Nezálohovat" line, and the one list serves both
// archives.
TEST_F(BackupTest, DataInsideProgramLeavesKorviDataOutOfBothArchives) {
    using NameList = std::vector<std::string>;
    // The added mask is relative to the root of the archive being packed. With data in
    // prog/KorviData/, the program archive loses KorviData/db.fdb, and the data archive loses its
    // own KorviData/nested.fdb but keeps db.fdb. With both folders equal to prog/, the two
    // archives hold the same three files.
    struct Case {
        const char* dataFolder;
        NameList program, data;
    } cases[] = {
        {"prog/KorviData/", {"Korvi.exe", "korvi.ini", "log/today.txt"}, {"db.fdb"}},
        {"prog/", {"Korvi.exe", "korvi.ini", "log/today.txt"}, {"Korvi.exe", "korvi.ini", "log/today.txt"}},
    };
    tree.File("prog/KorviData/db.fdb", "db");
    tree.File("prog/KorviData/KorviData/nested.fdb", "nested");
    for (const Case& c : cases) {
        presenter.KorviDirDATAName = tree.Path(c.dataFolder);
        // The search below looks through the whole pane text, so a line left from the round before
        // would satisfy it.
        view.text.clear();
        // The second round finds the first round's archive under this name and must still succeed.
        request.targetFile = tree.Path("b.7z");
        ASSERT_EQ(BackupToFile(), 1) << view.text;
        EXPECT_NE(view.text.find("Nezálohovat: *.7z;.\\backup\\*.*;*.FDBBAK\n"), std::string::npos) << view.text;
        EXPECT_EQ(Names(BackupTempDir() + kBackupBinArchive), c.program) << c.dataFolder;
        EXPECT_EQ(Names(BackupTempDir() + kBackupDataArchive), c.data) << c.dataFolder;
    }
}

TEST_F(BackupTest, FailedPackLeavesNoTargetAndKeepsAnOlderFile) {
    tree.File("out/b.7z", "older");
    request.targetFile = tree.Path("out/b.7z");
    // The missing data folder makes the second phase fail, after the program archive has been
    // packed. The older file must survive that, so the target name may be touched only once the
    // new archive is complete.
    presenter.KorviDirDATAName = tree.Path("missing/");
    EXPECT_EQ(BackupToFile(), 0);
    EXPECT_EQ(test::ReadText(tree.Path("out/b.7z")), "older");
    EXPECT_EQ(view.text.find("2/3 Záloha dat...OK"), std::string::npos);
    EXPECT_EQ(view.Lines().back(), "Chyba při provádění.");
    EXPECT_EQ(presenter.starts, 1);
}

// A file another program holds: the window asks about it (here: Cancel,
// then Yes to the stop) and the backup ends as the operator's cancel; a run
// nobody can answer (tresorio-cli registers no question box) fails instead,
// naming the file and the system's reason in its error and in the event
// log's entry. Nothing is skipped: no target is written.
TEST_F(BackupTest, HeldFileIsAQuestionInTheWindowAndANamedErrorUnattended) {
    struct Case {
        const char* run;
        unsigned dialogKinds;
        int result;
        TEventKind event;
    };
    const Case cases[] = {{"window", kAllDialogKinds, -1, TEventKind::ekWarning},
                          {"unattended", kMessageDialogKinds, 0, TEventKind::ekError}};
    const std::string held = tree.Path("data/Data/Server/config.xml");
    constexpr int kIdCancel = 2;
    test::FaultyFileSource source;
    source.locked.insert(held);
    std::vector<TActionOutcome> outcomes;
    SetActionOutcomeReceiver([&](const TActionOutcome& o) { outcomes.push_back(o); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        RegisterWinMessages(std::make_unique<test::PromptDialogs>(dialogs, proposed), c.dialogKinds);
        dialogs.platformTexts.clear();
        dialogs.platformAnswers = {kIdCancel};
        dialogs.answers = {true};  // "Skutečně přerušit archivaci?" Yes
        presenter.ErrLink().ClearError();
        outcomes.clear();
        request.targetFile = tree.Path("out/b.7z");
        tree.Dir("out");
        TBackupJob job(presenter, request);
        job.SetFileSource(&source);
        EXPECT_EQ(ToInt(job.Run()), c.result) << view.text;
        EXPECT_FALSE(std::filesystem::exists(tree.Path("out/b.7z")));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].kind, c.event);
        if (c.result == -1) {
            EXPECT_EQ(dialogs.platformTexts, (std::vector<std::string>{"Nelze číst soubor " + held +
                                                                        "\r\n\r\nOpakovat?"}));
            continue;
        }
        EXPECT_TRUE(dialogs.platformTexts.empty());
        const std::string reason = "Nelze číst soubor " + held + ": " + SysErrorText(EBUSY);
        EXPECT_EQ(presenter.ErrLink().XLastErrorExtraText(), reason);
        EXPECT_NE(outcomes[0].text.find(reason), std::string::npos) << outcomes[0].text;
        EXPECT_EQ(view.Lines().back(), "Chyba při provádění.");
    }
    SetActionOutcomeReceiver({});
}

// A cancel from any source raised in any phase ends the backup: the
// services are started again, no file under the target name, the closing
// line says the operator stopped it. A cancel before packing is not forgotten.
TEST_F(BackupTest, CancelInEachPhaseEndsTheBackupWithoutATarget) {
    using Raise = void (TCancelSource::*)();
    // Pointers to members let one loop body raise each of the three kinds of cancel. With the
    // seven phases below this makes 21 backups.
    const std::pair<const char*, Raise> sources[] = {{"Zrušit", &TCancelSource::RequestCancel},
                                                     {"closing", &TCancelSource::RequestClosing},
                                                     {"Ctrl+C", &TCancelSource::Interrupt}};
    // The pane line at whose appearance the cancel is raised.
    const char* phases[] = {"Spuštěno: ", "(stop)", "Nezálohovat: ", "Záloha do: ", "1/3 Záloha programů...",
                            "2/3 Záloha dat...", "3/3 Kompletace zálohy..."};
    tree.Dir("out");
    const std::string target = tree.Path("out/x.7z");
    for (const auto& [source, raise] : sources) {
        for (const char* phase : phases) {
            SCOPED_TRACE(std::string(source) + " at " + phase);
            // A cancel left from the round before would end this backup at once, before its own
            // phase is reached.
            ProcessCancel().Reset();
            view.text.clear();
            presenter.stops = presenter.starts = 0;
            request.targetFile = target;
            bool raised = false;
            // The view calls this while the backup is running, so the cancel arrives in the middle
            // of the job. raise is a structured binding, which a lambda cannot capture by plain
            // reference before C++20, hence the copy in the capture list.
            view.onLine = [&, raise = raise, phase = phase](const std::string& line) {
                // The phases are beginnings of lines, and only the first match raises: "(stop)"
                // can appear twice in one backup, but the cancel is requested once.
                if (raised || line.rfind(phase, 0) != 0) return;
                (ProcessCancel().*raise)();
                raised = true;
            };
            EXPECT_EQ(BackupToFile(), -1) << view.text;
            // The callback refers to raised, which dies with this round, so it must not stay in
            // the view.
            view.onLine = nullptr;
            // Without this check a phase text that no longer matches any pane line would go
            // unnoticed as the reason of a failure.
            EXPECT_TRUE(raised);
            // One start is expected in each phase, even when the cancel comes with the opening
            // line, before the first stop.
            EXPECT_EQ(presenter.starts, 1);
            EXPECT_EQ(view.Lines().back(), "Přerušeno uživatelem.");
            EXPECT_EQ(view.text.find("Záloha dokončena..."), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(target));
            // The presenter serves all the rounds, and errors recorded in this one would otherwise
            // be carried into the next.
            presenter.ErrLink().ClearError();
        }
    }
    // The cancel source outlives the test, and a later backup in the same process would start out
    // cancelled.
    ProcessCancel().Reset();
}

// A fatal error while the services are stopped does not end the program
// there: the backup ends failed, the services start again, and only then
// the fatal message ends the program.
TEST_F(BackupTest, FatalErrorMidJobEndsTheProgramOnlyAfterTheRestart) {
    struct FatalReached {
        std::string text;
    };
    // The hook throws instead of ending the process, which brings control back to the test with
    // the text. The unary plus turns the lambda into a plain function pointer.
    SetFatalExitHook(+[](const std::string& text) { throw FatalReached{text}; });
    tree.Dir("out");
    request.targetFile = tree.Path("out/x.7z");
    // The fatal call comes from inside the job, right after a stop. Its message has to be held
    // back until the start and the closing line are written, and only then reach the hook.
    presenter.afterStop = [] { FatalAppExitQV("Nenalezen korvi.ini !"); };
    std::string fatal;
    try {
        // No result is checked, since the call is expected to leave by the exception.
        BackupToFile();
    } catch (const FatalReached& e) {
        fatal = e.text;
    }
    // This stands after the catch so that the hook is removed whether or not it was reached.
    SetFatalExitHook(nullptr);
    EXPECT_EQ(fatal, "Nenalezen korvi.ini !");
    EXPECT_EQ(presenter.starts, 1);
    // Only one "(stop)" is listed, so the job went no further after the fatal call, and the fatal
    // text itself is not a pane line.
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Spuštěno: Zálohovat do souboru", "(stop)",
                                                      "(start 5.2.1.7)", "Chyba při provádění."}));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("out/x.7z")));
}

// A target that cannot be written is told before any service stops.
TEST_F(BackupTest, TargetThatCannotBeWrittenStopsNoService) {
    request.targetFile = tree.Path("missing/b.7z");
    EXPECT_EQ(BackupToFile(), 0);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Spuštěno: Zálohovat do souboru",
                                                      "Chyba: cílová složka " + tree.Path("missing/") + " neexistuje.",
                                                      "Chyba při provádění."}));
    // Neither counter goes below zero, so a sum of 0 proves that both are 0.
    EXPECT_EQ(presenter.stops + presenter.starts, 0);
}

// A bare name, or one with a relative folder, is a file in the current
// folder: the backup is written there and the log names it in full.
TEST_F(BackupTest, RelativeTargetLiesInTheCurrentFolder) {
    tree.Dir("cwd/sub");
    const struct {
        std::string name, file;
    } cases[] = {{"zaloha.7z", "cwd/zaloha.7z"}, {SlashesToNative("sub/../sub/b.7z"), "cwd/sub/b.7z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.text.clear();
        request.targetFile = c.name;
        ASSERT_EQ(BackupToFile(), 1) << view.text;
        EXPECT_EQ(Names(tree.Path(c.file)), (std::vector<std::string>{kBackupBinArchive, kBackupDataArchive}));
        EXPECT_NE(view.text.find("Záloha do: " + tree.Path(c.file) + "\n"), std::string::npos) << view.text;
    }
}

TEST_F(BackupTest, CancelInThePrefixPromptTouchesNothing) {
    request.backupDir = tree.Path("zalohy/");
    tree.Dir("zalohy");
    // The single scripted answer declines the prefix box. The job has not begun by then, so even
    // the "Spuštěno" line is missing from the pane.
    dialogs.answers = {false};
    EXPECT_EQ(BackupToDirectory(), -1);
    EXPECT_EQ(view.text, "");
    EXPECT_EQ(presenter.stops, 0);
    EXPECT_EQ(presenter.starts, 0);
}

TEST_F(BackupTest, PrefixIsProposedRememberedAndPartOfTheName) {
    request.backupDir = tree.Path("zalohy/");
    tree.Dir("zalohy");
    // The prefix is stored without an underscore; the generated name below has HOTEL_, so the
    // separator is added on the way.
    WriteRegIniValue("KorviBackup", "BackupPrefix", "HOTEL");
    presenter.KorviActualVerStr = "2.1.0.5";
    // The generated path must not be written back into the request, or the user's own target field
    // would be replaced.
    request.targetFile = "kept";
    ASSERT_EQ(BackupToDirectory(), 1) << view.text;
    EXPECT_EQ(request.targetFile, "kept");
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(tree.Path("zalohy")))
        made.push_back(e.path().filename().string());
    // Exactly one file also means that no partial archive stays beside the finished one.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("HOTEL_2.1.0.5_", 0), 0u) << made[0];
    // The stamp comes from the clock, so only its width can be checked: any date and time gives 32
    // characters in all, as the sample does.
    EXPECT_EQ(made[0].size(), std::string("HOTEL_2.1.0.5_20240115_143022.7z").size());
    EXPECT_EQ(proposed, std::vector<std::string>{"HOTEL"});
    EXPECT_EQ(ReadRegIniString("KorviBackup", "BackupPrefix", "?"), "HOTEL");
}

// The box proposes the stored prefix, an empty one too; the computer's name
// only when none is stored. What the box leaves is stored even when it is
// cancelled.
TEST_F(BackupTest, StoredPrefixEvenAnEmptyOneIsProposed) {
    request.backupDir = tree.Path("zalohy/");
    tree.Dir("zalohy");
    // With an empty computer name the first case could not be told from the second.
    ASSERT_NE(Trim(ComputerName()), "");
    struct Case {
        const char* stored;  // nullptr: none stored
        std::string proposed;
    } cases[] = {{nullptr, Trim(ComputerName())}, {"", ""}, {"HOTEL", "HOTEL"}};
    // The case with nothing stored has to come first, because each round leaves a stored value
    // behind and nothing deletes it.
    for (const Case& c : cases) {
        if (c.stored) WriteRegIniValue("KorviBackup", "BackupPrefix", c.stored);
        dialogs.answers = {false};
        EXPECT_EQ(BackupToDirectory(), -1);
        EXPECT_EQ(proposed.back(), c.proposed) << (c.stored ? c.stored : "(none)");
        // The default "?" tells a missing value from an empty one: after the second round the read
        // must give "" and not "?".
        EXPECT_EQ(ReadRegIniString("KorviBackup", "BackupPrefix", "?"), c.proposed);
    }
}

// "Spusť" with the file field empty runs the field's chooser first; the file
// chosen there goes into the field, as from the field's button. A restore
// from the list keeps its source field as it was.
TEST_F(BackupTest, FileChosenAtGoGoesIntoItsField) {
    tree.File("zalohy/a.7z", "not checked here");
    struct Case {
        TWindowActionIndex action;
        std::string chosen;
        int result;
        std::vector<std::string> fields;
    } cases[] = {
        {waBackupToFile, tree.Path("chybi/x.7z"), 0, {"target " + tree.Path("chybi/x.7z")}},
        {waRestoreFromFile, tree.Path("zalohy/a.7z"), -1, {"source " + tree.Path("zalohy/a.7z")}},
        {waRestoreFromList, tree.Path("zalohy/a.7z"), -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowActionText(c.action));
        view.chosenFiles.clear();
        // The dialogs are registered anew in each round because they hold a pointer to that
        // round's chosen file.
        RegisterWinMessages(std::make_unique<test::PromptDialogs>(dialogs, proposed, nullptr, &c.chosen),
                            kAllDialogKinds);
        dialogs.answers = {};
        if (c.action != waBackupToFile) dialogs.answers = {false};  // the restore's confirmation: No
        // An emptied request leaves the file fields blank, which is what makes the procedure run
        // the chooser.
        request = {};
        request.action = c.action;
        request.backupDir = tree.Path("zalohy");
        request.selectedBackup = "smazana.7z";  // gone from the list's folder
        int result = c.action == waBackupToFile      ? BackupToFile()
                     : c.action == waRestoreFromFile ? RestoreFromFile()
                                                     : RestoreFromList();
        EXPECT_EQ(result, c.result) << view.text;
        EXPECT_EQ(view.chosenFiles, c.fields);
        // Holds in all three cases: the backup fails on its missing folder and both restores are
        // declined before a service is touched.
        EXPECT_EQ(presenter.stops, 0);
    }
}

}  // namespace
}  // namespace tresorio
