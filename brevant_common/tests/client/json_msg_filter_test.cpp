/*
 * Checks the duplicate filter alone, with a clock that is a plain number the test changes. A first
 * copy is remembered, its second copy matches and uses the key up, and keys as old as the period
 * no longer count.
 */
#include "client/json_msg_filter.h"

#include <gtest/gtest.h>

namespace {

using BrvClient::JsonMsgFilter;

class JsonMsgFilterTest : public testing::Test {
protected:
    int64_t now = 1000000;
    // The lambda reads the fixture's now, so adding to it moves the filter's time at once.
    JsonMsgFilter filter{10000, [this] { return now; }};

    void SetUp() override { filter.SetEnabled(true); }
};

TEST_F(JsonMsgFilterTest, DisabledFilterPassesEverythingAndRemembersNothing) {
    filter.SetEnabled(false);
    EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
    EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
    EXPECT_EQ(filter.RememberedCount(), 0u);
}

TEST_F(JsonMsgFilterTest, KeyMatchesExactlyOnce) {
    EXPECT_FALSE(filter.IsDuplicate(L"A-7"));
    EXPECT_TRUE(filter.IsDuplicate(L"A-7"));
    EXPECT_FALSE(filter.IsDuplicate(L"A-7"));
    EXPECT_FALSE(filter.IsDuplicate(L"B-7"));
}

TEST_F(JsonMsgFilterTest, KeysRememberedWhileDisabledCountAgainWhenEnabled) {
    EXPECT_FALSE(filter.IsDuplicate(L"A-3"));
    filter.SetEnabled(false);
    EXPECT_FALSE(filter.IsDuplicate(L"A-3"));
    filter.SetEnabled(true);
    // The call made while disabled neither used up the key nor replaced it.
    EXPECT_TRUE(filter.IsDuplicate(L"A-3"));
}

TEST_F(JsonMsgFilterTest, KeyOlderThanThePeriodCountsAsNewAfterAQuietPeriod) {
    EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
    now += 10000; // no traffic in between, so no purge ran
    EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
    // The fresh copy is remembered in its place.
    now += 100;
    EXPECT_TRUE(filter.IsDuplicate(L"A-1"));
}

TEST_F(JsonMsgFilterTest, KeyJustWithinThePeriodStillMatches) {
    EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
    now += 9999;
    EXPECT_TRUE(filter.IsDuplicate(L"A-1"));
}

TEST_F(JsonMsgFilterTest, PurgeRemovesOnlyKeysAsOldAsThePeriod) {
    EXPECT_FALSE(filter.IsDuplicate(L"A-1")); // starts the purge period, removes nothing
    now += 1000;
    EXPECT_FALSE(filter.IsDuplicate(L"A-2"));
    now += 9000; // A-1 is 10 s old, A-2 9 s
    EXPECT_FALSE(filter.IsDuplicate(L"A-3"));
    // A-1 is exactly 10000 ms old and goes; A-2 and the new A-3 stay.
    EXPECT_EQ(filter.RememberedCount(), 2u);
    EXPECT_TRUE(filter.IsDuplicate(L"A-2"));
    now += 10000;
    EXPECT_FALSE(filter.IsDuplicate(L"A-4"));
    // A-2 was used up by its match and A-3 has now reached 10000 ms, so only A-4 is left.
    EXPECT_EQ(filter.RememberedCount(), 1u);
}

} // namespace
