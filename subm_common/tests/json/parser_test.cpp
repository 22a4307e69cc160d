/*
 * Drives the JSON parser one character at a time and checks what it reports. RecordingCallback
 * turns the events into one string, FeedAll pushes a text through and returns the error code, and
 * two tables compare these with expected codes and event sequences. Single tests then cover
 * nesting limits, when a text counts as complete, and how Reset and a change of callback act.
 * Except after an error, Finish tells the parser that no more text comes, which matters for values
 * that only a following character would end.
 */
#include "json/parser.h"

#include "text/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using JSON::Parser;
using JSON::ParserError;

// Writes every event as a short token, so a test can compare the whole sequence.
class RecordingCallback : public JSON::IParserCallback {
public:
    // Grows until a test clears it; Reset adds a token instead of emptying it, so that the call
    // itself can be seen.
    std::string events;

    void Reset() override { events += "reset "; }
    void OnError(uint32_t code, uint32_t) override { events += "error" + std::to_string(code) + " "; }
    void BeginObject() override { events += "{ "; }
    void NextMember() override { events += ", "; }
    void EndObject() override { events += "} "; }
    void BeginArray() override { events += "[ "; }
    void NextElement() override { events += "; "; }
    void EndArray() override { events += "] "; }
    void BeginKey() override { events += "key:"; }
    void AppendKeyChar(uint32_t c) override { Append(c); }
    void EndKey() override { events += " "; }
    void BeginString() override { events += "str:"; }
    void AppendStringChar(uint32_t c) override { Append(c); }
    void EndString() override { events += " "; }
    void SetLiteral(JSON::Literal kind) override {
        events += "lit" + std::to_string(static_cast<int>(kind)) + " ";
    }
    void SetInteger(int64_t v) override { events += "int" + std::to_string(v) + " "; }
    void SetDouble(double v) override {
        char buf[40];
        // Seventeen significant digits tell any two doubles apart, which is why 1e-5 shows up as
        // 1.0000000000000001e-05 in the expected events. The longest finite output takes 28
        // characters and fits the buffer.
        std::snprintf(buf, sizeof buf, "dbl%.17g ", v);
        events += buf;
    }

private:
    void Append(uint32_t c) {
        // Printable ASCII is written as it is and the rest as hex in angle brackets, so a joined
        // pair, <1F600>, cannot be mistaken for two separate surrogates, <D83D><DE00>.
        if (c >= 0x20 && c < 0x7F) {
            events += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%X>", c);
            events += buf;
        }
    }
};

// Feeds text, then Finish when asked, stopping at the first refused unit.
ParserError FeedAll(Parser& p, const std::wstring& text, bool finish) {
    for (wchar_t c : text) {
        if (!p.Feed(static_cast<uint32_t>(c)))
            return p.GetErrorCode();
    }
    // Reached only if every character was accepted, so an error found earlier is the one returned.
    if (finish)
        p.Finish();
    return p.GetErrorCode();
}

std::wstring Repeat(const std::wstring& s, int n) {
    std::wstring out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct ErrorCase {
    const char* name;
    std::wstring text;
    bool finish;
    ParserError code;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonParserErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(JsonParserErrors, RecordsCode) {
    const ErrorCase& c = GetParam();
    RecordingCallback cb;
    // The parser keeps the pointer to the callback, so the callback is declared first and outlives
    // it.
    Parser p(&cb);
    EXPECT_EQ(FeedAll(p, c.text, c.finish), c.code);
    EXPECT_EQ(p.HasError(), c.code != ParserError::None);
    if (c.code != ParserError::None) {
        // The trailing space is part of the search: without it "error1" would also be found in
        // "error12".
        EXPECT_NE(cb.events.find("error" + std::to_string(static_cast<int>(c.code)) + " "), std::string::npos)
            << cb.events;
    }
}

// Rows differ in small ways that select different codes. "[1" ends inside the number and reports
// the unclosed container, while in "[1 " the blank has ended the number and a comma or bracket is
// expected. The magnitude 9223372036854775808 is accepted only with a minus, as the smallest
// 64-bit integer is one further from zero than the largest. Arrays and objects count towards the
// same nesting limit: 128 pairs of "[{" make 256 levels and pass, and one more bracket is refused.
const ErrorCase kErrorCases[] = {
    {"EmptyArray", L"[]", true, ParserError::None},
    {"EmptyObject", L"{}", true, ParserError::None},
    {"NoValue", L"", true, ParserError::ValueExpected},
    {"UppercaseLiteral", L"True", true, ParserError::ValueExpected},
    {"CommaBeforeBracket", L"[1,]", true, ParserError::ValueExpected},
    {"CommaAfterBracket", L"[,", true, ParserError::ValueExpected},
    {"TextAfterValue", L"{} x", true, ParserError::InvalidEndStreamChars},
    {"ArrayClosedByBrace", L"[1}", true, ParserError::SquareBracketMismatch},
    {"ArrayOpenAfterBlank", L"[1 ", true, ParserError::CommaOrSquareBracketExpected},
    {"ArrayMissingComma", L"[1 2]", true, ParserError::CommaOrSquareBracketExpected},
    {"ObjectClosedByBracket", L"{\"a\":1]", true, ParserError::CurlyBraceMismatch},
    {"CommaBeforeBrace", L"{\"a\":1,}", true, ParserError::KeyStringExpected},
    {"KeyNotString", L"{a:1}", true, ParserError::KeyStringExpected},
    {"NoColon", L"{\"a\" 1}", true, ParserError::ColonExpected},
    {"ObjectMissingComma", L"{\"a\":1 \"b\":2}", true, ParserError::CommaOrCurlyBraceExpected},
    {"RawTab", L"\"a\tb\"", true, ParserError::InvalidStringChar},
    {"RawLineFeed", L"\"a\nb\"", true, ParserError::InvalidStringChar},
    {"EscapeX", L"\"\\x41\"", true, ParserError::InvalidEscape},
    {"EscapeUppercaseN", L"\"\\N\"", true, ParserError::InvalidEscape},
    {"ShortUnicodeEscape", L"\"\\u12G4\"", true, ParserError::InvalidEscape},
    {"MinusBracket", L"-[", true, ParserError::NumberDigitExpected},
    {"PointBrace", L"{\"a\":1.}", true, ParserError::NumberDigitExpected},
    {"BarePoint", L"[123456.]", true, ParserError::NumberDigitExpected},
    {"EmptyExponent", L"[1e]", true, ParserError::NumberDigitExpected},
    {"PointExponent", L"[1.e5]", true, ParserError::NumberDigitExpected},
    {"IntegerMax", L"[9223372036854775807]", true, ParserError::None},
    {"IntegerMin", L"[-9223372036854775808]", true, ParserError::None},
    {"IntegerTooBig", L"[9223372036854775808]", true, ParserError::IntegerOverflow},
    {"IntegerTooSmall", L"[-9223372036854775809]", true, ParserError::IntegerOverflow},
    {"FractionTooLong", L"[0.12345678901234567890]", true, ParserError::FractionOverflow},
    {"ExponentTooLong", L"[1e92233720368547758070]", true, ParserError::ExponentOverflow},
    {"DoubleOverflow", L"[1e309]", true, ParserError::ExponentOverflow},
    {"DoubleOverflowNegative", L"[-1.8e308]", true, ParserError::ExponentOverflow},
    {"DoubleJustBelowOverflow", L"[1.7976931348623157e308]", true, ParserError::None},
    {"LeadingZero", L"[01]", true, ParserError::WrongNumberSyntax},
    {"SecondPoint", L"[1.2.3]", true, ParserError::WrongNumberSyntax},
    {"NumberLetter", L"[1x]", true, ParserError::WrongNumberSyntax},
    {"TopLevelComma", L"1,", true, ParserError::InvalidComma},
    {"LiteralTypo", L"[nul]", true, ParserError::WrongLiteralChar},
    {"LiteralCut", L"tru", true, ParserError::WrongLiteralChar},
    {"TopLevelNumberBracket", L"1]", true, ParserError::MisplacedCloser},
    {"UnclosedString", L"\"abc", true, ParserError::UnclosedString},
    {"ArrayOpenAfterNumber", L"[1", true, ParserError::UnclosedContainer},
    {"Depth256", std::wstring(256, L'[') + std::wstring(256, L']'), true, ParserError::None},
    {"Depth257", std::wstring(257, L'['), true, ParserError::NestingTooDeep},
    {"MixedDepth256", Repeat(L"[{\"a\":", 128) + L"1" + Repeat(L"}]", 128), true, ParserError::None},
    {"MixedDepth257", Repeat(L"[{\"a\":", 128) + L"[", true, ParserError::NestingTooDeep},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonParserErrors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return info.param.name; });

TEST(JsonParser, DeepObjectsAreRefusedToo) {
    std::wstring text;
    for (int i = 0; i < 300; ++i)
        text += L"{\"a\":";
    // No callback is needed for the limit to apply: the parser itself counts the levels.
    Parser p(nullptr);
    EXPECT_EQ(FeedAll(p, text, true), ParserError::NestingTooDeep);
}

TEST(JsonParser, MegabyteOfBracketsFailsWithoutCrash) {
    // The text has 1,048,576 brackets, yet feeding stops at the 257th, the first one past the
    // limit. This guards against nesting that would use up the stack.
    const std::wstring text(1 << 20, L'[');
    RecordingCallback cb;
    Parser p(&cb);
    EXPECT_EQ(FeedAll(p, text, true), ParserError::NestingTooDeep);
}

struct EventCase {
    const char* name;
    std::wstring text;
    std::string events;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonParserEvents : public testing::TestWithParam<EventCase> {};

// Compares the complete sequence, so an extra, missing or reordered event fails too. The expected
// strings have no "reset" token, as constructing a parser does not call Reset on its callback.
TEST_P(JsonParserEvents, ReportsEvents) {
    RecordingCallback cb;
    Parser p(&cb);
    FeedAll(p, GetParam().text, true);
    EXPECT_EQ(cb.events, GetParam().events);
}

// In "[[1],2]" the first closing bracket does two things: it ends the number, giving int1, and
// then closes the inner array. Escaped surrogates are held back until the next unit is known: in
// DC00 D800 D800 DC00 the leading low one stands alone, the first high one is followed by another
// high one and also goes out alone, and the last two join to 10000. The raw character above 0xFFFF
// needs a wchar_t of 32 bits.
const EventCase kEventCases[] = {
    {"Object", L"{\"a\":1,\"b\":[true,null,false]}", "{ key:a int1 , key:b [ lit3 ; lit1 ; lit2 ] } "},
    {"NumberClosesContainers", L"[[1],2]", "[ [ int1 ] ; int2 ] "},
    {"Exponents", L"[1e5,1E5,1.5,1e+5,1e5-,1e5-3,0e0]",
     "[ dbl100000 ; dbl100000 ; dbl1.5 ; dbl100000 ; dbl1.0000000000000001e-05 ; dbl1e-53 ; dbl0 ] "},
    {"Zeros", L"[0,-0]", "[ int0 ; int0 ] "},
    {"Escapes", L"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\\u00e9\\u00E9\"", "str:\"/\\<8><C><A><D><9><E9><E9> "},
    {"EscapedPairJoined", L"\"\\uD83D\\uDE00\"", "str:<1F600> "},
    {"LoneHighThenText", L"\"\\uD83Dx\"", "str:<D83D>x "},
    {"LoneHighAtEnd", L"{\"\\uD800\":1}", "{ key:<D800> int1 } "},
    {"LoneLow", L"\"\\uDC00\\uD800\\uD800\\uDC00\"", "str:<DC00><D800><10000> "},
    {"RawAboveBmp", L"\"" + std::wstring(1, wchar_t(0x1F600)) + L"\"", "str:<1F600> "},
    {"ErrorStopsEvents", L"[1,]2", "[ int1 ; error1 "},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonParserEvents, testing::ValuesIn(kEventCases),
                         [](const auto& info) { return info.param.name; });

TEST(JsonParser, CompleteAtOnceAndStaysComplete) {
    Parser p(nullptr);
    for (wchar_t c : std::wstring(L"{\"a\":[]"))
        ASSERT_TRUE(p.Feed(c));
    // The inner array is closed but the object is not, so the text is still incomplete.
    EXPECT_FALSE(p.IsComplete());
    ASSERT_TRUE(p.Feed(L'}'));
    EXPECT_TRUE(p.IsComplete());
    EXPECT_TRUE(p.Feed(L' '));
    EXPECT_TRUE(p.Finish());
    // Finish may be repeated, and blanks may follow the value; neither undoes completion. Other
    // text after the value is still an error, even after Finish.
    EXPECT_TRUE(p.Finish());
    EXPECT_TRUE(p.IsComplete());
    EXPECT_FALSE(p.Feed(L'x'));
    EXPECT_EQ(p.GetErrorCode(), ParserError::InvalidEndStreamChars);
}

TEST(JsonParser, TopLevelNumberCompletesOnlyWhenEnded) {
    Parser p(nullptr);
    // Another digit could follow, so the number is not complete when the text runs out. A blank
    // ends it, and so does Finish, as the next two checks show.
    EXPECT_FALSE(Parse::ParseString(p, L"5"));
    p.Reset();
    EXPECT_TRUE(Parse::ParseString(p, L"5 "));
    p.Reset();
    for (wchar_t c : std::wstring(L"5"))
        p.Feed(c);
    EXPECT_TRUE(p.Finish());
    EXPECT_TRUE(p.IsComplete());
}

TEST(JsonParser, ResetClearsErrorAndCallsCallback) {
    RecordingCallback cb;
    Parser p(&cb);
    EXPECT_FALSE(Parse::ParseString(p, L"[1,]"));
    EXPECT_TRUE(p.HasError());
    EXPECT_FALSE(p.Feed(L'1')); // ignored after an error
    // Drops the events of the failed parse, so that the comparison below sees only what Reset
    // itself sends.
    cb.events.clear();
    p.Reset();
    EXPECT_EQ(cb.events, "reset ");
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(p.GetErrorCode(), ParserError::None);
    EXPECT_TRUE(Parse::ParseString(p, L"[2]"));
}

TEST(JsonParser, CreateParserAndCallbackAccessors) {
    RecordingCallback cb;
    auto p = JSON::CreateParser(&cb);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetCallback(), &cb);
    // Detaching the callback before the parse must stop the events but not the parsing; the
    // recording therefore stays empty although the text is accepted.
    p->SetCallback(nullptr);
    EXPECT_TRUE(Parse::ParseString(*p, L"{}"));
    EXPECT_TRUE(cb.events.empty());
}

} // namespace
