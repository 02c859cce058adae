// The packing's memory budget: what a file or a block costs, how many block
// threads a budget is worth, and who may start when the budget is spent.
#include "files/pack_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tresorio {
namespace {

constexpr uint64_t MB = 1u << 20;

TEST(PackMemory, CostsOfAFileAndOfABlock) {
    // A small file is held whole beside its output; a large one a read block at a time.
    EXPECT_EQ(StreamPackCost(3 * MB, 16 * MB, 4 * MB, MB), 16 * MB + 6 * MB + MB);
    EXPECT_EQ(StreamPackCost(400 * MB, 31 * MB, 4 * MB, MB), 31 * MB + 2 * MB + MB);
    EXPECT_EQ(BlockPackCost(8 * MB, 31 * MB), 31 * MB + 8 * MB + 2 * MB);
}

// Blocks in flight for a budget: as many as it holds, one per core at most,
// never none.
TEST(PackMemory, BlockThreadsWithinTheBudgetAndTheCores) {
    const uint64_t block = BlockPackCost(8 * MB, 31 * MB);  // 41 MB
    struct Case {
        unsigned cores;
        uint64_t budget;
        unsigned threads;
    } cases[] = {
        {2, 112 * MB, 2},
        {4, 112 * MB, 2},
        {15, 112 * MB, 2},
        {15, 400 * MB, 9},
        {15, 10 * MB, 1},   // a budget below one block still packs, one at a time
        {1, 400 * MB, 1},
        {0, 400 * MB, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockThreads(c.cores, c.budget, block), c.threads) << c.cores << " cores, " << c.budget / MB << " MB";
}

TEST(PackMemory, TakesWhatFitsAndWhatMayGoOver) {
    TPackMemory m(100);
    auto no = [] { return false; };
    auto yes = [] { return true; };
    EXPECT_TRUE(m.Take(150, no, yes));  // nothing held: even more than the budget
    m.Give(150);
    EXPECT_TRUE(m.Take(60, no, no));
    EXPECT_TRUE(m.Take(40, no, no));    // exactly the budget
    EXPECT_FALSE(m.Take(1, no, yes));   // spent, and stopped: nothing taken
    EXPECT_EQ(m.Used(), 100u);
    EXPECT_TRUE(m.Take(50, yes, no));   // the one the others wait for goes over
    EXPECT_EQ(m.Used(), 150u);
    m.Give(150);
    EXPECT_EQ(m.Used(), 0u);
    m.Give(10);                         // never below nothing
    EXPECT_EQ(m.Used(), 0u);
}

// A Take that does not fit waits until a Give makes room, or until Wake
// brings a stop.
TEST(PackMemory, WaitsForRoomOrStop) {
    TPackMemory m(100);
    auto no = [] { return false; };
    ASSERT_TRUE(m.Take(80, no, no));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = m.Take(50, no, no) ? 1 : 0; });
    m.Give(40);  // 40 held: 50 fits now
    waiter.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m.Used(), 90u);

    std::atomic<bool> stop{false};
    std::thread stopped([&] { result = m.Take(50, no, [&] { return stop.load(); }) ? 1 : 0; });
    stop = true;
    m.Wake();
    stopped.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.Used(), 90u);
}

}  // namespace
}  // namespace tresorio
