#include "cmn/uuid_random.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Seeding with the mix value itself makes every seed byte 0; the generators must then start at 1 (a zero
// Lehmer state would stay zero and give zero bytes forever).
TEST(UuidRandom, ZeroSeedBytesStartGeneratorsAtOne) {
    cmn::UuidRandom random;
    random.Seed(0xF0F0F0F0DEADBEEFull, 0);
    EXPECT_EQ(random.Draw(), 0x408190391ad82a44ull);
    EXPECT_EQ(random.Draw(), 0x7d52c51424ecb5d6ull);
}

TEST(UuidRandom, DrawsKnownSequence) {
    cmn::UuidRandom random;
    random.Seed(0, 0);
    EXPECT_EQ(random.Draw(), 0xa86f9ad30e4affa0ull);
    EXPECT_EQ(random.Draw(), 0x99c98e2c895079ceull);
    EXPECT_EQ(random.Draw(), 0xf6c8437e89a49b75ull);
}

TEST(UuidRandom, SeedUsesTimeAndCounter) {
    cmn::UuidRandom random;
    random.Seed(132000000000000000ull, 123456789012345ull);
    EXPECT_EQ(random.Draw(), 0xd582fa3b7a0ddc35ull);
    EXPECT_EQ(random.Draw(), 0x4a1643a7805da421ull);
    EXPECT_EQ(random.Draw(), 0x9a4c7fff92e5ffe8ull);
}

TEST(UuidRandom, DrawsAreDistinct) {
    cmn::UuidRandom random;
    random.Seed(133500000000000000ull, 987654321ull);
    std::set<uint64_t> seen;
    for (int i = 0; i < 10000; ++i)
        seen.insert(random.Draw());
    EXPECT_EQ(seen.size(), 10000u);
}

} // namespace
