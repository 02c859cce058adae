// The archive engine end to end on small trees: the checks and questions
// before packing, cancel, the error codes and texts, the overwrite question
// and the skip filter while unpacking, the once-per-run log line.
#include "files/archive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "framework/dialogs.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "framework/progress.h"
#include "framework/services.h"
#include "framework/win_messages.h"
#include "platform/last_error.h"
#include "support/faulty_file_source.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// The values are the Win32 message box results IDCANCEL, IDYES and IDNO. Tests queue them in
// platformAnswers to answer the retry box.
constexpr int kIdCancel = 2, kIdYes = 6, kIdNo = 7;

// Answers the engine's questions from a script and records them.
class ScriptedDialogs : public TQVWinMessages {
public:
    // The script lives outside the dialogs object because the services own that object through a
    // shared pointer. A test keeps changing the queues and reading the texts here, and two dialogs
    // objects may work from the same script, as in UnreadableFileWithoutQuestionsIsError2.
    struct Shared {
        std::deque<int> platformAnswers;  // for the Yes/No/Cancel box
        std::deque<bool> answers;         // for the Yes/No confirmations
        std::vector<std::string> texts;
        // Runs after the text is recorded and before the answer is taken, so a test can change the
        // conditions while the box is open.
        std::function<void()> onPlatformBox;
    };
    // Keeps only a reference, so the script must outlive each services scope that holds these
    // dialogs.
    explicit ScriptedDialogs(Shared& s) : fS(s) {}
    // An unscripted question gets its own default answer instead of failing the test. A question
    // nobody expected therefore shows only in `texts`, which is why several tests check that it is
    // empty.
    bool ShowMessageBox(const TMessageBoxData& box) override {
        fS.texts.push_back(box.text);
        if (fS.answers.empty()) return box.defaultIsOk;
        bool a = fS.answers.front();
        fS.answers.pop_front();
        return a;
    }
    // Same rule as ShowMessageBox, with a separate queue: a retry box takes from platformAnswers
    // and the confirmation that follows takes from answers. A test that walks through both must
    // fill both.
    int ShowPlatformBox(const void*, const std::string& text, const std::string&, int defaultResult,
                        unsigned) override {
        fS.texts.push_back(text);
        if (fS.onPlatformBox) fS.onPlatformBox();
        if (fS.platformAnswers.empty()) return defaultResult;
        int a = fS.platformAnswers.front();
        fS.platformAnswers.pop_front();
        return a;
    }

private:
    Shared& fS;
};

// Records progress calls; `stopAt` presses the stop button at the n-th call
// with a position >= 0: the process cancel source is raised, as the window
// does.
class RecordingProgress : public TProgressReceiver {
public:
    // Records the call first, then passes the text on, then decides about the stop, so the call
    // that triggers the stop is in `calls` too.
    bool ShowPB(Sender, int position, TProgressAbort abort, const std::string& text, int max) override {
        calls.push_back({position, max, text, abort});
        if (onText) onText(text);
        // The order of the conditions matters: the counter moves only for positions of zero or
        // more and only while stopAt is set. With stopAt = 2, the first such call returns true,
        // the second raises the cancel and returns false, and so does each later one.
        if (position >= 0 && stopAt > 0 && ++positive >= stopAt) {
            ProcessCancel().RequestCancel();
            return false;
        }
        return true;
    }
    struct Call {
        int position, max;
        std::string text;
        TProgressAbort abort;
    };
    // Grows over everything a test does, packing and unpacking alike, until the test clears it.
    std::vector<Call> calls;
    // `positive` is not reset between operations. A test that runs several and wants the n-th call
    // of a later one sets it back to 0 itself.
    int stopAt = 0, positive = 0;
    std::function<void(const std::string&)> onText;  // each text shown, as it is shown
};

// Gives each test fresh services, file source, error object and two separate trees. Packing reads
// from `src` and writes to `out`, so the archive never lies inside the tree being packed, and what
// is left in `out` can be checked by itself.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The progress and the dialogs for this test only; the scope also
        // takes the cancel source down before and after.
        TServices mine;
        // Both services work on members of the fixture, so a test can set stopAt or queue answers
        // at any moment, even after the services are installed.
        mine.progress = &progress;
        mine.dialogs = std::make_shared<ScriptedDialogs>(dialogs);
        services.emplace(mine);
        // The library line is written once per run, and tests may share one process. Without the
        // reset, an earlier test that packed could use up the line that LibraryLineOncePerRun
        // counts.
        TArchive::ResetLibraryLogLine();
        // The candidates are a static setting of TArchive, so they are emptied before and after
        // each test. Otherwise the path set by the self-extractor test would reach the tests that
        // follow.
        TArchive::SetSfxModuleCandidates("");
    }
    void TearDown() override {
        // Must happen here. `services` is the first member declared and so would be destroyed
        // last, after the progress and the dialog script it refers to.
        services.reset();
        TArchive::SetSfxModuleCandidates("");
    }
    // Packs into the fixture's `err`. The tests below rely on these results: 1 for a finished
    // archive, -1 for an error, -2 for a stop and 0 for the missing self-extractor module.
    int Pack(TArchive& a, const std::string& archive) { return MakeBackupErr(a, err, archive); }
    // The include list and the options are assigned, not extended. Extra options must therefore be
    // added after this call, as with `|= mbAbortIsError`; set earlier, they would be lost.
    void Setup(TArchive& a, const std::string& root, const std::string& include = "*.*") {
        // The archive gets the address of the fixture's source, so a fault added to `source` after
        // this call still takes effect. The source outlives the archives, which are locals of the
        // test body.
        a.SetFileSource(&source);
        a.FileList().RootDir = root;
        a.FileList().IncludeList() = {include};
        a.MakeBackupOptions = mbRecurseDir;
    }
    // Reads in binary mode, so that Windows does not translate line ends. A file that cannot be
    // opened gives an empty string, the same as an empty file, so absence has to be checked with
    // fs::exists.
    static std::string Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // Optional because the scope has to begin in SetUp and end in TearDown, not with the fixture
    // object.
    std::optional<TScopedServices> services;
    test::FaultyFileSource source;  // files the tests make unreadable
    TErr err;
    RecordingProgress progress;
    ScriptedDialogs::Shared dialogs;
    TempTree src, out;
};

// The tree covers a file in the root, a larger one in a sub-folder and one with no content, since
// an empty file has no packed data of its own and could be lost on the way.
TEST_F(ArchiveTest, PacksAndUnpacksATree) {
    src.File("a.txt", "alpha");
    src.File("sub/b.txt", std::string(100000, 'b'));
    src.File("sub/empty.dat", "");
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1) << err.XLastErrorExtraText();
    EXPECT_FALSE(err.IsError());
    // The first call names the target and enables the stop button, and the last one resets the
    // bar. Both are checked before unpacking, which adds its own calls to the same record.
    EXPECT_EQ(progress.calls.front().text, "Zálohování do souboru " + out.Path("x.7z"));
    EXPECT_EQ(progress.calls.front().abort, paEnabled);
    EXPECT_EQ(progress.calls.back().position, pcReset);

    TArchive r;
    ASSERT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), out.Path("dest")), 1) << err.XLastErrorExtraText();
    EXPECT_EQ(Read(out.Path("dest/a.txt")), "alpha");
    EXPECT_EQ(Read(out.Path("dest/sub/b.txt")), std::string(100000, 'b'));
    // Read() would give an empty string for a missing file as well, so existence and size are
    // checked instead of the content.
    EXPECT_TRUE(fs::is_regular_file(out.Path("dest/sub/empty.dat")));
    EXPECT_EQ(fs::file_size(out.Path("dest/sub/empty.dat")), 0u);
    bool sawFileText = false;
    // rfind with position 0 can match only at the start, so this is a prefix test. The record
    // covers both packing and unpacking.
    for (const auto& c : progress.calls) sawFileText = sawFileText || c.text.rfind("7Zip zpracování ", 0) == 0;
    EXPECT_TRUE(sawFileText);
}

// The source tree is left empty, so the list comes out empty. The engine's own code is 2; the
// library's number 10 appears only in the text.
TEST_F(ArchiveTest, EmptyListIsLibraryError10AndWritesNothing) {
    TArchive a;
    Setup(a, src.Root());
    EXPECT_NE(Pack(a, out.Path("x.7z")), 1);
    EXPECT_EQ(err.XLastError(), 2);
    EXPECT_EQ(err.XLastErrorExtraText(), "7zip chyba č. 10");
    EXPECT_FALSE(fs::exists(out.Path("x.7z")));
}

// Nobody to ask (cbNoInteract, questions that cannot be asked, or the
// process's dialogs without a question box, as in tresorio-cli): a file that
// cannot be read is error 2 with its name and the system's reason, never a
// stop; no archive is written.
TEST_F(ArchiveTest, UnreadableFileWithoutQuestionsIsError2) {
    // Says that it cannot ask, yet would answer "stop" if asked all the same. A wrong call would
    // thus show twice: in `asked`, and in the result, where a stop gives -2 instead of the
    // expected -1.
    struct Mute : TQuestions {
        TProblemAnswer FileProblem(const TFileProblem&) override {
            ++asked;
            return TProblemAnswer::qaStop;
        }
        bool YesNo(Sender, const std::string&, bool defaultYes, const std::string&) override { return defaultYes; }
        bool CanAsk() const override { return false; }
        int asked = 0;
    };
    struct Case {
        const char* run;
        // A pointer to member, so that the table can say which of the source's two fault sets
        // receives the file.
        std::set<std::string> test::FaultyFileSource::*fault;
        int sysError;
    };
    const Case cases[] = {{"cbNoInteract", &test::FaultyFileSource::unreadable, EACCES},
                          {"mute questions", &test::FaultyFileSource::locked, EBUSY},
                          {"no question box", &test::FaultyFileSource::locked, EBUSY}};
    src.File("ok.txt", "ok");
    src.File("gone.txt", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        // The source is shared by the cases. A path left in the other set from an earlier case
        // would blur which fault, and so which system reason, is being tested.
        source.unreadable.clear();
        source.locked.clear();
        (source.*c.fault).insert(src.Path("gone.txt"));
        Mute mute;
        TErr e;
        TArchive a;
        Setup(a, src.Root());
        const std::string run = c.run;
        if (run == "cbNoInteract") a.CommonBackupOptions = cbNoInteract;
        if (run == "mute questions") a.Operation.questions = &mute;
        // A second scope inside the fixture's own, for this pass only. It uses the same script, so
        // a box shown by mistake still leaves its text in `dialogs.texts`.
        TServices messagesOnly;
        messagesOnly.dialogs = std::make_shared<ScriptedDialogs>(dialogs);
        // Only the third case takes the question box away by restricting the kinds. The other two
        // keep all dialogs and must stay silent for their own reason, the option or the mute
        // questions.
        messagesOnly.dialogKinds = run == "no question box" ? kMessageDialogKinds : kAllDialogKinds;
        TScopedServices scope(messagesOnly);
        EXPECT_EQ(MakeBackupErr(a, e, out.Path("x.7z")), -1);
        EXPECT_EQ(e.XLastError(), 2);
        EXPECT_EQ(e.XLastErrorExtraText(),
                  "Nelze číst soubor " + src.Path("gone.txt") + ": " + SysErrorText(c.sysError));
        EXPECT_TRUE(dialogs.texts.empty());
        EXPECT_EQ(mute.asked, 0);
        EXPECT_FALSE(fs::exists(out.Path("x.7z")));
    }
}

// Yes in the retry box means trying again. The source is repaired from inside the box, so the
// first read fails and the second succeeds.
TEST_F(ArchiveTest, RetryAfterTheProblemIsGonePacksTheFile) {
    src.File("ok.txt", "ok");
    src.File("late.txt", "now here");
    source.unreadable.insert(src.Path("late.txt"));
    dialogs.platformAnswers = {kIdYes};
    dialogs.onPlatformBox = [&] { source.unreadable.clear(); };
    TArchive a;
    a.SetFileSource(&source);
    a.FileList().RootDir = src.Root();
    // Setup is not used here, so mbRecurseDir is not set; both files lie in the root.
    a.FileList().IncludeList() = {"*.txt"};
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1) << err.XLastErrorExtraText();
    // Exactly one question: the second attempt worked and asked nothing more.
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], "Nelze číst soubor " + src.Path("late.txt") + "\r\n\r\nOpakovat?");
    TArchive r;
    ASSERT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), out.Path("d")), 1);
    EXPECT_EQ(Read(out.Path("d/late.txt")), "now here");
}

// Two answers are needed to skip a file: No to the retry, then Yes to going on with an incomplete
// archive. The result is still 1, so the return value alone does not tell that a file is absent.
TEST_F(ArchiveTest, SkippingAProblemFileLeavesItOut) {
    src.File("ok.txt", "ok");
    src.File("gone.txt", "secret");
    source.unreadable.insert(src.Path("gone.txt"));
    dialogs.platformAnswers = {kIdNo};
    dialogs.answers = {true};  // "Pokračovat na další soubor - archiv nebude kompletní?" Yes
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);
    // The retry box is text 0 and the confirmation text 1. at() throws if the second was never
    // shown, where [] would read past the end.
    EXPECT_EQ(dialogs.texts.at(1), "Pokračovat na další soubor - archiv nebude kompletní?");
    TArchive r;
    ASSERT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), out.Path("d")), 1);
    EXPECT_TRUE(fs::exists(out.Path("d/ok.txt")));
    EXPECT_FALSE(fs::exists(out.Path("d/gone.txt")));
}

// The engine asks the questions and watches the cancel source it is handed,
// not the process-wide ones: no dialog appears, the process cancel stays down.
TEST_F(ArchiveTest, HandedQuestionsAndCancelSource) {
    // Records the three texts of a problem joined with " | ", so that one comparison covers the
    // problem and both confirmations the engine hands over.
    struct Questions : TQuestions {
        TProblemAnswer FileProblem(const TFileProblem& p) override {
            asked.push_back(p.problem + " | " + p.skipQuestion + " | " + p.stopQuestion);
            return answer;
        }
        bool YesNo(Sender, const std::string&, bool defaultYes, const std::string&) override { return defaultYes; }
        TProblemAnswer answer = TProblemAnswer::qaSkip;
        std::vector<std::string> asked;
    };
    // Skipping finishes the archive, and stopping gives -2. In the third case the answer is also
    // skip, but it must not matter, because the cancel was raised before the start.
    struct Case {
        TProblemAnswer answer;
        bool cancelled;
        int result;
    } cases[] = {
        {TProblemAnswer::qaSkip, false, 1},
        {TProblemAnswer::qaStop, false, -2},
        {TProblemAnswer::qaSkip, true, -2},
    };
    src.File("ok.txt", std::string(300000, 'o'));
    src.File("gone.txt", "secret");
    source.unreadable.insert(src.Path("gone.txt"));
    for (const auto& c : cases) {
        Questions questions;
        questions.answer = c.answer;
        // A new source for each case, since a raised cancel would carry over. It is declared
        // before the archive that holds its address and therefore outlives it.
        TCancelSource cancel;
        if (c.cancelled) cancel.RequestCancel();
        TErr e;
        TArchive a;
        Setup(a, src.Root(), "*.txt");
        a.Operation.cancel = &cancel;
        a.Operation.questions = &questions;
        EXPECT_EQ(MakeBackupErr(a, e, out.Path("x.7z")), c.result) << e.XLastErrorExtraText();
        // A cancel already raised stops the listing before any question.
        ASSERT_EQ(questions.asked.size(), c.cancelled ? 0u : 1u);
        // When the run was cancelled `asked` is empty, so the guard also keeps index 0 from being
        // read.
        if (!c.cancelled)
            EXPECT_EQ(questions.asked[0], "Nelze číst soubor " + src.Path("gone.txt") +
                                              " | Pokračovat na další soubor - archiv nebude kompletní?"
                                              " | Skutečně přerušit archivaci?");
        EXPECT_TRUE(dialogs.texts.empty());
        EXPECT_FALSE(ProcessCancel().CancelRaised());
        EXPECT_EQ(fs::exists(out.Path("x.7z")), c.result == 1);
        // The next case must start without the archive, or the check above would find the old one.
        // Removing a file that is not there is no error.
        fs::remove(out.Path("x.7z"));
    }
}

// Cancel in the retry box leads to the question whether to really stop, and Yes ends the run.
// Without mbAbortIsError that is -2 with no error; with it, -1 and error 104, whose text carries
// the file problem.
TEST_F(ArchiveTest, StoppingInTheQuestionLoop) {
    struct Case {
        unsigned options;
        int result;
        int errCode;
        std::string text;
    } cases[] = {
        {mbRecurseDir, -2, 0, ""},
        {mbRecurseDir | mbAbortIsError, -1, 104, "Chyba Nelze číst soubor "},
    };
    for (const auto& c : cases) {
        src.File("ok.txt", "ok");
        fs::remove(src.Path("gone.txt"));
        src.File("gone.txt", "secret");
    source.unreadable.insert(src.Path("gone.txt"));
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before packing starts and can be compared afterwards.
        std::ofstream(out.Path("x.7z")) << "previous archive";
        TErr e;
        // at(1) below counts from the start of this case, so the texts of the previous one must
        // go.
        dialogs.texts.clear();
        dialogs.platformAnswers = {kIdCancel};
        dialogs.answers = {true};  // "Skutečně přerušit archivaci?" Yes
        TArchive a;
        Setup(a, src.Root());
        // Replaces the options Setup has just assigned, so each row lists its full set,
        // mbRecurseDir included.
        a.MakeBackupOptions = c.options;
        EXPECT_EQ(MakeBackupErr(a, e, out.Path("x.7z")), c.result);
        EXPECT_EQ(e.XLastError(), c.errCode);
        if (!c.text.empty()) {
            EXPECT_EQ(e.XLastErrorExtraText().rfind(c.text, 0), 0u) << e.XLastErrorExtraText();
        }
        EXPECT_EQ(dialogs.texts.at(1), "Skutečně přerušit archivaci?");
        EXPECT_EQ(Read(out.Path("x.7z")), "previous archive");
    }
}

TEST_F(ArchiveTest, StopButtonCancelsAndKeepsThePreviousArchive) {
    // Forty files of 300,000 bytes give the operation work beyond its start, so the stop falls in
    // the middle. The fill letter starts again after 26 files: file 26 holds 'a' like file 0.
    for (int i = 0; i < 40; ++i) src.File("f" + std::to_string(i) + ".txt", std::string(300000, char('a' + i % 26)));
    std::ofstream(out.Path("x.7z")) << "previous archive";
    progress.stopAt = 2;  // the first position is the start of the operation
    TArchive a;
    Setup(a, src.Root());
    EXPECT_EQ(Pack(a, out.Path("x.7z")), -2);
    // Without mbAbortIsError a stop is a result, not an error.
    EXPECT_FALSE(err.IsError());
    EXPECT_EQ(Read(out.Path("x.7z")), "previous archive");
    // Nothing may stand beside the old archive, so a partly written one must be gone too, whatever
    // its name.
    for (const auto& e : fs::directory_iterator(out.Root())) EXPECT_EQ(e.path().filename(), "x.7z");
}

TEST_F(ArchiveTest, StopButtonWithAbortIsErrorGives104) {
    src.File("a.txt", std::string(300000, 'a'));
    progress.stopAt = 2;
    TArchive a;
    Setup(a, src.Root());
    a.MakeBackupOptions |= mbAbortIsError;
    // The result stays -2 although error 104 is set. A stop in the question loop with the same
    // option gives -1, so a caller cannot tell the two apart by the error code.
    EXPECT_EQ(Pack(a, out.Path("x.7z")), -2);
    EXPECT_EQ(err.XLastError(), 104);
}

TEST_F(ArchiveTest, UnpackingErrorsOfTheLibrary) {
    std::ofstream(out.Path("text.7z")) << "this is not an archive";
    // Opening for output is enough to create the file with zero bytes.
    std::ofstream(out.Path("zero.7z"));
    struct Case {
        std::string archive;
        std::string text;
    } cases[] = {
        {out.Path("missing.7z"), "7zip File not found"},
        {out.Path("text.7z"), "7zip File not found"},
        {out.Path("zero.7z"), "7zip File not found"},
    };
    // A missing file, a text file and an empty file give the same code and text, so this message
    // alone does not say whether the path was wrong or the content was.
    for (const auto& c : cases) {
        TErr e;
        TArchive r;
        EXPECT_EQ(RestoreBackupErr(r, e, c.archive, out.Path("d")), -1) << c.archive;
        EXPECT_EQ(e.XLastError(), 2);
        EXPECT_EQ(e.XLastErrorExtraText(), c.text);
    }
}

TEST_F(ArchiveTest, DamagedArchiveNeverReplacesAGoodFile) {
    std::string content;
    // The numbers jump about (0, 7919, 5831, ...), so the text does not shrink to almost nothing
    // and the archive is well over 100 bytes long. The largest product, 19999 * 7919, is about 158
    // million and fits an int.
    for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i * 7919 % 10007) + "\n";
    src.File("data.txt", content);
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);
    std::string bytes = Read(out.Path("x.7z"));
    // A 7z file starts with a signature header of 32 bytes, so index 100 lies behind it. XOR with
    // a non-zero value is certain to change the byte.
    bytes[100] = static_cast<char>(bytes[100] ^ 0x55);  // inside the packed data
    std::ofstream(out.Path("bad.7z"), std::ios::binary) << bytes;
    // Written only now because packing takes the whole of `src` with its sub-folders. Made
    // earlier, this file would have gone into the archive too.
    src.File("dest/data.txt", "good old content");

    TArchive r;
    EXPECT_EQ(RestoreBackupErr(r, err, out.Path("bad.7z"), src.Path("dest")), -1);
    EXPECT_EQ(err.XLastError(), 2);
    // Only the prefix is fixed here; the rest is left open, as the test does not depend on how the
    // library words the damage.
    EXPECT_EQ(err.XLastErrorExtraText().rfind("7zip ", 0), 0u);
    EXPECT_EQ(Read(src.Path("dest/data.txt")), "good old content");
    // The unpacked data must not stay under another name either: the folder holds the old file and
    // nothing else.
    for (const auto& e : fs::directory_iterator(src.Path("dest"))) EXPECT_EQ(e.path().filename(), "data.txt");
}

TEST_F(ArchiveTest, OverwritesWritableFilesWithoutAQuestionAndHonoursTheSkipFilter) {
    src.File("unins000.dat", "new uninstaller data");
    src.File("unins000.exe", "new uninstaller");
    src.File("uninstall.txt", "new text");
    src.File("app.ini", "new ini");
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);

    TempTree dest;
    dest.File("unins000.dat", "old uninstaller data");
    dest.File("app.ini", "old ini");
    TArchive r;
    // A match leaves the target as it was: unins000.dat keeps its old content and unins000.exe is
    // not created. uninstall.txt begins with the same letters but fits neither mask and is
    // unpacked.
    r.FileList().ContainSkipList() = {"unins*.dat", "unins00?.exe"};
    ASSERT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), dest.Root()), 1);
    // app.ini existed and was replaced, so this also shows that overwriting a writable file needs
    // no answer.
    EXPECT_TRUE(dialogs.texts.empty());
    EXPECT_EQ(Read(dest.Path("unins000.dat")), "old uninstaller data");
    EXPECT_FALSE(fs::exists(dest.Path("unins000.exe")));
    EXPECT_EQ(Read(dest.Path("uninstall.txt")), "new text");
    EXPECT_EQ(Read(dest.Path("app.ini")), "new ini");
}

TEST_F(ArchiveTest, TargetHeldOpenAsksOrFailsWithoutQuestions) {
    src.File("a.txt", "new a");
    src.File("b.txt", "new b");
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);

    // Asked: skip keeps the old content of that file only.
    {
        TempTree dest;
        dest.File("a.txt", "old a");
        dest.File("b.txt", "old b");
        // Keeps a.txt open during the restore. It is declared after `dest`, so it closes before
        // the tree goes.
        std::ifstream holder(dest.Path("a.txt"));
        // No to the retry, then Yes to going on. The restore returns 1 although a.txt still has
        // its old content.
        dialogs.platformAnswers = {kIdNo};
        dialogs.answers = {true};
        TArchive r;
        EXPECT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), dest.Root()), 1);
        ASSERT_GE(dialogs.texts.size(), 2u);
        EXPECT_EQ(dialogs.texts[0], "Nelze zapsat soubor " + dest.Path("a.txt") + "\r\n\r\nOpakovat?");
        EXPECT_EQ(dialogs.texts[1], "Pokračovat na další soubor - výsledek nebude kompletní?");
        EXPECT_EQ(Read(dest.Path("a.txt")), "old a");
        EXPECT_EQ(Read(dest.Path("b.txt")), "new b");
    }
    // Without questions: error 101 carrying the raised error.
    {
        TempTree dest;
        dest.File("a.txt", "old a");
        std::ifstream holder(dest.Path("a.txt"));
        TErr e;
        TArchive r;
        // The same obstacle without anyone to ask ends the restore: -1 and 101 instead of 1.
        r.CommonBackupOptions = cbNoInteract;
        EXPECT_EQ(RestoreBackupErr(r, e, out.Path("x.7z"), dest.Root()), -1);
        EXPECT_EQ(e.XLastError(), 101);
        EXPECT_EQ(e.XLastErrorExtraText(),
                  "7zRB1:ExceptionQVError Nelze zapsat soubor " + dest.Path("a.txt"));
    }
}

TEST_F(ArchiveTest, CancelWhileUnpackingIsError101) {
    // The names have no extension, yet the "*.*" from Setup takes them, as that mask stands for
    // every name.
    for (int i = 0; i < 20; ++i) src.File("f" + std::to_string(i), std::string(100000, 'x'));
    TArchive a;
    Setup(a, src.Root());
    ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);
    progress.calls.clear();
    // stopAt is 0 while packing, so the counter has not moved. Resetting it states plainly that
    // the third position is counted from the start of unpacking.
    progress.positive = 0;
    progress.stopAt = 3;
    TArchive r;
    EXPECT_EQ(RestoreBackupErr(r, err, out.Path("x.7z"), out.Path("d")), -2);
    // Unlike a stop while packing, this one sets an error even without an option, next to the
    // result -2.
    EXPECT_EQ(err.XLastError(), 101);
    EXPECT_EQ(err.XLastErrorExtraText(), "7zRB1:ExceptionQVAborted");
}

TEST_F(ArchiveTest, MissingSelfExtractorModuleIsLibraryError8) {
    src.File("a.txt", "a");
    // The only candidate is a path that does not exist, so the search for the module has to fail.
    TArchive::SetSfxModuleCandidates(out.Path("nowhere/7zCon.sfx"));
    TArchive a;
    Setup(a, src.Root());
    a.MakeBackupOptions |= mbSFXArchive;
    // The result is 0 here, not the -1 of other failures, so callers should compare with 1 and not
    // test for a negative value.
    EXPECT_EQ(Pack(a, out.Path("x.7z")), 0);
    EXPECT_EQ(err.XLastErrorExtraText(), "7zip chyba č. 8");
    EXPECT_FALSE(fs::exists(out.Path("x.exe")));
}

TEST_F(ArchiveTest, LibraryLineOncePerRun) {
    src.File("a.txt", "a");
    GlobalLogClearLastLines();
    // A new archive object each time shows that "once" belongs to the process and not to the
    // object.
    for (int i = 0; i < 2; ++i) {
        TArchive a;
        Setup(a, src.Root());
        ASSERT_EQ(Pack(a, out.Path("x.7z")), 1);
    }
    int n = 0;
    for (const auto& line : GlobalLogLastLines())
        if (line.find("SevenZip: ") != std::string::npos) ++n;
    EXPECT_EQ(n, 1);
}

// Several archives at once: each is reported complete in the order given;
// the first that fails stops the others and none leaves a file behind; a
// stop by the operator ends them all.
TEST_F(ArchiveTest, SeveralAtOnceReportInOrderAndStopTogether) {
    src.File("p/a.txt", std::string(300000, 'a'));
    src.File("p/shrinks.txt", std::string(300000, 's'));
    src.File("d/db.fdb", std::string(3000000, 'd'));
    enum class Fault { None, FirstFails, OperatorStops };
    for (Fault fault : {Fault::None, Fault::FirstFails, Fault::OperatorStops}) {
        TempTree dest;
        source.shrinking.clear();
        // The fault sits in the program part, job 0, so the failure comes from the first job in
        // the list.
        if (fault == Fault::FirstFails) source.shrinking[src.Path("p/shrinks.txt")] = 1000;
        // With stopAt = 1 the first position reported by either job presses the stop.
        progress.stopAt = fault == Fault::OperatorStops ? 1 : 0;
        progress.positive = 0;
        // The error object is shared by the passes; IsError below must speak of this one only.
        err.ClearError();
        TArchive program, data;
        Setup(program, src.Path("p"));
        Setup(data, src.Path("d"));
        // The jobs hold addresses, so both archives must live until MakeBackupsAtOnce returns.
        std::vector<TPackJob> jobs{{&program, dest.Path("p.7z")}, {&data, dest.Path("d.7z")}};
        std::vector<size_t> done;
        // The callback receives the index into `jobs`. A complete run must give 0, 1, and the
        // other two passes must report nothing at all.
        const TOpResult all = MakeBackupsAtOnce(jobs, err, [&](size_t i) { done.push_back(i); });
        const int f = static_cast<int>(fault);
        const TOpResult expected = fault == Fault::None         ? TOpResult::orDone
                                   : fault == Fault::FirstFails ? TOpResult::orFailed
                                                                : TOpResult::orCancelled;
        EXPECT_EQ(all, expected) << f;
        const std::vector<size_t> reported = fault == Fault::None ? std::vector<size_t>{0, 1} : std::vector<size_t>();
        EXPECT_EQ(done, reported) << f;
        EXPECT_EQ(err.IsError(), fault == Fault::FirstFails) << f;
        EXPECT_EQ(fs::exists(dest.Path("p.7z")), fault == Fault::None) << f;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dest.Root()))
            if (e.path().filename() != "d.7z") left.push_back(e.path().filename().string());
        const std::vector<std::string> kept = fault == Fault::None ? std::vector<std::string>{"p.7z"}
                                                                   : std::vector<std::string>();
        EXPECT_EQ(left, kept) << f;
    }
}

// Both parts of a backup packed at once name the file being packed: the
// data part's database is held at its disk until the progress has named
// it, so the program part, which ends first, cannot hide it.
TEST_F(ArchiveTest, PackingAtOnceNamesTheFileBeingPacked) {
    src.File("p/Korvi.exe", std::string(1000, 'p'));
    src.File("d/db.fdb", std::string(3000000, 'd'));
    std::mutex mu;
    std::condition_variable seen;
    bool named = false;
    // Remembers for good that the name has appeared, even when other texts follow, and wakes the
    // writer waiting in TargetWriteFault. The lock is needed because that wait reads `named` under
    // the same mutex.
    progress.onText = [&](const std::string& text) {
        std::lock_guard<std::mutex> lk(mu);
        named = named || text == "7Zip zpracování db.fdb";
        seen.notify_all();
    };
    TArchive program, data;
    Setup(program, src.Path("p"));
    Setup(data, src.Path("d"));
    bool heldUntilNamed = true;
    // Used here to delay, not to fail. Writes up to offset 32, the length of the 7z signature
    // header, pass at once; later ones wait until the name has been shown. Waiting gives the mutex
    // back, so onText can still take it.
    data.TargetWriteFault = [&](uint64_t offset) {
        std::unique_lock<std::mutex> lk(mu);
        // A bound only against a hang: the text comes within a tenth of a second.
        if (offset > 32) heldUntilNamed = seen.wait_for(lk, std::chrono::seconds(60), [&] { return named; });
        // Zero means the write goes ahead.
        return 0;
    };
    std::vector<TPackJob> jobs{{&program, out.Path("p.7z")}, {&data, out.Path("d.7z")}};
    EXPECT_EQ(MakeBackupsAtOnce(jobs, err, nullptr), TOpResult::orDone) << err.XLastErrorExtraText();
    // The callback refers to locals of this test, while `progress` belongs to the fixture and
    // lives longer.
    progress.onText = nullptr;
    EXPECT_TRUE(heldUntilNamed);
    for (const auto& c : progress.calls) {
        if (c.text.rfind("7Zip zpracování", 0) != 0) continue;
        EXPECT_TRUE(c.text == "7Zip zpracování db.fdb" || c.text == "7Zip zpracování Korvi.exe") << c.text;
    }
}

// The disk the backup goes to fills, or fails, while the archive is
// written: the operator reads which file and, for a full disk, which
// folder ran out of room, in Czech; no part of the archive is left.
TEST_F(ArchiveTest, DiskThatFailsWhilePackingNamesTheFile) {
#ifdef _WIN32
    const int full = 112, quota = 39, readOnly = 19;  // disk full, handle disk full, write protect
#else
    // The fault hook returns the system's own numbers: GetLastError values on Windows, errno
    // values elsewhere.
    const int full = ENOSPC, quota = EDQUOT, readOnly = EROFS;
#endif
    src.File("a.txt", std::string(200000, 'a'));
    src.File("b.txt", "b");
    const std::string target = out.Path("x.7z"), folder = out.Path("");
    const std::string noRoom = "na disku složky " + folder + " došlo místo, soubor zálohy " + target + " nelze dopsat.";
    struct Case {
        int sysError;
        uint64_t afterBytes;  // the archive's bytes written before the disk fails
        std::string text;
    } cases[] = {
        {full, 0, noRoom},
        {full, 32, noRoom},  // past the signature header: in the middle of the data
        {quota, 32, noRoom},
        {readOnly, 32, "soubor zálohy " + target + " nelze zapsat (" + SysErrorText(readOnly) + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sysError);
        err.ClearError();
        TArchive a;
        Setup(a, src.Root());
        // Writes before afterBytes succeed, and those from there on fail. With 0 the very first
        // write fails; with 32 the header gets through and the next write behind it fails.
        a.TargetWriteFault = [&](uint64_t offset) { return offset >= c.afterBytes ? c.sysError : 0; };
        EXPECT_NE(Pack(a, target), 1);
        EXPECT_EQ(err.XLastError(), 2);
        EXPECT_EQ(err.XLastErrorExtraText(), c.text);
        // The whole folder must be empty, so a partly written file under a temporary name would be
        // noticed as well.
        EXPECT_TRUE(fs::is_empty(out.Root()));
    }
}

// A file another program holds open (the system's "in use": a sharing or
// lock violation, EBUSY or ETXTBSY) is a sharing violation to the operator, with the file's
// name; any other failure names the file and the system's reason. The
// unpacking engine says the same of the file it could not write.
TEST(UnpackFailureTextTest, FileInUseIsASharingViolation) {
    // The first two codes both count as "in use" and must give the same sentence; the third stands
    // for any other failure.
    const int busy = kErrLocked, textBusy = kErrInUse, denied = kErrAccessDenied;
    struct Case {
        std::string file;
        int sysError;
        std::string text;
    } cases[] = {
        {"/opt/korvi/Korvi.exe", busy, "Nepodařilo se rozbalit všechny soubory - chyba sdílení: /opt/korvi/Korvi.exe"},
        {"/opt/korvi/KServer", textBusy, "Nepodařilo se rozbalit všechny soubory - chyba sdílení: /opt/korvi/KServer"},
        {"", busy, "Nepodařilo se rozbalit všechny soubory - chyba sdílení"},
        {"/opt/korvi/a.txt", denied, "/opt/korvi/a.txt: " + SysErrorText(denied)},
    };
    for (const Case& c : cases) {
        // With no file name the sentence ends without the colon, as in the third row.
        EXPECT_EQ(UnpackFileFailureText(c.file, c.sysError), c.text) << c.sysError;
        SevenZipStatus status;
        // The library's own code and the words "write failed" must not reach the operator: neither
        // appears in the expected texts.
        status.Fail(szeCouldNotCreateFile, c.sysError, c.file, "write failed");
        const bool inUse = c.sysError != denied;
        // For a file in use both functions agree. For a refusal they differ: UnpackFileFailureText
        // puts "/opt/korvi/a.txt: " before the reason, while UnpackFailureText gives the reason
        // alone.
        EXPECT_EQ(UnpackFailureText(status), inUse ? c.text : SysErrorText(c.sysError)) << c.sysError;
    }
}

}  // namespace
}  // namespace tresorio
