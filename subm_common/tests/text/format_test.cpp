/*
 * Compares the results of Format, a wide printf-style formatter returning std::wstring, with
 * expected text. The table rows call Format while gtest builds the parameter list, so the
 * parameterised test only compares two finished strings. Integers follow the width of the
 * directive, and a bad directive or a mismatched argument gives an empty string instead of partial
 * text.
 */
#include "text/format.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct FormatCase {
    // Becomes the test's name suffix, so it must be unique within its table and hold only letters,
    // digits or underscores.
    const char* name;
    std::wstring expected;
    std::wstring actual;
};

// gtest finds this overload by argument-dependent lookup; without it a failure would dump the
// struct as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, WritesExpectedText) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

const std::wstring kName = L"Sock";

// An integer is cut to the width of its directive: 0xFFFFFFFF in an int64_t prints as -1 under %d,
// and 0x100000001 under %lu keeps its low 32 bits, 1. Width counts the sign, so %05d of -42 gives
// -0042. Precision is a minimum of digits for integers but a maximum of characters for text.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatTable,
    testing::Values(
        FormatCase{"FixedText", L"plain", Format(L"plain")}, FormatCase{"Percent", L"100%", Format(L"100%%")},
        FormatCase{"WideText", L"Sock.StretchBuf[2]", Format(L"%ls.StretchBuf[%d]", kName, 2)},
        FormatCase{"CString", L"x=abc", Format(L"x=%ls", L"abc")},
        FormatCase{"NegativeInt", L"-42", Format(L"%d", -42)},
        FormatCase{"ShortWidened", L"-7", Format(L"%d", int16_t{-7})},
        FormatCase{"IntTakes32Bits", L"-1", Format(L"%d", int64_t{0xFFFFFFFF})},
        FormatCase{"Hex8", L"000000FF", Format(L"%08X", 255)},
        FormatCase{"Hex8Negative", L"FFFFFFFF", Format(L"%08X", -1)},
        FormatCase{"UnsignedMax", L"4294967295", Format(L"%u", std::numeric_limits<uint32_t>::max())},
        FormatCase{"LongIs32Bits", L"4294967295", Format(L"%lu", std::numeric_limits<uint32_t>::max())},
        FormatCase{"LongCuts64Bits", L"1", Format(L"%lu", uint64_t{0x100000001})},
        FormatCase{"LongLong", L"-9223372036854775808", Format(L"%lld", std::numeric_limits<int64_t>::min())},
        FormatCase{"LongLongUnsigned", L"18446744073709551615",
                   Format(L"%llu", std::numeric_limits<uint64_t>::max())},
        FormatCase{"Composite", L"A-17", Format(L"%ls-%lu", std::wstring(L"A"), 17u)},
        FormatCase{"LeftAligned", L"ab   |", Format(L"%-5ls|", L"ab")},
        FormatCase{"RightAligned", L"   42", Format(L"%5d", 42)},
        FormatCase{"ZeroPadNegative", L"-0042", Format(L"%05d", -42)},
        FormatCase{"Plus", L"+5", Format(L"%+d", 5)}, FormatCase{"Precision", L"007", Format(L"%.3d", 7)},
        FormatCase{"TextPrecision", L"ab", Format(L"%.2ls", L"abc")},
        FormatCase{"LowerHex", L"ff", Format(L"%x", 255u)},
        FormatCase{"AltHex", L"0xff", Format(L"%#x", 255u)}, FormatCase{"Char", L"A", Format(L"%c", 65)},
        FormatCase{"Enum", L"3", Format(L"%d", std::byte{3})},
        FormatCase{"NullText", L"(null)", Format(L"%ls", static_cast<const wchar_t*>(nullptr))}),
    [](const auto& info) { return info.param.name; });

// An empty string is also the failure result, so the first two rows, which succeed, look the same
// as the others. In MissingArgument even the text before the directive is dropped.
INSTANTIATE_TEST_SUITE_P(Failures, FormatTable,
                         testing::Values(FormatCase{"EmptyFormat", L"", Format(L"")},
                                         FormatCase{"EmptyOutput", L"", Format(L"%ls", L"")},
                                         FormatCase{"MissingArgument", L"", Format(L"a %d b")},
                                         FormatCase{"TextForInteger", L"", Format(L"n=%d", L"x")},
                                         FormatCase{"IntegerForText", L"", Format(L"s=%ls", 5)},
                                         FormatCase{"UnknownConversion", L"", Format(L"%q", 1)},
                                         FormatCase{"CutDirective", L"", Format(L"abc%", 1)}),
                         [](const auto& info) { return info.param.name; });

TEST(Format, LongTextComesBackWhole) {
    const std::wstring big(5000, L'x');
    const std::wstring out = Format(L"[%ls]", big);
    ASSERT_EQ(out.size(), big.size() + 2);
    // A terminator counted into the result would show up here as an embedded NUL.
    EXPECT_EQ(out.find(L'\0'), std::wstring::npos);
    EXPECT_EQ(out.substr(1, big.size()), big);
}

TEST(Format, WideTextWithNulEndsThere) {
    // The string holds five characters with a NUL at index 2. %ls stops there and drops "cd", but
    // the text after the directive still follows.
    EXPECT_EQ(Format(L"<%ls>", std::wstring(L"ab\0cd", 5)), L"<ab>");
}

} // namespace
