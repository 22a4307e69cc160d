/*
 * These tests pin down the JSON text that values produce, both as wide text and as UTF-8. Small
 * helpers wrap each writer entry point so that a test compares one returned string with the
 * expected one, and tables drive the number and escape cases. The UTF-8 output is checked against
 * the converted wide output, so the wide tests carry the exact format for both. Other tests parse
 * the text again, or stop on an undefined value and look at what was already appended. The locale
 * test changes process-wide state and puts it back before it checks anything.
 */
#include "json/text_writer.h"

#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

using JSON::Value;

std::wstring Text(const Value& v) {
    std::wstring text;
    return v.ToText(text);
}

std::wstring Escaped(const std::wstring& s) {
    std::wstring text;
    JSON::EscapeString(text, s);
    return text;
}

std::wstring DoubleText(double d) {
    std::wstring text;
    JSON::AppendDouble(text, d);
    return text;
}

struct DoubleCase {
    double value;
    const wchar_t* text;
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages in place
// of a dump of the struct's bytes.
void PrintTo(const DoubleCase& c, std::ostream* os) {
    *os << c.value;
}

class JsonWriterDouble : public testing::TestWithParam<DoubleCase> {};

TEST_P(JsonWriterDouble, WritesAlternateGForm) {
    EXPECT_EQ(DoubleText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonWriterDouble,
    testing::Values(DoubleCase{1.0, L"1.00000"}, DoubleCase{0.5, L"0.500000"}, DoubleCase{100.0, L"100.000"},
                    DoubleCase{-10000.0, L"-10000.0"}, DoubleCase{16000.0, L"16000.0"},
                    DoubleCase{1234567.0, L"1.23457e+06"}, DoubleCase{0.0001, L"0.000100000"},
                    DoubleCase{0.00001, L"1.00000e-05"}, DoubleCase{0.0, L"0.00000"},
                    DoubleCase{-0.0, L"-0.00000"},
                    // Six digits before the point: printf leaves a bare point, which no parser reads.
                    DoubleCase{123456.0, L"123456.0"}, DoubleCase{99999.95, L"99999.9"},
                    DoubleCase{99999.96, L"100000.0"}, DoubleCase{999999.4, L"999999.0"},
                    DoubleCase{999999.5, L"1.00000e+06"}, DoubleCase{1e100, L"1.00000e+100"},
                    DoubleCase{-2.5e-300, L"-2.50000e-300"}, DoubleCase{5e-324, L"4.94066e-324"},
                    DoubleCase{1.7976931348623157e308, L"1.79769e+308"}, DoubleCase{0.3, L"0.300000"},
                    DoubleCase{std::numeric_limits<double>::quiet_NaN(), L"null"},
                    DoubleCase{std::numeric_limits<double>::infinity(), L"null"},
                    DoubleCase{-std::numeric_limits<double>::infinity(), L"null"}));

// The printf form, with the bare point mended as the writer mends it.
std::wstring PrintfForm(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%#.6g", d);
    std::string s = buf;
    // With exactly six digits before the point nothing follows it: 123456 prints as "123456." and
    // becomes "123456.0".
    if (s.back() == '.')
        s += '0';
    return std::wstring(s.begin(), s.end());
}

TEST(JsonWriter, DoublesMatchPrintfAndReadBack) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double d;
        const uint64_t b = bits(rng);
        // Even rounds use the random bits as the double itself, which reaches extreme exponents,
        // subnormals, NaN and infinity.
        std::memcpy(&d, &b, sizeof d);
        // Odd rounds keep the top 53 bits, which a double holds exactly, and scale them by a power
        // of two from -60 to 19.
        if (i % 2)
            d = std::ldexp(static_cast<double>(b >> 11),
                           static_cast<int>(b % 80) - 60); // ordinary magnitudes
        // Non-finite values are written as null, so they match neither printf nor a number read
        // back.
        if (!std::isfinite(d))
            continue;
        const std::wstring text = DoubleText(d);
        ASSERT_EQ(text, PrintfForm(d)) << d;
        Value back;
        ASSERT_TRUE(JSON::ParseText(L"[" + text + L"]", &back)) << cmn::ToUtf8(text);
        // Six digits do not restore the original double, so the check is that the value read back
        // writes the same text again, not that it equals d.
        EXPECT_EQ(DoubleText(back.ConstItem(0).AsDouble()), text);
    }
}

// Sets a locale with a decimal comma, compiling one into dir when none is installed.
bool SetCommaLocale(const std::filesystem::path& dir) {
    // setlocale returns null and changes nothing when a name is not installed. On success the
    // whole process keeps the new locale, so the caller has to restore it.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name))
            return true;
    }
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    // This must come before setlocale, which looks in the LOCPATH folder for the locale just
    // compiled there.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(JsonWriter, DoublesIgnoreProcessLocale) {
    // The random parts of the name keep test processes running at the same time out of each
    // other's folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("json_locale_" + std::to_string(std::random_device{}()) + std::to_string(std::rand()));
    std::filesystem::create_directory(dir);
    const bool set = SetCommaLocale(dir);
    char printed[16];
    // Printing 1.5 shows whether the comma is really in force: "1,5" proves it. Without that proof
    // a correct result from the writer would mean nothing, so the test is skipped.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    std::wstring text;
    Value v;
    v.Item(0).SetDouble(1.5);
    v.ToText(text);
    // Restored before the checks, because a skip leaves the function at once and later tests would
    // then run with the comma locale.
    std::setlocale(LC_ALL, "C");
    // Later locale loads must not search the removed folder (glibc keeps that search path, a leak).
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    if (!set || std::string(printed) != "1,5")
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(text, L"[1.50000]");
}

TEST(JsonWriter, WritesMembersInKeyOrderCompactly) {
    Value v;
    v.Item(L"b").SetInt(1);
    v.Item(L"a").SetBool(true);
    v.Item(L"B").Item(0).SetString(L"x");
    v.Item(L"B").Item(1).SetDouble(2.0);
    EXPECT_EQ(Text(v), L"{\"B\":[\"x\",2.00000],\"a\":true,\"b\":1}");
}

TEST(JsonWriter, WritesEmptyContainers) {
    Value v;
    v.Item(L"k").SetArray();
    EXPECT_EQ(Text(v), L"{\"k\":[]}");
    Value o;
    // The empty object comes from parsing, because reaching it through Item with a key would add a
    // member.
    ASSERT_TRUE(JSON::ParseText(L"{\"e\":{}}", &o));
    EXPECT_EQ(Text(o), L"{\"e\":{}}");
}

// The minimum has no positive counterpart in int64_t, so it cannot be negated and written as
// digits after a sign. Both extremes would also lose digits if they passed through a double.
TEST(JsonWriter, WritesIntegerExtremes) {
    Value v;
    v.Item(0).SetInt64(std::numeric_limits<int64_t>::min());
    v.Item(1).SetInt64(std::numeric_limits<int64_t>::max());
    v.Item(2).SetInt(0);
    EXPECT_EQ(Text(v), L"[-9223372036854775808,9223372036854775807,0]");
}

TEST(JsonWriter, ToTextAppends) {
    Value v;
    v.SetInt(5);
    std::wstring text = L"before:";
    EXPECT_EQ(v.ToText(text), L"before:5");
}

// Naming a member without setting it leaves it Undefined. The writer has already appended the
// brace, key and colon when it meets that value, and the caller's string keeps them after the
// throw.
TEST(JsonWriter, UndefinedThrowsAndKeepsWhatWasWritten) {
    Value v;
    v.Item(L"k");
    std::wstring text;
    try {
        v.ToText(text);
        FAIL() << "no exception";
    } catch (const JSON::Exception& e) {
        EXPECT_STREQ(e.what(), "JSON value undefined: cannot generate text representation");
    }
    EXPECT_EQ(text, L"{\"k\":");
    Value hole;
    // Setting index 2 creates elements 0 and 1 as Undefined, so writing fails at the first
    // element.
    hole.Item(2).SetInt(1);
    EXPECT_THROW(Text(hole), JSON::Exception);
}

std::wstring Repeated(const std::wstring& piece, size_t times) {
    std::wstring text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One row for both escape suites; name becomes the test name, so it has to be unique within its
// table and made of characters that GoogleTest accepts there.
struct EscapeCase {
    const char* name;
    std::wstring string;
    std::wstring text;
};

// Prints only the name, since the strings may hold NULs or lone surrogates that would garble a
// failure message.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscape, Escapes) {
    EXPECT_EQ(Escaped(GetParam().string), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonEscape,
    testing::Values(
        EscapeCase{"Plain", L"abc", L"\"abc\""}, EscapeCase{"Solidus", L"a/b", L"\"a\\/b\""},
        EscapeCase{"QuoteBackslash", L"\"\\", L"\"\\\"\\\\\""},
        EscapeCase{"Short", L"\b\t\n\f\r", L"\"\\b\\t\\n\\f\\r\""},
        EscapeCase{"Control", std::wstring(L"\x01\x1F") + wchar_t(0), L"\"\\u0001\\u001F\\u0000\""},
        EscapeCase{"Latin", L"\u00E9\x7F", L"\"\u00E9\x7F\""},
        EscapeCase{"AboveBmp", std::wstring(1, wchar_t(0x1F600)),
                   L"\"" + std::wstring(1, wchar_t(0x1F600)) + L"\""},
        EscapeCase{"LoneHigh", std::wstring(1, wchar_t(0xD83D)), L"\"\\uD83D\""},
        EscapeCase{"LoneLow", L"a" + std::wstring(1, wchar_t(0xDC00)), L"\"a\\uDC00\""},
        EscapeCase{"NotUnicode", std::wstring(1, wchar_t(0x110000)), L"\"\\uFFFD\""},
        EscapeCase{"LongWithEscapes", std::wstring(1023, L'a') + L"\n\u00E9" + std::wstring(3000, L'\x01'),
                   L"\"" + std::wstring(1023, L'a') + L"\\n\u00E9" + Repeated(L"\\u0001", 3000) + L"\""}),
    [](const auto& info) { return info.param.name; });

class JsonUtf8Writer : public testing::TestWithParam<EscapeCase> {};

// The UTF-8 writer gives the bytes of the wide text converted, for strings and keys alike.
TEST_P(JsonUtf8Writer, MatchesConvertedWideText) {
    Value v;
    // The same string serves as key and as element, so both paths through the writer meet it.
    v.Item(GetParam().string).Item(0).SetString(GetParam().string);
    v.Item(L"n").SetDouble(0.25);
    std::string utf8 = "before:";
    EXPECT_EQ(v.ToUtf8Text(utf8), "before:" + cmn::ToUtf8(Text(v)));
}

// The rows sit on the edges of the UTF-8 lengths: U+0080 and U+07FF take two bytes, U+0800 and
// U+FFFF three, U+10000 and U+10FFFF four. The surrogate row uses both ends of that range.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonUtf8Writer,
    testing::Values(EscapeCase{"Plain", L"abc", L""},
                    EscapeCase{"Escapes", L"\"\\/\b\t\n\f\r\x01\x1F\x7F", L""},
                    EscapeCase{"Nul", std::wstring(1, wchar_t(0)), L""},
                    EscapeCase{"TwoByte", L"\u00E9\u07FF\u0080", L""},
                    EscapeCase{"ThreeByte", L"\u0800\u0416\uFFFF", L""},
                    EscapeCase{"FourByte",
                               std::wstring{wchar_t(0x10000), wchar_t(0x1F600), wchar_t(0x10FFFF)}, L""},
                    EscapeCase{"Surrogates", std::wstring{wchar_t(0xD800), L'a', wchar_t(0xDFFF)}, L""},
                    EscapeCase{"NotUnicode", std::wstring{wchar_t(0x110000), wchar_t(-1)}, L""},
                    EscapeCase{"Long", std::wstring(5000, L'\u0416') + std::wstring(3000, L'\n'), L""}),
    [](const auto& info) { return info.param.name; });

TEST(JsonWriter, Utf8UndefinedThrowsAndKeepsWhatWasWritten) {
    Value v;
    v.Item(L"a").SetString(std::wstring(1000, L'x'));
    v.Item(L"k");
    std::string text = "x";
    EXPECT_THROW(v.ToUtf8Text(text), JSON::Exception);
    // Key "a" sorts before "k", so its 1000 characters are complete in the output when the
    // undefined member stops the writer.
    EXPECT_EQ(text, "x{\"a\":\"" + std::string(1000, 'x') + "\",\"k\":");
}

constexpr int kManyItems = 5000;

// An array of many strings and integers, read from the text it writes; long enough to span many
// chunks of output.
Value ManyItems(std::wstring& expected) {
    // Round i adds a string at index 2i and the number i at 2i + 1, which makes 10000 elements.
    // The solidus is written escaped because the writer escapes it, and the text could not match
    // otherwise.
    expected = L"[";
    for (int i = 0; i < kManyItems; ++i) {
        const std::wstring n = std::to_wstring(i);
        expected += (i ? L",\"item\\/\u0416" : L"\"item\\/\u0416") + n + L"\"," + n;
    }
    expected += L"]";
    Value v;
    EXPECT_TRUE(JSON::ParseText(expected, &v));
    return v;
}

TEST(JsonWriter, LongDocumentAppendsWholeText) {
    std::wstring expected;
    const Value v = ManyItems(expected);
    std::wstring text = L"before:";
    EXPECT_EQ(v.ToText(text), L"before:" + expected);
    std::string utf8 = "before:";
    EXPECT_EQ(v.ToUtf8Text(utf8), "before:" + cmn::ToUtf8(expected));
    // A second write reuses the chunks of the first.
    EXPECT_EQ(v.ToUtf8Text(utf8), "before:" + cmn::ToUtf8(expected + expected));
}

TEST(JsonWriter, LongDocumentKeepsWhatWasWrittenBeforeUndefined) {
    std::wstring expected;
    Value v = ManyItems(expected);
    v.Item(2 * kManyItems + 1).SetInt(1); // leaves an Undefined hole at 2 * kManyItems
    // The writer appends the separator before it looks at the next element, so at the hole the
    // text ends in a comma where the complete document had its bracket.
    expected.back() = L',';
    std::wstring text;
    EXPECT_THROW(v.ToText(text), JSON::Exception);
    EXPECT_EQ(text, expected);
    std::string utf8;
    EXPECT_THROW(v.ToUtf8Text(utf8), JSON::Exception);
    EXPECT_EQ(utf8, cmn::ToUtf8(expected));
}

TEST(JsonWriter, LoneSurrogateKeepsDocumentConvertible) {
    Value v;
    v.Item(L"name").SetString(L"x" + std::wstring(1, wchar_t(0xD800)) + L"y");
    v.Item(L"other").SetString(L"\u0416");
    const std::string bytes = cmn::ToUtf8(Text(v));
    ASSERT_FALSE(bytes.empty());
    Value back;
    ASSERT_TRUE(JSON::ParseUtf8Text(bytes, &back));
    EXPECT_EQ(back.ConstItem(L"name").AsString(), v.ConstItem(L"name").AsString());
    EXPECT_EQ(back.ConstItem(L"other").AsString(), L"\u0416");
}

} // namespace
