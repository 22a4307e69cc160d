/*
 * Pins the mapping from a priority kind plus a delta, or from a class 0 to 6, onto the seven
 * levels -15, -2, -1, 0, 1, 2 and 15. The checks compare returned numbers alone and change no real
 * thread.
 */
#include "os/thread_priority.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct LevelCase {
    int kind;
    int delta;
    int expected;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << "kind " << c.kind << " delta " << c.delta;
}

class PriorityLevelTable : public testing::TestWithParam<LevelCase> {};

TEST_P(PriorityLevelTable, MapsOntoValidLevel) {
    EXPECT_EQ(os::ThreadPriorityLevel(GetParam().kind, GetParam().delta), GetParam().expected);
}

// The expected values fit a base of 0, 2 or 15 for kinds 0, 1 and 2, with the delta added and the
// sum moved onto a valid level: 15 - 13 = 2 stays, 15 - 1 = 14 drops to 2. Kind 9 acts like base
// 0, and the extreme deltas must saturate, not wrap.
INSTANTIATE_TEST_SUITE_P(Cases, PriorityLevelTable,
                         testing::Values(LevelCase{2, 0, 15}, LevelCase{1, 5, 2}, LevelCase{0, -3, -2},
                                         LevelCase{0, -20, -15}, LevelCase{0, 1, 1}, LevelCase{0, 0, 0},
                                         LevelCase{0, -1, -1}, LevelCase{1, 0, 2}, LevelCase{1, -1, 1},
                                         LevelCase{1, -4, -2}, LevelCase{2, -1, 2}, LevelCase{2, -13, 2},
                                         LevelCase{2, -14, 1}, LevelCase{9, 0, 0}, LevelCase{0, 14, 2},
                                         LevelCase{0, -14, -2}, LevelCase{0, 2147483647, 15},
                                         LevelCase{2, 2147483647, 15}, LevelCase{0, -2147483647 - 1, -15}));

TEST(PriorityClassLevel, FollowsClassTable) {
    const int expected[] = {-15, -2, -1, 0, 1, 2, 15};
    for (int cls = 0; cls < 7; ++cls)
        EXPECT_EQ(os::PriorityClassLevel(cls), expected[cls]) << "class " << cls;
    EXPECT_EQ(os::PriorityClassLevel(-1), 0);
    EXPECT_EQ(os::PriorityClassLevel(7), 0);
}

} // namespace
