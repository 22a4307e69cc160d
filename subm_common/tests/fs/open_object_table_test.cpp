#include "fs/open_object_table.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

// The table only stores the pointers; these stand for distinct objects.
std::array<char, 16> g_storage;
fs::OsFileHandle* Object(int i) {
    return reinterpret_cast<fs::OsFileHandle*>(&g_storage[static_cast<size_t>(i)]);
}

void Fill(fs::OpenObjectTable& table, int count) {
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(table.Enter(Object(i)), i);
}

TEST(OpenObjectTable, AppendsWhileFull) {
    fs::OpenObjectTable table;
    Fill(table, 3);
    EXPECT_EQ(table.GetOpenCount(), 3);
    EXPECT_EQ(table.GetLength(), 3);
    EXPECT_EQ(table.GetNextFree(), 2);
}

TEST(OpenObjectTable, ReusesFreedPosition) {
    fs::OpenObjectTable table;
    Fill(table, 3);
    table.Leave(1);
    EXPECT_EQ(table.GetOpenCount(), 2);
    EXPECT_EQ(table.GetNextFree(), 1);
    EXPECT_EQ(table.Enter(Object(5)), 1);
    EXPECT_EQ(table.GetLength(), 3);
}

TEST(OpenObjectTable, KeepsFreeStartAtMostHalfTheTableBefore) {
    fs::OpenObjectTable table;
    Fill(table, 4);
    table.Leave(1);
    table.Leave(3); // 2 positions after the free start 1: kept
    EXPECT_EQ(table.GetNextFree(), 1);
    table.Leave(0); // 3 positions after it, counting forward with wrap: moved
    EXPECT_EQ(table.GetNextFree(), 0);
}

TEST(OpenObjectTable, SearchWrapsFromStartPosition) {
    fs::OpenObjectTable table;
    Fill(table, 4);
    table.Leave(0);
    table.Leave(3);
    // 3 lies three positions after the free start 0, more than half the table: the start moves to 3.
    EXPECT_EQ(table.GetNextFree(), 3);
    EXPECT_EQ(table.Enter(Object(6)), 3);
    EXPECT_EQ(table.Enter(Object(7)), 0);
    EXPECT_EQ(table.Enter(Object(8)), 4);
}

TEST(OpenObjectTable, LeavingTwiceOrOutsideChangesNothing) {
    fs::OpenObjectTable table;
    Fill(table, 2);
    table.Leave(0);
    table.Leave(0);
    table.Leave(7);
    table.Leave(-1);
    EXPECT_EQ(table.GetOpenCount(), 1);
}

TEST(OpenObjectTable, TakeAllEmptiesTheTable) {
    fs::OpenObjectTable table;
    Fill(table, 3);
    table.Leave(1);
    std::vector<fs::OsFileHandle*> held = table.TakeAll();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<fs::OsFileHandle*>{Object(0), Object(2)}));
    EXPECT_EQ(table.GetOpenCount(), 0);
    EXPECT_EQ(table.Enter(Object(4)), 0);
}

} // namespace
