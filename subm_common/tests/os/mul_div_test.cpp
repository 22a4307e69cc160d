/*
 * Checks multiply-then-divide helpers against exact results, in signed, unsigned and
 * floating-point forms. The cases concentrate on products wider than 64 bits, rounding of negative
 * values, and the ends of the range. A zero divisor must give 0 and a quotient that does not fit
 * must be clamped, so callers get a value in both cases.
 */
#include "os/mul_div.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The operand types matter: a is signed and 64 bits wide, while b and c are unsigned and 32 bits
// wide, so the sign of the result comes from a alone.
struct MulDivCase {
    const char* name;
    int64_t a;
    uint32_t b;
    uint32_t c;
    int64_t expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os) {
    *os << c.name;
}

class MulDiv64Table : public testing::TestWithParam<MulDivCase> {};

// Example: -7 * 3 / 2 is -10.5 and must give -10, not the -11 that rounding down would give.
TEST_P(MulDiv64Table, GivesExactQuotient) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(os::MulDiv64(c.a, c.b, c.c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MulDiv64Table,
    testing::Values(MulDivCase{"Zero", 0, 5, 3, 0}, MulDivCase{"Small", 10, 3, 4, 7},
                    MulDivCase{"NegativeTruncatesTowardZero", -7, 3, 2, -10},
                    MulDivCase{"LargeUnchanged", int64_t{1} << 40, 1000, 1000, int64_t{1} << 40},
                    // The split 32-bit method overflows its intermediate here.
                    MulDivCase{"WideIntermediate", (int64_t{1} << 33) - 1, 0xFFFFFFFFu, 0x80000001u,
                               17179869170},
                    MulDivCase{"NegativeWideIntermediate", -((int64_t{1} << 33) - 1), 0xFFFFFFFFu,
                               0x80000001u, -17179869170},
                    MulDivCase{"ProductBeyond64Bits", kMax, 48000, 1000000000, 442721857769029},
                    MulDivCase{"MostNegative", kMin, 1, 1, kMin},
                    MulDivCase{"MostNegativeHalved", kMin, 1, 2, kMin / 2},
                    MulDivCase{"DivisorZeroGivesZero", 12345, 7, 0, 0},
                    MulDivCase{"QuotientTooLargeClamps", kMax, 2, 1, kMax},
                    MulDivCase{"QuotientTooSmallClamps", kMin, 2, 1, kMin}),
    [](const testing::TestParamInfo<MulDivCase>& info) { return std::string(info.param.name); });

TEST(MulDivU64, UsesWideProductAndClamps) {
    // Multiplying by 1000 and dividing by 1000000000 equals dividing by 1000000, but the product
    // needs more than 64 bits. A wrapped product would give a much smaller result.
    EXPECT_EQ(os::MulDivU64(std::numeric_limits<uint64_t>::max(), 1000, 1000000000),
              std::numeric_limits<uint64_t>::max() / 1000000);
    EXPECT_EQ(os::MulDivU64(std::numeric_limits<uint64_t>::max(), 2, 1),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(os::MulDivU64(5, 5, 0), 0u);
}

TEST(MulDivDouble, TruncatesTowardZero) {
    EXPECT_EQ(os::MulDivDouble(7, 3, 2), 10);
    EXPECT_EQ(os::MulDivDouble(-7, 3, 2), -10);
    EXPECT_EQ(os::MulDivDouble(1000000000, 10000000, 1000000000), 10000000);
}

TEST(MulDivDouble, DivisorZeroAndOverflowStayInRange) {
    EXPECT_EQ(os::MulDivDouble(5, 5, 0), 0);
    // The true product is about 8.5e37, far outside int64_t, where a plain conversion from double
    // would be undefined; the result must stop at the limit.
    EXPECT_EQ(os::MulDivDouble(kMax, kMax, 1), kMax);
    EXPECT_EQ(os::MulDivDouble(kMin, kMax, 1), kMin);
}

} // namespace
