/*
 * Checks the number-to-text helpers for decimal, eight-digit hexadecimal and fixed-width decimal
 * output. The helpers that return an end pointer are read as a range up to it, the others as
 * terminated strings.
 */
#include "cmn/uint_to_text.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct DecCase {
    uint64_t value;
    const wchar_t* expected;
};

void PrintTo(const DecCase& c, std::ostream* os) {
    *os << c.value;
}

class UIntToDecTable : public testing::TestWithParam<DecCase> {};

TEST_P(UIntToDecTable, WritesDigitsWithoutTerminator) {
    // One element more than the terminated form needs, so a marker is left to check even after the
    // longest number.
    wchar_t out[cmn::kUIntDecTextSize + 1];
    std::fill(std::begin(out), std::end(out), L'#');
    wchar_t* end = cmn::UIntToDec(GetParam().value, out);
    EXPECT_EQ(std::wstring(out, end), GetParam().expected);
    EXPECT_EQ(*end, L'#'); // nothing written after the digits
}

TEST_P(UIntToDecTable, StrFormEndsWithNul) {
    wchar_t out[cmn::kUIntDecTextSize];
    cmn::UIntToDecStr(GetParam().value, out);
    EXPECT_STREQ(out, GetParam().expected);
}

// The rows include both sides of the 32-bit limit and the largest 64-bit value, which has 20
// digits.
INSTANTIATE_TEST_SUITE_P(
    Values, UIntToDecTable,
    testing::Values(DecCase{0, L"0"}, DecCase{7, L"7"}, DecCase{10, L"10"},
                    DecCase{4294967295u, L"4294967295"}, DecCase{4294967296u, L"4294967296"},
                    DecCase{std::numeric_limits<uint64_t>::max(), L"18446744073709551615"}));

TEST(UIntToHex8, WritesEightUppercaseDigits) {
    wchar_t out[cmn::kHex8TextSize];
    EXPECT_EQ(cmn::UIntToHex8(0xABC, out), out);
    EXPECT_STREQ(out, L"00000ABC");
    EXPECT_STREQ(cmn::UIntToHex8(0, out), L"00000000");
    EXPECT_STREQ(cmn::UIntToHex8(0xFEDCBA98, out), L"FEDCBA98");
}

TEST(UIntToDecFixed, PadsAndKeepsLowDigits) {
    wchar_t out[8] = {};
    // The string is built after the call has returned, so it reads the finished digits. Too wide a
    // number loses its high digits: 12345 in four places gives 2345.
    EXPECT_EQ(std::wstring(out, cmn::UIntToDecFixed(7, 3, out)), L"007");
    EXPECT_EQ(std::wstring(out, cmn::UIntToDecFixed(12345, 4, out)), L"2345");
}

} // namespace
