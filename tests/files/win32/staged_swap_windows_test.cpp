// The restore's swap on Windows itself: a program file that another program
// holds open (shared for reading, never for deleting, as a running program's
// files are) cannot be moved aside. The swap rolls back with the sharing
// violation and the file's name; once the file is free the same staged tree
// swaps completely and leaves no staging behind, since the swap's own open
// folders never keep Windows from removing them.
// Before <windows.h>, whose macros name the registry roots.
#include "support/fake_clock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "files/sevenzip_writer.h"
#include "files/sevenzip_reader.h"
#include "files/staged_tree.h"
#include "platform/last_error.h"
#include "platform/win32/wide.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::Tree;

struct HeldCase {
    const char* held;  // below the program folder, "/" between the parts
};

class StagedSwapWindowsTest : public ::testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override {
        tree.File("prog/Korvi.exe", "old program");
        tree.File("prog/lang/cs.lng", "old language");
        const std::vector<std::pair<std::string, std::string>> items = {
            {"Korvi.exe", "new program"}, {"lang/cs.lng", "new language"}, {"lang/en.lng", "english"}};
        std::vector<SevenZipSource> sources;
        for (size_t i = 0; i < items.size(); ++i) {
            tree.File("src/" + std::to_string(i), items[i].second);
            sources.push_back({tree.Path("src/" + std::to_string(i)), items[i].first, ""});
        }
        const std::string archive = tree.Path("KorviBin.7z");
        test::AcceptAllEvents ev;
        SevenZipStatus st;
        ASSERT_EQ(SevenZipWriter().Write(archive, sources, ev, st), 1) << st.detail;
        int err = 0;
        ASSERT_TRUE(MakePrivateStagingDir(tree.Path("prog"), err)) << err;
        ASSERT_EQ(SevenZipReader().Extract(archive, tree.Path("prog/") + kSwapDirName + "\\KorviBin", ev, st), 1)
            << st.detail;
        parts = {{tree.Path("prog"), "KorviBin", archive}};
        old = Snapshot();
    }
    Tree Snapshot() const { return test::Snapshot(tree.Path("prog"), kSwapDirName); }
    bool Swap(TSwapResult& r) {
        TStagedSwap swap(tree.Path("prog"), parts);
        return swap.Prepare(r) && swap.MovePart(0, r) && swap.Finish(r);
    }

    test::TempTree tree;
    std::vector<TSwapPart> parts;
    Tree old;
};

TEST_P(StagedSwapWindowsTest, AHeldFileRollsTheSwapBackThenItSwapsWhenFree) {
    const std::string held = tree.Path(GetParam().held);
    TSwapResult r;
    {
        TWinHandle holder(CreateFileW(WidePath(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.Valid()) << held;
        EXPECT_FALSE(Swap(r));
    }
    EXPECT_TRUE(IsFileInUseError(r.sysError)) << r.sysError << " " << r.file;
    EXPECT_EQ(r.file, held);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_EQ(Snapshot(), old);
    EXPECT_FALSE(SwapJournalPresent(tree.Path("prog")));

    ASSERT_TRUE(Swap(r)) << r.file << " " << r.sysError << " " << r.refusal;
    Tree now = Snapshot();
    EXPECT_EQ(now["Korvi.exe"], "new program");
    EXPECT_EQ(now["lang/cs.lng"], "new language");
    EXPECT_EQ(now["lang/en.lng"], "english");
    EXPECT_TRUE(fs::is_empty(tree.Path("prog/") + kSwapDirName)) << "staging or old entries left";
}

// The swap cut by a kill once every entry moved, then rolled back by the
// next start while another program holds a new file shared with nobody: the
// rollback tries it, gives up with the sharing violation and the file's
// name, the journal kept; once the file is free the next start rolls back.
TEST_P(StagedSwapWindowsTest, AFileHeldDuringTheRollbackOfACutSwapKeepsItsJournal) {
    test::ScopedFakeClock clock;
    const std::string held = tree.Path(GetParam().held);
    TSwapResult r;
    {
        TStagedSwap swap(tree.Path("prog"), parts, [](const std::string&, const std::string&) { return 0; });
        ASSERT_TRUE(swap.Prepare(r) && swap.MovePart(0, r));  // killed before it was marked complete
    }
    ASSERT_TRUE(SwapJournalPresent(tree.Path("prog")));
    {
        TWinHandle holder(CreateFileW(WidePath(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.Valid()) << held;
        EXPECT_EQ(RecoverSwap(tree.Path("prog"), r), -1);
    }
    EXPECT_EQ(r.rollbackFile, held);
    EXPECT_TRUE(IsFileInUseError(r.rollbackError)) << r.rollbackError;
    EXPECT_GE(clock.clock.Slept(), 2000u);
    EXPECT_TRUE(SwapLeftMixed(tree.Path("prog")));
    EXPECT_EQ(RecoverSwap(tree.Path("prog"), r), 1) << r.rollbackFile << " " << r.rollbackError;
    EXPECT_EQ(Snapshot(), old);
}

INSTANTIATE_TEST_SUITE_P(Held, StagedSwapWindowsTest,
                         ::testing::Values(HeldCase{"prog/Korvi.exe"}, HeldCase{"prog/lang/cs.lng"}));

}  // namespace
}  // namespace tresorio
