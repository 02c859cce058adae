// The restore's swap against every way it can be stopped: a step that the
// system refuses and a kill at each move of both parts, a kill in the middle
// of a rollback, and a staged folder swapped for a link. Whatever happens,
// the installation ends all old or all new, and a later start finds and
// rolls back a swap that was cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "files/staged_tree.h"
#include "platform/last_error.h"
#include "support/fake_clock.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::Tree;

using NoEvents = test::AcceptAllEvents;

// Everything below `root` but the swap's own folder.
Tree Snapshot(const std::string& root) { return test::Snapshot(root, kSwapDirName); }

// An installation with both parts of a backup staged, made afresh for each run.
struct SwapFixture {
    SwapFixture() { Make(); }
    void Make() {
        // The installation as it is: a data folder and a program folder.
        tree.File("data/db.fdb", "old database");
        tree.File("data/Data/config.xml", "<old/>");
        tree.File("data/Data/only-here.txt", "not in the backup");
        tree.File("data/typechange", "a file that becomes a folder");
        tree.File("prog/Korvi.exe", "old program");
        tree.File("prog/lang/cs.lng", "old language");
        tree.File("prog/unins000.dat", "this computer's uninstaller");
        tree.Link("prog/current", "Korvi.exe");
        // The backup's parts, staged as a restore stages them.
        Stage("data", "KorviData",
              {{"db.fdb", "new database", ""}, {"Data/config.xml", "<new/>", ""}, {"Data/added.txt", "added", ""},
               {"typechange/inner", "now a folder", ""}, {"NewFolder/n.txt", "n", ""}});
        Stage("prog", "KorviBin",
              {{"Korvi.exe", "new program", ""}, {"lang/cs.lng", "new language", ""}, {"lang/en.lng", "english", ""},
               {"current", "", "lang/cs.lng"}});
        oldData = Snapshot(tree.Path("data"));
        oldProg = Snapshot(tree.Path("prog"));
    }

    struct Item {
        std::string name, content, link;
    };
    void Stage(const std::string& folder, const std::string& part, const std::vector<Item>& items) {
        std::vector<SevenZipSource> sources;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string src = tree.Path("src/" + part + std::to_string(i));
            tree.File("src/" + part + std::to_string(i), items[i].content);
            sources.push_back({src, items[i].name, items[i].link});
        }
        const std::string archive = tree.Path(part + ".7z");
        NoEvents ev;
        SevenZipStatus st;
        ASSERT_EQ(SevenZipWriter().Write(archive, sources, ev, st), 1) << st.detail;
        int err = 0;
        ASSERT_TRUE(MakePrivateStagingDir(tree.Path(folder), err)) << err;
        ASSERT_EQ(SevenZipReader().Extract(archive, tree.Path(folder + "/" + kSwapDirName + "/" + part), ev, st), 1)
            << st.detail;
        parts.push_back({tree.Path(folder), part, archive});
    }

    // Runs the whole swap with `hook`; true when it completed.
    bool Swap(const TSwapHook& hook, TSwapResult& r) {
        TStagedSwap swap(tree.Path("prog"), parts, hook);
        return swap.Prepare(r) && swap.MovePart(0, r) && swap.MovePart(1, r) && swap.Finish(r);
    }
    bool JournalLeft() { return SwapJournalPresent(tree.Path("prog")); }
    void ExpectOld() {
        EXPECT_EQ(Snapshot(tree.Path("data")), oldData);
        EXPECT_EQ(Snapshot(tree.Path("prog")), oldProg);
    }

    test::TempTree tree;
    std::vector<TSwapPart> parts;
    Tree oldData, oldProg;
};

class StagedSwapTest : public ::testing::Test, public SwapFixture {};

// How many steps a whole swap takes.
int StepsOfASwap() {
    SwapFixture probe;
    int total = 0;
    TSwapResult r;
    EXPECT_TRUE(probe.Swap([&](const std::string&, const std::string&) { return ++total, 0; }, r));
    return total;
}

TEST_F(StagedSwapTest, CompleteSwapPutsTheNewTreesInPlaceAndKeepsWhatTheBackupLacks) {
    TSwapResult r;
    bool journalBeforeFirstMove = false;
    int steps = 0;
    ASSERT_TRUE(Swap([&](const std::string&, const std::string&) {
        if (steps++ == 0) journalBeforeFirstMove = JournalLeft();
        return 0;
    }, r)) << r.file << " " << r.sysError << " " << r.refusal;
    EXPECT_TRUE(journalBeforeFirstMove);
    EXPECT_FALSE(JournalLeft());
    Tree data = Snapshot(tree.Path("data")), prog = Snapshot(tree.Path("prog"));
    EXPECT_EQ(data["db.fdb"], "new database");
    EXPECT_EQ(data["Data/config.xml"], "<new/>");
    EXPECT_EQ(data["Data/only-here.txt"], "not in the backup");
    EXPECT_EQ(data["typechange/inner"], "now a folder");
    EXPECT_EQ(data["NewFolder/n.txt"], "n");
    EXPECT_EQ(prog["Korvi.exe"], "new program");
    EXPECT_EQ(prog["lang/en.lng"], "english");
    EXPECT_EQ(prog["current"], "<link lang/cs.lng>") << testing::PrintToString(prog);
    EXPECT_EQ(prog["unins000.dat"], "this computer's uninstaller");
    // Nothing of the old trees or the staging is left.
    EXPECT_TRUE(fs::is_empty(tree.Path("data/") + kSwapDirName));
    EXPECT_TRUE(fs::is_empty(tree.Path("prog/") + kSwapDirName));
}

// A step the system refuses, at each step of both parts: rolled back, the
// reason and the entry named, no journal left.
TEST_F(StagedSwapTest, FailureAtEachStepRollsBackToTheOldTrees) {
    const int total = StepsOfASwap();
    ASSERT_GE(total, 10);
    for (int failAt = 0; failAt < total; ++failAt) {
        SCOPED_TRACE(failAt);
        SwapFixture run;
        int step = 0;
        std::string failedPath;
        TSwapResult r;
        EXPECT_FALSE(run.Swap([&](const std::string& what, const std::string& path) {
            if (what == "back") return 0;
            if (step++ != failAt) return 0;
            failedPath = path;
            return EACCES;
        }, r));
        EXPECT_TRUE(r.rolledBack) << r.rollbackFile << " " << r.rollbackError;
        EXPECT_EQ(r.sysError, EACCES);
        EXPECT_EQ(r.file, failedPath);
        EXPECT_FALSE(run.JournalLeft());
        run.ExpectOld();
    }
}

// Each rename of the swap, and of its rollback, is followed by the flush
// of its folders before the next rename: a power cut after a step never
// keeps a later one and loses it. (A flush that fails counts as a failed
// step in the table above.)
TEST_F(StagedSwapTest, EveryRenameReachesTheDiskBeforeTheNextOne) {
    std::vector<std::pair<std::string, std::string>> seen;
    const int total = StepsOfASwap();
    int renames = 0;
    TSwapResult r;
    // The last rename fails, so the whole swap and a rollback are seen.
    EXPECT_FALSE(Swap([&](const std::string& what, const std::string& path) {
        seen.emplace_back(what, path);
        if (what != "sync" && what != "back") ++renames;
        return static_cast<int>(seen.size()) == total - 1 ? EIO : 0;
    }, r));
    ASSERT_TRUE(r.rolledBack);
    ASSERT_GT(renames, 3);
    size_t backs = 0;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        if (seen[i].first == "sync" || static_cast<int>(i) == total - 2) continue;
        backs += seen[i].first == "back";
        EXPECT_EQ(seen[i + 1], std::make_pair(std::string("sync"), seen[i].second)) << i << " " << seen[i].first;
    }
    EXPECT_GT(backs, 2u);
    ExpectOld();
}

// The program killed at each step, then killed again in the middle of the
// rollback: the journal stays, and the next start rolls the swap back.
TEST_F(StagedSwapTest, KillAtEachStepIsRolledBackByTheNextStart) {
    const int total = StepsOfASwap();
    for (int cutAt = 0; cutAt < total; ++cutAt) {
        SCOPED_TRACE(cutAt);
        SwapFixture run;
        int step = 0;
        TSwapResult r;
        EXPECT_FALSE(run.Swap([&](const std::string&, const std::string&) { return step++ == cutAt ? kSwapCut : 0; },
                              r));
        EXPECT_TRUE(r.cut);
        ASSERT_TRUE(run.JournalLeft());
        // The next start is killed too, after its first step back.
        int back = 0;
        TSwapResult first;
        const int cutRecovery = RecoverSwap(run.tree.Path("prog"), first, [&](const std::string&, const std::string&) {
            return back++ == 1 ? kSwapCut : 0;
        });
        EXPECT_TRUE(cutRecovery == -1 || cutRecovery == 1);
        TSwapResult second;
        if (cutRecovery == -1) {
            EXPECT_EQ(RecoverSwap(run.tree.Path("prog"), second), 1) << second.rollbackFile;
        }
        EXPECT_FALSE(run.JournalLeft());
        run.ExpectOld();
        EXPECT_FALSE(fs::exists(run.tree.Path("prog/") + kSwapDirName));
        EXPECT_FALSE(fs::exists(run.tree.Path("data/") + kSwapDirName));
    }
}

// How the swap is stopped before the rollback that meets a held file: cut
// short (the next start rolls it back) or failing at its last step (it rolls
// back at once).
enum class Stop { Killed, Failed };

// Runs the swap up to its last step, stopped as `stop` says, then the
// rollback with `backHook` on its steps; the rollback's answer.
bool StopAndRollBack(SwapFixture& run, Stop stop, const TSwapHook& backHook, TSwapResult& r) {
    const int total = StepsOfASwap();
    int step = 0;
    if (stop == Stop::Killed) {
        run.Swap([&](const std::string&, const std::string&) { return ++step == total ? kSwapCut : 0; }, r);
        EXPECT_TRUE(r.cut);
        return RecoverSwap(run.tree.Path("prog"), r, backHook) == 1;
    }
    run.Swap([&](const std::string& what, const std::string& path) {
        if (what == "back" || (what == "sync" && step >= total)) return backHook(what, path);
        return ++step == total ? EACCES : 0;
    }, r);
    return r.rolledBack;
}

// How many renames a whole rollback takes.
int RenamesOfARollback(Stop stop) {
    SwapFixture probe;
    int backs = 0;
    TSwapResult r;
    EXPECT_TRUE(StopAndRollBack(probe, stop, [&](const std::string& what, const std::string&) {
        return what == "back" ? (++backs, 0) : 0;
    }, r));
    return backs;
}

// Another program holds an entry at each rename of the rollback, after a
// kill and inside the swap: the rollback tries it for a few seconds, then
// stops with the entry's name and the sharing violation, the journal kept
// and nothing of the old installation lost; the next start finishes it. A
// hold that ends while it tries lets the rollback finish at once.
TEST_F(StagedSwapTest, AnEntryHeldAtEachStepOfTheRollbackIsTriedThenNamed) {
    for (Stop stop : {Stop::Killed, Stop::Failed}) {
        const int renames = RenamesOfARollback(stop);
        ASSERT_GE(renames, 10);
        for (int heldAt = 0; heldAt < renames; ++heldAt) {
            for (int releasedAfter : {0, 2}) {
                SCOPED_TRACE(testing::Message() << (stop == Stop::Killed ? "killed" : "failed") << " held at "
                                                << heldAt << " released after " << releasedAfter);
                test::ScopedFakeClock clock;
                SwapFixture run;
                int backs = 0, tries = 0;
                std::string heldPath;
                auto hold = [&](const std::string& what, const std::string& path) {
                    if (what != "back") return 0;
                    if (heldPath.empty() && backs++ != heldAt) return 0;
                    heldPath = path;
                    if (releasedAfter && tries == releasedAfter) return 0;
                    return ++tries, kErrInUse;
                };
                TSwapResult r;
                const bool rolledBack = StopAndRollBack(run, stop, hold, r);
                if (releasedAfter) {
                    EXPECT_TRUE(rolledBack) << r.rollbackFile << " " << r.rollbackError;
                    EXPECT_EQ(tries, releasedAfter);
                    EXPECT_FALSE(run.JournalLeft());
                    run.ExpectOld();
                    continue;
                }
                EXPECT_FALSE(rolledBack);
                EXPECT_EQ(r.rollbackFile, heldPath);
                EXPECT_TRUE(IsFileInUseError(r.rollbackError)) << r.rollbackError;
                EXPECT_GE(tries, 3);
                EXPECT_GE(clock.clock.Slept(), 2000u);
                EXPECT_LE(clock.clock.Slept(), 10000u);
                ASSERT_TRUE(run.JournalLeft());
                TSwapResult next;
                EXPECT_EQ(RecoverSwap(run.tree.Path("prog"), next), 1) << next.rollbackFile << " " << next.rollbackError;
                EXPECT_FALSE(run.JournalLeft());
                run.ExpectOld();
            }
        }
    }
}

// The swap cut after an old entry went aside and before the new one took
// its place, and then an entry of that name in the installation (on a file
// system that ignores case, a twin differing only in case, which the lookup
// answers with): the rollback says which old entry it could not put back
// and keeps it, rather than calling the installation restored and removing
// it with the staging. Once the name is free, the next start puts it back.
TEST_F(StagedSwapTest, AnOldEntryWhoseNameIsTakenIsNamedAndKept) {
    // Each move that follows an entry's move aside.
    auto cutBeforeMove = [](int at, std::string& cutPath) {
        std::string aside;
        int moves = 0;
        return [=, &cutPath](const std::string& what, const std::string& path) mutable {
            if (what == "aside") aside = path;
            if (what != "move" || path != aside || moves++ != at) return 0;
            cutPath = path;
            return kSwapCut;
        };
    };
    int cases = 0;
    for (;; ++cases) {
        SwapFixture probe;
        std::string cutPath;
        TSwapResult r;
        probe.Swap(cutBeforeMove(cases, cutPath), r);
        if (cutPath.empty()) break;
    }
    ASSERT_GE(cases, 3);
    for (int at = 0; at < cases; ++at) {
        SCOPED_TRACE(at);
        SwapFixture run;
        std::string taken;
        TSwapResult r;
        EXPECT_FALSE(run.Swap(cutBeforeMove(at, taken), r));
        ASSERT_FALSE(fs::exists(fs::symlink_status(taken))) << taken;
        test::WriteText(taken, "twin");
        EXPECT_EQ(RecoverSwap(run.tree.Path("prog"), r), -1);
        EXPECT_EQ(r.rollbackFile, taken);
        EXPECT_TRUE(r.rollbackNameTaken);
        EXPECT_TRUE(run.JournalLeft());
        fs::remove(taken);
        TSwapResult next;
        EXPECT_EQ(RecoverSwap(run.tree.Path("prog"), next), 1) << next.rollbackFile << " " << next.rollbackError;
        EXPECT_FALSE(run.JournalLeft());
        run.ExpectOld();
    }
}

// A staged folder swapped for a link while the unpacking ran: the swap is
// refused before anything moves and nothing is written through the link.
TEST_F(StagedSwapTest, StagedFolderSwappedForALinkIsRefused) {
    tree.File("elsewhere/secret.txt", "outside");
    const std::string staged = tree.Path("data/") + kSwapDirName + "/KorviData/Data";
    fs::remove_all(staged);
    fs::create_directory_symlink(tree.Path("elsewhere"), staged);
    TSwapResult r;
    EXPECT_FALSE(Swap({}, r));
    EXPECT_FALSE(r.refusal.empty());
    EXPECT_EQ(r.file, tree.Path("data/Data"));
    EXPECT_FALSE(JournalLeft());
    ExpectOld();
    EXPECT_EQ(test::ReadText(tree.Path("elsewhere/secret.txt")), "outside");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(tree.Path("data/Data"))));
}

// The staging folder is the user's alone, and one planted by somebody else
// as a link is refused rather than used.
TEST_F(StagedSwapTest, StagingFolderIsOwnerOnlyAndNeverALink) {
    struct stat st {};
    ASSERT_EQ(::lstat((tree.Path("data/") + kSwapDirName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    tree.Dir("other");
    tree.Dir("fresh");
    tree.Link(std::string("fresh/") + kSwapDirName, tree.Path("other"));
    int err = 0;
    EXPECT_FALSE(MakePrivateStagingDir(tree.Path("fresh"), err));
    EXPECT_TRUE(fs::is_empty(tree.Path("other")));
}

}  // namespace
}  // namespace tresorio
