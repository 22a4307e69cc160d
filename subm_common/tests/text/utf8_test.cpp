/*
 * Checks conversion between UTF-8 and wide text in which one wchar_t holds a whole code point, so
 * it needs a 32-bit wchar_t. Valid text must survive both directions, while one malformed sequence
 * makes FromUtf8 return nothing at all. In the other direction ToUtf8 replaces surrogates and
 * ToUtf8Strict refuses the whole text; both refuse values above 0x10FFFF.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring text;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8RoundTrip : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RoundTrip, ConvertsBothWays) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(cmn::FromUtf8(c.bytes), c.text);
    EXPECT_EQ(cmn::ToUtf8(c.text), c.bytes);
}

// Worked example: C3 A9 carries the bits 00011 and 101001, which join to 0xE9. The byte order mark
// row splits its literal because a hex escape would otherwise swallow the following "a". The row
// with a NUL passes explicit lengths, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8RoundTrip,
    testing::Values(Utf8Case{"Empty", "", L""}, Utf8Case{"Ascii", "abc", L"abc"},
                    Utf8Case{"TwoByte", "\xC3\xA9", L"\u00E9"}, Utf8Case{"Cyrillic", "\xD0\x96", L"\u0416"},
                    Utf8Case{"ThreeByteMax", "\xEF\xBF\xBF", L"\uFFFF"},
                    Utf8Case{"ByteOrderMarkKept",
                             "\xEF\xBB\xBF"
                             "a",
                             L"\uFEFFa"},
                    Utf8Case{"FourByte", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
                    Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF))},
                    Utf8Case{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

struct InvalidCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Invalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(Utf8Invalid, GivesEmptyText) {
    EXPECT_EQ(cmn::FromUtf8(GetParam().bytes), L"");
}

// Each row breaks one encoding rule. C0 AF and E0 80 AF both spell 0x2F, which fits in one byte;
// ED A0 80 would be 0xD800 and F4 90 80 80 would be 0x110000, one past the highest code point. In
// CutAfterText the valid "abc" is lost too.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Invalid,
    testing::Values(InvalidCase{"CutLead", "\xC3"}, InvalidCase{"LoneContinuation", "\x80"},
                    InvalidCase{"CutAfterText", "abc\xE2\x82"}, InvalidCase{"BadContinuation", "\xC3\x41"},
                    InvalidCase{"Overlong", "\xC0\xAF"}, InvalidCase{"OverlongThree", "\xE0\x80\xAF"},
                    InvalidCase{"Surrogate", "\xED\xA0\x80"}, InvalidCase{"AboveMax", "\xF4\x90\x80\x80"},
                    InvalidCase{"InvalidLead", "\xFF"}),
    [](const auto& info) { return info.param.name; });

// A surrogate arrives from JSON text such as "Bob\ud800"; one wide character never holds half a pair.
struct SurrogateCase {
    const char* name;
    std::wstring text;
    std::string replaced;
};

void PrintTo(const SurrogateCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Surrogate : public testing::TestWithParam<SurrogateCase> {};

TEST_P(Utf8Surrogate, BecomesReplacementCharacterExceptWhenStrict) {
    EXPECT_EQ(cmn::ToUtf8(GetParam().text), GetParam().replaced);
    // The pointer form must follow the same replacement rule as the std::wstring form.
    EXPECT_EQ(cmn::ToUtf8(GetParam().text.c_str()), GetParam().replaced);
    EXPECT_EQ(cmn::ToUtf8Strict(GetParam().text), "");
}

// EF BF BD is U+FFFD, written once for each surrogate. D83D DE00 would be U+1F600 in UTF-16, but
// the halves are not joined and give two replacements.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Surrogate,
    testing::Values(SurrogateCase{"HighAtEnd", L"Bob" + std::wstring(1, wchar_t(0xD800)), "Bob\xEF\xBF\xBD"},
                    SurrogateCase{"LowFirst", std::wstring(1, wchar_t(0xDFFF)) + L"x", "\xEF\xBF\xBDx"},
                    SurrogateCase{"HalvesOneByOne", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},
                                  "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8, StrictFormConvertsOtherTextAlike) {
    // U+FFFD already in the input is ordinary text, so the strict form must accept it.
    const std::wstring text = L"a\u0416\uFFFD" + std::wstring(1, wchar_t(0x1F600));
    EXPECT_EQ(cmn::ToUtf8Strict(text), cmn::ToUtf8(text));
    EXPECT_EQ(cmn::ToUtf8Strict(text), "a\xD0\x96\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(Utf8, RefusesValueAboveHighestCodePoint) {
    // Unlike a surrogate, this value is not replaced: the whole result is empty, including the
    // leading "a".
    const std::wstring text = L"a" + std::wstring(1, wchar_t(0x110000));
    EXPECT_EQ(cmn::ToUtf8(text), "");
    EXPECT_EQ(cmn::ToUtf8Strict(text), "");
}

TEST(Utf8, NulTerminatedFormsStopAtNul) {
    EXPECT_EQ(cmn::FromUtf8("\xC3\xA9"), L"\u00E9");
    EXPECT_EQ(cmn::ToUtf8(L"\u0416"), "\xD0\x96");
    // The casts select the pointer forms, for which null counts as empty text.
    EXPECT_EQ(cmn::FromUtf8(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(cmn::ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

} // namespace
