/*
 * Checks how JSON text becomes a tree of Value objects. Most tests go through ParseText or
 * ParseUtf8Text and then read the tree or write it back as text. Others call ParsingBuilder
 * directly, in orders a parser would not produce, to reach its consistency checks and error texts.
 * The builder fills the Value it was given as events arrive, so a parse that fails or is reset
 * midway has already changed the target.
 */
#include "json/parsing_builder.h"

#include "json/parser.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using JSON::Value;
using JSON::ValueType;

std::wstring Text(const Value& v) {
    std::wstring text;
    return v.ToText(text);
}

// Runs f and returns the message of the JSON exception it throws. Other exception types pass
// through and fail the test, and the fallback text matches none of the expected messages, so a
// call that does not throw is noticed.
template <typename F> std::string ThrownText(F f) {
    try {
        f();
    } catch (const JSON::Exception& e) {
        return e.what();
    }
    return "no exception";
}

TEST(JsonBuilder, EmptyContainers) {
    Value v;
    ASSERT_TRUE(JSON::ParseText(L"{}", &v));
    EXPECT_EQ(v.GetType(), ValueType::Object);
    EXPECT_EQ(v.ItemCount(), 0u);
    // The same target is used again without clearing: a new parse replaces what the previous one
    // left.
    ASSERT_TRUE(JSON::ParseText(L"[]", &v));
    EXPECT_EQ(v.Size(), 0u);
    ASSERT_TRUE(JSON::ParseText(L"[[]]", &v));
    ASSERT_EQ(v.Size(), 1u);
    EXPECT_EQ(v.ConstItem(0).Size(), 0u);
    ASSERT_TRUE(JSON::ParseText(L"{\"a\":{}}", &v));
    EXPECT_EQ(v.ConstItem(L"a").GetType(), ValueType::Object);
    EXPECT_EQ(v.ConstItem(L"a").ItemCount(), 0u);
}

TEST(JsonBuilder, BuildsEveryType) {
    Value v;
    ASSERT_TRUE(
        JSON::ParseText(L" {\"s\":\"x\\u0416\",\"i\":-12,\"d\":0.25,\"t\":true,\"f\":false,\"n\":null,"
                        L"\"a\":[1,[2,{}],\"\"]} ",
                        &v));
    EXPECT_EQ(v.ConstItem(L"s").AsString(), L"x\u0416");
    EXPECT_EQ(v.ConstItem(L"i").AsInt(), -12);
    EXPECT_EQ(v.ConstItem(L"d").AsDouble(), 0.25);
    EXPECT_TRUE(v.GetBool(L"t", false));
    EXPECT_FALSE(v.GetBool(L"f", true));
    EXPECT_FALSE(v.GetBool(L"n", true)); // null reads as false, not as the default
    EXPECT_EQ(v.ConstItem(L"n").GetLiteral(), JSON::Literal::Null);
    // The written text orders the keys alphabetically, not as they were read, and gives doubles
    // six decimals, so 0.25 comes out as 0.250000.
    EXPECT_EQ(Text(v),
              L"{\"a\":[1,[2,{}],\"\"],\"d\":0.250000,\"f\":false,\"i\":-12,\"n\":null,\"s\":\"x\u0416\","
              L"\"t\":true}");
}

TEST(JsonBuilder, LaterDuplicateKeyWins) {
    Value v;
    ASSERT_TRUE(JSON::ParseText(L"{\"a\":1,\"a\":2}", &v));
    EXPECT_EQ(v.ConstItem(L"a").AsInt(), 2);
    // Both entries are counted although the lookup and the written text show only the later one,
    // so ItemCount is not the number of distinct keys.
    EXPECT_EQ(v.ItemCount(), 2u);
    EXPECT_EQ(Text(v), L"{\"a\":2}");
}

TEST(JsonBuilder, SurrogatePairsBecomeOneCharacter) {
    const std::wstring emoji(1, wchar_t(0x1F600));
    Value v;
    ASSERT_TRUE(JSON::ParseText(L"[\"\\uD83D\\uDE00\",\"" + emoji + L"\"]", &v));
    EXPECT_EQ(v.ConstItem(0).AsString(), emoji);
    EXPECT_EQ(v.ConstItem(1).AsString(), emoji);
    // The key is the UTF-8 form of the same character, U+1F600. The value is a high surrogate with
    // no partner: it is kept as a single unit and written back as an escape, as it is not a
    // character on its own.
    ASSERT_TRUE(JSON::ParseUtf8Text("{\"\xF0\x9F\x98\x80\":\"\\ud83d\"}", &v));
    EXPECT_EQ(v.ConstItem(emoji).AsString(), std::wstring(1, wchar_t(0xD83D)));
    EXPECT_EQ(Text(v), L"{\"" + emoji + L"\":\"\\uD83D\"}");
}

TEST(JsonBuilder, ParseTextResults) {
    Value v;
    // ParseText succeeds once the first value is complete and does not object to what follows. For
    // the same reason "5" fails and "5 " succeeds: only the blank ends the number.
    EXPECT_TRUE(JSON::ParseText(L"{\"a\":1} trailing", &v));
    EXPECT_EQ(v.ConstItem(L"a").AsInt(), 1);
    EXPECT_FALSE(JSON::ParseText(L"5", &v));
    EXPECT_TRUE(JSON::ParseText(L"5 ", &v));
    EXPECT_EQ(v.AsInt(), 5);
    EXPECT_FALSE(JSON::ParseText(L"[1,2", &v));
    EXPECT_FALSE(JSON::ParseText(L"", &v));
    EXPECT_FALSE(JSON::ParseText(L"[1]", nullptr));
}

TEST(JsonBuilder, FailedParseKeepsWhatWasBuilt) {
    Value v;
    // The builder throws from OnError, but ParseText must report a bad text through its result
    // alone. The parse stops at x, after 1 and 2 have been stored, and both stay readable.
    EXPECT_NO_THROW(EXPECT_FALSE(JSON::ParseText(L"{\"a\":1,\"b\":[2,x]}", &v)));
    EXPECT_EQ(v.ConstItem(L"a").AsInt(), 1);
    EXPECT_EQ(v.ConstItem(L"b").ConstItem(0).AsInt(), 2);
}

TEST(JsonBuilder, Utf8Text) {
    Value v;
    ASSERT_TRUE(JSON::ParseUtf8Text("[\"\xC3\xA9\"]", &v));
    EXPECT_EQ(v.ConstItem(0).AsString(), L"\u00E9");
    // 0xC3 starts a sequence of two bytes, and the quote after it cannot continue it, so the text
    // is refused as invalid UTF-8.
    EXPECT_FALSE(JSON::ParseUtf8Text("[\"\xC3\"]", &v));
    EXPECT_FALSE(JSON::ParseUtf8Text("", &v));
}

// 128 arrays, each holding an object, give 256 levels, the deepest tree the parser accepts.
// Writing, copying and destroying such a tree must all cope with that depth.
TEST(JsonBuilder, DeepestAcceptedTreeWritesCopiesAndDestroys) {
    std::wstring text;
    for (int i = 0; i < 128; ++i)
        text += L"[{\"k\":";
    text += L"1";
    for (int i = 0; i < 128; ++i)
        text += L"}]";
    auto v = std::make_unique<Value>();
    ASSERT_TRUE(JSON::ParseText(text, v.get()));
    Value copy = *v;
    EXPECT_EQ(Text(copy), text);
    v.reset();
    // One more array around the text makes 257 levels, which is refused.
    EXPECT_FALSE(JSON::ParseText(L"[" + text + L"]", &copy));
}

TEST(JsonBuilder, MegabyteOfBracketsIsRefused) {
    Value v;
    EXPECT_FALSE(JSON::ParseUtf8Text(std::string(1 << 20, '['), &v));
    // This text fails earlier than the brackets do: after the first brace a key must come, so the
    // second brace is already an error.
    EXPECT_FALSE(JSON::ParseText(std::wstring(1 << 20, L'{'), &v));
}

// The code is a plain integer, not a ParserError, so that rows can hold values outside the defined
// codes.
struct ErrorTextCase {
    uint32_t code;
    const char* text;
};

void PrintTo(const ErrorTextCase& c, std::ostream* os) {
    *os << c.code;
}

class JsonBuilderErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(JsonBuilderErrorText, OnErrorThrowsCodeText) {
    Value v;
    JSON::ParsingBuilder b(&v);
    // The exception must carry the same text that ParserErrorText returns for the code, so both
    // are held against the same row.
    EXPECT_EQ(ThrownText([&] { b.OnError(GetParam().code, 0); }), GetParam().text);
    EXPECT_STREQ(JSON::ParserErrorText(GetParam().code), GetParam().text);
}

// Codes 0 to 21 have their own texts. From 22 on the fallback applies, tried with the first such
// value and the largest one, which guards the upper bound of the lookup. A new error code needs a
// row here and moves the fallback row up.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonBuilderErrorText,
    testing::Values(
        ErrorTextCase{0, "no error"}, ErrorTextCase{1, "value expected"},
        ErrorTextCase{2, "invalid end stream chars"},
        ErrorTextCase{3, "mismatch or unclosed square brackets"},
        ErrorTextCase{4, "comma or right square bracket expected"},
        ErrorTextCase{5, "mismatch or unclosed curly braces"}, ErrorTextCase{6, "key string expected"},
        ErrorTextCase{7, "colon separator expected"}, ErrorTextCase{8, "comma or right curly brace expected"},
        ErrorTextCase{9, "invalid character in string"},
        ErrorTextCase{10, "invalid escape sequence in string"}, ErrorTextCase{11, "number digit expected"},
        ErrorTextCase{12, "integer digits overflow"}, ErrorTextCase{13, "fractional digits overflow"},
        ErrorTextCase{14, "exponent digits overflow"}, ErrorTextCase{15, "wrong number syntax"},
        ErrorTextCase{16, "invalid comma character"}, ErrorTextCase{17, "wrong literal character"},
        ErrorTextCase{18, "misplaced extra brace or bracket"}, ErrorTextCase{19, "unclosed string"},
        ErrorTextCase{20, "unclosed/missing brace or bracket"}, ErrorTextCase{21, "nesting too deep"},
        ErrorTextCase{22, "unidentified parser error"},
        ErrorTextCase{0xFFFFFFFFu, "unidentified parser error"}));

TEST(JsonBuilder, ConsistencyChecks) {
    Value v;
    JSON::ParsingBuilder b(&v);
    // These four calls come before anything is open, so they meet an empty stack. Their order
    // against the later calls matters, as the builder keeps its state between them.
    EXPECT_EQ(ThrownText([&] { b.EndObject(); }), "stack exhausted");
    EXPECT_EQ(ThrownText([&] { b.NextMember(); }), "stack must not be empty within object");
    EXPECT_EQ(ThrownText([&] { b.NextElement(); }), "stack must not be empty within array");
    EXPECT_EQ(ThrownText([&] { b.EndKey(); }), "stack must not be empty within object");
    // Fills the root value; a second value, scalar or container, then has no place to go.
    b.SetInteger(1);
    EXPECT_EQ(ThrownText([&] { b.SetDouble(2.0); }), "value already assigned");
    EXPECT_EQ(ThrownText([&] { b.BeginArray(); }), "value already assigned");
    b.Reset();
    // Now the stack is not empty but its top is an array, so calls meant for an object fail with a
    // different message than before.
    b.BeginArray();
    EXPECT_EQ(ThrownText([&] { b.NextMember(); }), "internal error");
    EXPECT_EQ(ThrownText([&] { b.EndKey(); }), "internal error");
}

TEST(JsonBuilder, KeyCharacters) {
    Value v;
    JSON::ParsingBuilder b(&v);
    b.BeginObject();
    b.BeginKey();
    // 0x110000 is one past the last Unicode code point, 0x10FFFF. The refused character must leave
    // the key usable: the calls below complete it, and the lookup finds it without any trace of
    // the failure.
    EXPECT_EQ(ThrownText([&] { b.AppendKeyChar(0x110000); }), "illegal UTF-32 character");
    b.AppendKeyChar(0x1F600);
    b.EndKey();
    b.SetInteger(3);
    b.EndObject();
    EXPECT_EQ(v.ConstItem(std::wstring(1, wchar_t(0x1F600))).AsInt(), 3);
}

TEST(JsonBuilder, ResetEmptiesTargetMidParse) {
    Value v;
    JSON::ParsingBuilder b(&v);
    JSON::Parser p(&b);
    for (wchar_t c : std::wstring(L"{\"a\":[1,{\"b\":"))
        ASSERT_TRUE(p.Feed(c));
    // Resetting the parser also resets the builder through the callback. Three containers are open
    // at this point; the builder must forget them and empty the target, or the next text would be
    // added inside the unfinished tree.
    p.Reset();
    EXPECT_EQ(v.GetType(), ValueType::Undefined);
    EXPECT_TRUE(Parse::ParseString(p, L"[7]"));
    EXPECT_EQ(v.ConstItem(0).AsInt(), 7);
}

} // namespace
