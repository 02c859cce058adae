// The supervisor of parallel archive work with fake works: a failure stops
// the others and is the one reported, a cancel stops all, the works are
// reported in order; which work the progress names, and the one position
// shown for all of them.
#include "files/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tresorio {
namespace {

TWorkPosition At(uint64_t done, uint64_t total, bool ended = false) {
    TWorkPosition w;
    w.done = done;
    w.total = total;
    w.ended = ended;
    return w;
}

TEST(ParallelWorkTest, FurthestBehindIsTheSmallestShareNotEnded) {
    constexpr size_t none = static_cast<size_t>(-1);
    const uint64_t gb = 1ull << 30;
    struct Case {
        std::vector<TWorkPosition> works;
        size_t expected;
    } cases[] = {
        {{}, none},
        {{At(5, 10, true), At(1, 1, true)}, none},
        {{At(9, 10), At(1, 10)}, 1},                         // the smaller share, not the fewer bytes
        {{At(900, 1000), At(50, 100)}, 1},
        {{At(1, 2), At(2, 4)}, 0},                           // equal shares: the earlier one
        {{At(0, 0), At(0, 10)}, 0},                          // a total not known yet: nothing done
        {{At(0, 10, true), At(9, 10)}, 1},                   // an ended one is not waited for
        {{At(100 * gb, 200 * gb), At(300 * gb, 500 * gb)}, 0},  // large sizes compare exactly
        {{At(20, 10), At(5, 10)}, 1},                        // done beyond the total counts as whole
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FurthestBehind(cases[i].works), cases[i].expected) << i;
}

TEST(ParallelWorkTest, CombinedPositionCountsEndedPiecesWhole) {
    int64_t position = -1, total = -1;
    CombinedPosition({At(3, 10), At(4, 20, true), At(7, 5)}, position, total);
    EXPECT_EQ(total, 35);
    EXPECT_EQ(position, 3 + 20 + 5);
    CombinedPosition({}, position, total);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(total, 0);
}

// A work that ends as its script says: at once with `result`, or, with
// `untilCancelled`, only when cancelled (then with `onCancel`).
class FakeWork : public TParallelWork {
public:
    FakeWork(int result, bool untilCancelled, int onCancel = -1)
        : fResult(result), fUntilCancelled(untilCancelled), fOnCancel(onCancel) {}
    int Run() override {
        started = true;
        if (!fUntilCancelled) return fResult;
        std::unique_lock<std::mutex> lk(fMu);
        // A bound only against a hang of a broken supervisor.
        const bool heard = fCv.wait_for(lk, std::chrono::seconds(60), [&] { return fCancelled; });
        return heard ? fOnCancel : 99;
    }
    void Cancel() override {
        std::lock_guard<std::mutex> lk(fMu);
        fCancelled = true;
        ++cancels;
        fCv.notify_all();
    }
    TWorkPosition Position() const override {
        std::lock_guard<std::mutex> lk(fMu);
        return position;
    }
    bool Cancelled() const {
        std::lock_guard<std::mutex> lk(fMu);
        return fCancelled;
    }
    std::atomic<bool> started{false};
    std::atomic<int> cancels{0};
    TWorkPosition position;  // set before the run

private:
    const int fResult;
    const bool fUntilCancelled;
    const int fOnCancel;
    mutable std::mutex fMu;
    std::condition_variable fCv;
    bool fCancelled = false;
};

std::vector<TParallelWork*> Pointers(std::vector<std::unique_ptr<FakeWork>>& works) {
    std::vector<TParallelWork*> out;
    for (auto& w : works) out.push_back(w.get());
    return out;
}

// One policy for a failure, whatever the others do: the first failure
// cancels the rest and is the one reported; what the cancelled do after it
// (end cancelled, or fail themselves) is its consequence.
TEST(SuperviseWorksTest, FirstFailureStopsTheOthersAndIsTheOneReported) {
    struct Case {
        const char* name;
        int othersOnCancel;  // what the works waiting for a cancel answer to it
    } cases[] = {{"the others end cancelled", -1}, {"the others fail when cancelled", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<FakeWork>> works;
        works.push_back(std::make_unique<FakeWork>(0, true, c.othersOnCancel));
        works.push_back(std::make_unique<FakeWork>(0, false));  // fails at once
        works.push_back(std::make_unique<FakeWork>(0, true, c.othersOnCancel));
        const TSupervised r = SuperviseWorks(Pointers(works), {});
        EXPECT_EQ(r.firstFailure, 1u);
        EXPECT_FALSE(r.cancelled);
        EXPECT_FALSE(r.AllDone());
        EXPECT_EQ(r.results, (std::vector<int>{c.othersOnCancel, 0, c.othersOnCancel}));
        EXPECT_TRUE(works[0]->Cancelled());
        EXPECT_TRUE(works[2]->Cancelled());
    }
}

// A stop asked by the operation cancels every work, each once; the result
// is a cancel, not a failure, and no work is left running.
TEST(SuperviseWorksTest, StopOfTheOperationCancelsEveryWork) {
    std::vector<std::unique_ptr<FakeWork>> works;
    for (int i = 0; i < 3; ++i) works.push_back(std::make_unique<FakeWork>(0, true));
    TSupervision s;
    int asked = 0;
    // Asked from the watching thread: the stop comes once every work runs.
    s.stopRequested = [&] {
        ++asked;
        for (auto& w : works)
            if (!w->started) return false;
        return true;
    };
    const TSupervised r = SuperviseWorks(Pointers(works), s);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.firstFailure, TSupervised::kNone);
    EXPECT_EQ(r.results, (std::vector<int>{-1, -1, -1}));
    for (auto& w : works) EXPECT_EQ(w->cancels, 1);
    EXPECT_GE(asked, 1);
}

// Works that all succeed are reported in the order given, each once, and
// only once it and every work before it have ended, whatever order they end in.
TEST(SuperviseWorksTest, EndsAreReportedInTheOrderGiven) {
    std::vector<std::unique_ptr<FakeWork>> works;
    works.push_back(std::make_unique<FakeWork>(1, true, 1));  // ends when the last has ended
    works.push_back(std::make_unique<FakeWork>(1, false));
    works.push_back(std::make_unique<FakeWork>(1, false));
    std::vector<size_t> reported;
    TSupervision s;
    s.onEnded = [&](size_t i) { reported.push_back(i); };
    // The first work ends only after the others have run: the question
    // about a stop, asked at each look, lets it end then.
    s.stopRequested = [&] {
        if (works[1]->started && works[2]->started && !works[0]->Cancelled()) works[0]->Cancel();
        return false;
    };
    const TSupervised r = SuperviseWorks(Pointers(works), s);
    EXPECT_TRUE(r.AllDone());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(reported, (std::vector<size_t>{0, 1, 2}));
}

// The progress: one bar for all works, named after the one furthest behind.
TEST(SuperviseWorksTest, ShowsOneBarNamedAfterTheWorkFurthestBehind) {
    std::vector<std::unique_ptr<FakeWork>> works;
    works.push_back(std::make_unique<FakeWork>(0, true, 1));
    works.push_back(std::make_unique<FakeWork>(0, true, 1));
    works[0]->position.done = 80;
    works[0]->position.total = 100;
    works[0]->position.text = "7Zip zpracování Korvi.exe";
    works[1]->position.done = 100;
    works[1]->position.total = 1000;
    works[1]->position.text = "7Zip zpracování KORVI.FDB";
    struct Shown {
        int64_t position, total;
        std::string text;
    };
    std::vector<Shown> shown;
    TSupervision s;
    s.show = [&](int64_t position, int64_t total, const std::string& text) {
        shown.push_back({position, total, text});
        // Both seen running once: let them end.
        if (shown.size() == 1)
            for (auto& w : works) w->Cancel();
    };
    EXPECT_TRUE(SuperviseWorks(Pointers(works), s).AllDone());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].position, 180);
    EXPECT_EQ(shown[0].total, 1100);
    EXPECT_EQ(shown[0].text, "7Zip zpracování KORVI.FDB");
}

}  // namespace
}  // namespace tresorio
