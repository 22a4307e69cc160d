/*
 * Checks identifiers from the bottom up: text form and hash, then MakeUuid and UuidTimeValue with
 * fixed inputs, and last NewUuid, whose results vary and can be checked only for marker bits and
 * uniqueness.
 */
#include "cmn/uuid.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Text(const cmn::Uuid& id) {
    wchar_t out[cmn::kUuidTextSize];
    EXPECT_EQ(cmn::UuidToString(id, out), out);
    return out;
}

cmn::Uuid Counting() {
    cmn::Uuid id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(i);
    return id;
}

TEST(UuidToString, WritesFirstGroupsLowByteFirst) {
    // Bytes 0 to 3, 4 to 5 and 6 to 7 are each written in reverse, while bytes 8 to 15 follow in
    // order as one group without a further dash.
    EXPECT_EQ(Text(Counting()), L"03020100-0504-0706-08090A0B0C0D0E0F");
    cmn::Uuid ff;
    ff.fill(0xFF);
    EXPECT_EQ(Text(ff), L"FFFFFFFF-FFFF-FFFF-FFFFFFFFFFFFFFFF");
}

TEST(UuidHash32, SumsBigEndianWords) {
    // 0x00010203 + 0x04050607 + 0x08090A0B + 0x0C0D0E0F
    EXPECT_EQ(cmn::UuidHash32(Counting()), 0x181C2024u);
    cmn::Uuid ff;
    ff.fill(0xFF);
    EXPECT_EQ(cmn::UuidHash32(ff), 0xFFFFFFFCu); // wraps modulo 2^32
}

TEST(MakeUuid, LaysOutTimeCounterAndRandom) {
    cmn::Uuid id;
    cmn::MakeUuid(0x0F1E2D3C4B5A6978ull, 0xABCD1234u, 0x1122334455667788ull, id);
    // The time goes in as its low 32 bits, the middle 16 and the high 16, where 0x0F becomes 0x4F
    // for version 4. The counter gives its low 16 bits, 0x1234, with 0x12 becoming 0x92 for the
    // variant. The low 48 bits of the random value fill the rest.
    const cmn::Uuid expected = {0x4B, 0x5A, 0x69, 0x78, 0x2D, 0x3C, 0x4F, 0x1E,
                                0x92, 0x34, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(id, expected);
}

TEST(MakeUuid, SameTickDiffersInCounterAndRandom) {
    cmn::Uuid a, b;
    cmn::MakeUuid(133500000000000000ull, 41, 0x0000AAAAAAAAAAAAull, a);
    cmn::MakeUuid(133500000000000000ull, 42, 0x0000BBBBBBBBBBBBull, b);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
    EXPECT_NE(a[9], b[9]);
    for (size_t i = 10; i < 16; ++i)
        EXPECT_NE(a[i], b[i]) << i;
}

TEST(UuidTimeValue, ReplacesSubSecondPartWithCounterPosition) {
    constexpr uint64_t kNs = 1000000000;
    // 0.25 s into the counter's second: 2,500,000 hundreds of nanoseconds.
    EXPECT_EQ(cmn::UuidTimeValue(133500000009999999ull, 77 * kNs + 250000000, kNs), 133500000002500000ull);
    // The last tick of a second: 3579544 / 3579545 of 10,000,000 is 9999997.2, cut to 9999997.
    EXPECT_EQ(cmn::UuidTimeValue(133500000009999999ull, 3 * 3579545 + 3579544, 3579545),
              133500000000000000ull + 9999997);
    // With a counter rate of 0 the time passes through unchanged.
    EXPECT_EQ(cmn::UuidTimeValue(133500000001234567ull, 12345, 0), 133500000001234567ull);
}

void ExpectVersionAndVariant(const cmn::Uuid& id) {
    EXPECT_EQ(id[6] & 0xF0, 0x40);
    EXPECT_EQ(id[8] & 0xC0, 0x80);
    // The third group shows byte 7 before byte 6, so the version digit is at index 16 and not 14.
    EXPECT_EQ(Text(id)[16], L'4');
}

TEST(NewUuid, CarriesVersionAndVariant) {
    for (int i = 0; i < 100; ++i) {
        cmn::Uuid id;
        cmn::NewUuid(id);
        ExpectVersionAndVariant(id);
    }
}

TEST(NewUuid, SuccessiveIdsDifferInCounterAndRandom) {
    cmn::Uuid a, b;
    cmn::NewUuid(a);
    cmn::NewUuid(b);
    EXPECT_NE(a[9], b[9]);
    EXPECT_FALSE(std::equal(a.begin() + 10, a.end(), b.begin() + 10));
}

TEST(NewUuid, UniqueAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::mutex mutex;
    std::set<cmn::Uuid> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread fills its own vector without the lock, so the NewUuid calls really
            // overlap; only the merge is serialised.
            std::vector<cmn::Uuid> mine(kPerThread);
            for (cmn::Uuid& id : mine)
                cmn::NewUuid(id);
            std::lock_guard lock(mutex);
            seen.insert(mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen.size(), size_t{kThreads} * kPerThread);
}

} // namespace
