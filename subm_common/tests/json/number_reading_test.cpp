/*
 * Checks that number text in JSON becomes the nearest double. Read sends a number through
 * ParseText and takes the double out of the resulting tree; a table of edge cases and a randomized
 * comparison with strtod both rely on it. Overflow has no double to compare, so the last test
 * drives a Parser directly and looks at its error code.
 */
#include "json/parser.h"
#include "json/parsing_builder.h"
#include "json/value.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using JSON::Value;

// The double read from the number text, which must parse.
double Read(const std::wstring& number) {
    Value v;
    // The closing bracket ends the number. At top level a number stays open until something
    // follows it, so the bare text would not parse.
    EXPECT_TRUE(JSON::ParseText(L"[" + number + L"]", &v)) << std::string(number.begin(), number.end());
    // NAN compares unequal to everything, itself included, so a failed parse cannot pass for a
    // correct value in the caller.
    return v.GetType() == JSON::ValueType::Array ? v.ConstItem(0).AsDouble() : NAN;
}

struct NumberCase {
    const char* name;
    std::wstring text;
    double value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonNumberReading : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumberReading, GivesNearestDouble) {
    const double got = Read(GetParam().text);
    EXPECT_EQ(got, GetParam().value);
    // -0.0 == 0.0 holds, so the sign of a zero needs its own check.
    EXPECT_EQ(std::signbit(got), std::signbit(GetParam().value));
}

// 9007199254740993 is 2^53 + 1, halfway between two doubles: the exact tie goes to the even
// ...992, and a 1 even 2000 zeros later must tip it to ...994, so no digit may be ignored. A minus
// inside the exponent negates the whole of it, so "1e5-3" reads as 1e-53. With 300 zeros after the
// point, the 1 stands for 1e-301, and the exponent 300 brings it back to 0.1.
const NumberCase kNumberCases[] = {
    {"PointThree", L"0.3", 0.3},
    {"PointOne", L"0.1", 0.1},
    {"Negative", L"-2.675", -2.675},
    {"ManyDigits", L"3.141592653589793238", 3.141592653589793238},
    {"Exponent", L"1e5", 100000.0},
    {"NegativeExponent", L"1.5e-10", 1.5e-10},
    {"MinusInsideExponent", L"1e5-3", 1e-53},
    {"TieToEven", L"9007199254740993.0", 9007199254740992.0},
    {"AboveTie", L"9007199254740993.0000000000000000001", 9007199254740994.0},
    {"FarAboveTie", L"9007199254740993." + std::wstring(2000, L'0') + L"1", 9007199254740994.0},
    {"LongZeros", L"1." + std::wstring(2000, L'0'), 1.0},
    {"LeadingFractionZeros", L"0." + std::wstring(300, L'0') + L"1e300", 0.1},
    {"Underflow", L"1e-400", 0.0},
    {"UnderflowNegative", L"-1e-400", -0.0},
    {"UnderflowByFraction", L"0." + std::wstring(400, L'0') + L"1", 0.0},
    {"Subnormal", L"4.9406564584124654e-324", 4.9406564584124654e-324},
    {"BelowHalfSubnormal", L"2e-324", 0.0},
    {"RoundsUpToSubnormal", L"3e-324", 4.9406564584124654e-324},
    {"LargestDouble", L"1.7976931348623157e308", 1.7976931348623157e308},
    {"ZeroHugeExponent", L"0e9999999999", 0.0},
    {"NegativeZeroDouble", L"-0.0", -0.0},
    {"HugeNegativeExponent", L"1e-9223372036854775807", 0.0},
    {"IntegerPartLarge", L"9223372036854775807.5", 9223372036854775807.5},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonNumberReading, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return info.param.name; });

TEST(JsonNumberReading, MatchesCorrectlyRoundedConversion) {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937_64 rng(777);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string intPart = digits(1 + static_cast<int>(rng() % 18));
        // Leading zeros are a syntax error in JSON. The last digit is kept even if it is zero:
        // "007" becomes "7", while for "000" the search finds nothing, the minimum is 2, and "0"
        // remains.
        intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
        std::string text = intPart;
        if (rng() % 4)
            text += "." + digits(1 + static_cast<int>(rng() % 18));
        if (rng() % 2)
            text += "e" + std::string(rng() % 2 ? "-" : "") + std::to_string(rng() % 330);
        // Without a point or an exponent the parser would report an integer and the conversion to
        // double would go untested.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        const double expected = std::strtod(text.c_str(), nullptr);
        // The parser refuses numbers that overflow to infinity; the test below covers them.
        if (!std::isfinite(expected))
            continue;
        ASSERT_EQ(Read(std::wstring(text.begin(), text.end())), expected) << text;
    }
}

TEST(JsonNumberReading, OverflowToInfinityIsExponentError) {
    JSON::Parser p(nullptr);
    EXPECT_FALSE(Parse::ParseString(p, L"[1e400]"));
    EXPECT_EQ(p.GetErrorCode(), JSON::ParserError::ExponentOverflow);
    // The parser ignores input after an error, so the second text needs a reset first.
    p.Reset();
    EXPECT_FALSE(Parse::ParseString(p, L"{\"a\":-9.9e999999999}"));
    EXPECT_EQ(p.GetErrorCode(), JSON::ParserError::ExponentOverflow);
}

} // namespace
