// Which of several pieces of archive work the progress names, and the one
// position shown for all of them.
#include "files/parallel_work.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tresorio
