/*
 * Feeds streams of NUL-terminated JSON messages to the parser in chunks and checks which messages
 * and errors come out. One GetNext call can pass over several failed messages before it returns a
 * value: the first failure comes back in its error argument and later ones go to the sink, so
 * Drain collects from both. Split does this with a fresh parser for a stream cut at given offsets,
 * and the cut tests compare its outcomes. Tests that call GetNext directly look at what a single
 * call gives.
 */
#include "json/stream_parser.h"

#include "text/utf8.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using JSON::StreamParser;
using JSON::Value;

std::string Text(const Value& v) {
    std::wstring text;
    return cmn::ToUtf8(v.ToText(text));
}

class CollectingSink : public JSON::IStreamErrorSink {
public:
    std::vector<std::string> errors;
    void OnDroppedError(ErrInfo& e) override {
        // The parentheses join ":" to the string first, as GetMethod gives a C string and two
        // pointers cannot be added. Drain builds the same "method:text" form, so errors from both
        // routes compare alike.
        errors.push_back(e.GetMethod() + (":" + cmn::ToUtf8(e.GetErrStr())));
        e.SetChecked();
    }
};

// What a splitter gave for a stream: the messages in order and every failure.
struct Outcome {
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

// Feeds one chunk and drains it, recording each returned error and message.
void Drain(StreamParser& s, CollectingSink& sink, const std::string& chunk, Outcome& out) {
    s.SetUtf8Stream(chunk.data(), chunk.size());
    // The loop must run until null, because the next SetUtf8Stream drops whatever is still unread
    // in this chunk.
    for (;;) {
        ErrInfo error = ERR_INFO("Test::Drain");
        const Value* v = s.GetNext(error);
        // The error is looked at before the value, since a call can return a good message and
        // still report a broken one before it.
        if (!error.IsOk())
            out.errors.push_back(error.GetMethod() + (":" + cmn::ToUtf8(error.GetErrStr())));
        error.SetChecked();
        if (!v)
            break;
        out.messages.push_back(Text(*v));
    }
    // Sink errors are added after all those returned for this chunk, so their order here is not
    // the order in the stream.
    out.errors.insert(out.errors.end(), sink.errors.begin(), sink.errors.end());
    sink.errors.clear();
}

// Cuts are ascending offsets into the stream: {1, 3} on four bytes gives chunks of one, two and
// one byte, and equal cuts give an empty chunk. A maxFrame of 0 keeps the default limit.
Outcome Split(const std::string& stream, const std::vector<size_t>& cuts, size_t maxFrame = 0) {
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    if (maxFrame)
        s.SetMaxFrameBytesForTest(maxFrame);
    Outcome out;
    size_t from = 0;
    for (size_t cut : cuts) {
        Drain(s, sink, stream.substr(from, cut - from), out);
        from = cut;
    }
    Drain(s, sink, stream.substr(from), out);
    // Where the chunks end decides whether a failure is returned or goes to the sink, and so its
    // place in the list; sorting makes outcomes of different cuts comparable.
    std::sort(out.errors.begin(), out.errors.end());
    return out;
}

std::string Frames(std::initializer_list<std::string> messages) {
    std::string s;
    for (const auto& m : messages)
        s += m + std::string(1, '\0');
    return s;
}

const std::string kParseError = "JSON::StreamParser::ProcessText:Parse error";
const std::string kTooLong = "JSON::StreamParser::GetNext:Frame too long";

TEST(JsonStreamParser, MessageOverThreeChunksComesOnce) {
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    Outcome out;
    Drain(s, sink, "{\"a\"", out);
    Drain(s, sink, ":[1,", out);
    EXPECT_TRUE(out.messages.empty());
    // The explicit length 4 takes in the NUL, which is what completes the message; the two earlier
    // chunks end without one and give nothing.
    Drain(s, sink, std::string("2]}\0", 4), out);
    EXPECT_EQ(out.messages, std::vector<std::string>{"{\"a\":[1,2]}"});
    EXPECT_TRUE(out.errors.empty());
}

TEST(JsonStreamParser, TwoMessagesInOneChunk) {
    const std::string chunk = Frames({"[1]", "[2]"});
    StreamParser s(nullptr);
    s.SetUtf8Stream(chunk.data(), chunk.size());
    ErrInfo error = ERR_INFO("Test::GetNext");
    const Value* v = s.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Text(*v), "[1]");
    v = s.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Text(*v), "[2]");
    // Null with an error that is still OK means that the chunk is used up, not that a message
    // failed.
    EXPECT_EQ(s.GetNext(error), nullptr);
    EXPECT_TRUE(error.IsOk());
}

TEST(JsonStreamParser, BrokenMessageThenGoodOne) {
    const std::string chunk = Frames({"{\"a\":}", "{\"b\":2}"});
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    s.SetUtf8Stream(chunk.data(), chunk.size());
    ErrInfo error = ERR_INFO("Test::GetNext");
    const Value* v = s.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Text(*v), "{\"b\":2}");
    EXPECT_STREQ(error.GetMethod(), "JSON::StreamParser::ProcessText");
    EXPECT_EQ(error.GetErrStr(), L"Parse error");
    EXPECT_TRUE(sink.errors.empty());
}

TEST(JsonStreamParser, LaterFailuresOfOneCallGoToSink) {
    // "x" is the first failure and fills the error argument, the empty message is the second and
    // reaches the sink, and the same call then returns 5.
    const std::string chunk = Frames({"x", "", "5"});
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    s.SetUtf8Stream(chunk.data(), chunk.size());
    ErrInfo error = ERR_INFO("Test::GetNext");
    const Value* v = s.GetNext(error);
    ASSERT_NE(v, nullptr); // a bare number completes at the end of its text
    EXPECT_EQ(Text(*v), "5");
    EXPECT_FALSE(error.IsOk());
    EXPECT_EQ(sink.errors, std::vector<std::string>{kParseError});
}

TEST(JsonStreamParser, LoneNulIsParseError) {
    const std::string chunk(1, '\0');
    StreamParser s(nullptr);
    s.SetUtf8Stream(chunk.data(), chunk.size());
    ErrInfo error = ERR_INFO("Test::GetNext");
    EXPECT_EQ(s.GetNext(error), nullptr);
    EXPECT_EQ(error.GetErrStr(), L"Parse error");
}

TEST(JsonStreamParser, TextAfterCompleteValueIgnored) {
    EXPECT_EQ(Split(Frames({"{}{\"x\":1}"}), {}).messages, std::vector<std::string>{"{}"});
}

TEST(JsonStreamParser, InvalidUtf8MessageFails) {
    // The lead byte 0xC3 is followed by a quotation mark instead of a continuation byte, which
    // fails this message but not the next.
    const Outcome out = Split(Frames({"[\"\xC3\"]", "[3]"}), {});
    EXPECT_EQ(out.messages, std::vector<std::string>{"[3]"});
    EXPECT_EQ(out.errors, std::vector<std::string>{kParseError});
}

TEST(JsonStreamParser, UnreadBytesOfOldChunkDropped) {
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    const std::string first = Frames({"[1]", "[2]"});
    s.SetUtf8Stream(first.data(), first.size());
    ErrInfo error = ERR_INFO("Test::GetNext");
    ASSERT_NE(s.GetNext(error), nullptr);
    const std::string second = Frames({"[3]"});
    s.SetUtf8Stream(second.data(), second.size());
    const Value* v = s.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Text(*v), "[3]");
}

// Splits the stream into two chunks at every byte position, then into three at every pair, and
// checks that the outcome never depends on where the chunks end.
void ExpectSameAtEveryCut(const std::string& stream, const Outcome& expected, size_t maxFrame) {
    for (size_t i = 0; i <= stream.size(); ++i) {
        const Outcome two = Split(stream, {i}, maxFrame);
        ASSERT_EQ(two.messages, expected.messages) << "cut at " << i;
        ASSERT_EQ(two.errors, expected.errors) << "cut at " << i;
        // Starting at i includes an empty middle chunk; the step of three leaves about a third of
        // the pairs to run.
        for (size_t j = i; j <= stream.size(); j += 3) {
            const Outcome three = Split(stream, {i, j}, maxFrame);
            ASSERT_EQ(three.messages, expected.messages) << "cuts at " << i << ", " << j;
            ASSERT_EQ(three.errors, expected.errors) << "cuts at " << i << ", " << j;
        }
    }
}

TEST(JsonStreamParser, EveryCutPositionGivesSameMessages) {
    // A two-byte and a four-byte UTF-8 character, a broken message and an empty one among good ones.
    const std::string stream =
        Frames({"{\"k\":\"\xC3\xA9\"}", "[tru]", "", "[\"\xF0\x9F\x98\x80\",1.5]", "7"});
    Outcome expected;
    // The number is written back from its parsed value, so 1.5 returns as 1.50000.
    expected.messages = {"{\"k\":\"\xC3\xA9\"}", "[\"\xF0\x9F\x98\x80\",1.50000]", "7"};
    expected.errors = {kParseError, kParseError};
    ExpectSameAtEveryCut(stream, expected, 0);
}

TEST(JsonStreamParser, LongFrameCutAtEveryPosition) {
    const size_t limit = 16;
    // Two brackets, two quotation marks and 12 letters make 16 bytes, so the closing NUL does not
    // count towards the limit. The frame of 44 bytes before it must fail exactly once, wherever it
    // is cut.
    const std::string exact = "[\"" + std::string(limit - 4, 'x') + "\"]"; // exactly the limit
    const std::string stream = Frames({"[1]", "[\"" + std::string(40, 'y') + "\"]", exact, "[2]"});
    Outcome expected;
    expected.messages = {"[1]", exact, "[2]"};
    expected.errors = {kTooLong};
    ExpectSameAtEveryCut(stream, expected, limit);
}

TEST(JsonStreamParser, PeerWithoutNulReportsOnceAndRecovers) {
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    s.SetMaxFrameBytesForTest(1000);
    const std::string block(4096, 'a');
    Outcome out;
    // This sends 1 MiB without a NUL against a limit of 1000 bytes, and the error must not repeat
    // for each further block.
    for (int i = 0; i < 256; ++i)
        Drain(s, sink, block, out);
    EXPECT_EQ(out.errors, std::vector<std::string>{kTooLong});
    // Text up to the first NUL still belongs to the frame already reported, so it yields neither a
    // message nor a second error.
    Drain(s, sink, Frames({"tail of the cut frame", "{\"after\":1}"}), out);
    EXPECT_EQ(out.messages, std::vector<std::string>{"{\"after\":1}"});
    EXPECT_EQ(out.errors.size(), 1u);
}

TEST(JsonStreamParser, DefaultLimitIsSixteenMebibytes) {
    EXPECT_EQ(JSON::IStreamParser::kDefaultMaxFrameBytes, 16u * 1024 * 1024);
    CollectingSink sink;
    StreamParser s(nullptr, &sink);
    const std::string big = "\"" + std::string(JSON::IStreamParser::kDefaultMaxFrameBytes - 2, 'z') + "\"";
    Outcome out;
    // The first frame has exactly the limit. The second is one byte longer and is not valid JSON
    // either, so the expected error also shows that length is judged before parsing.
    Drain(s, sink, big + std::string(1, '\0') + "x" + big + std::string(1, '\0'), out);
    EXPECT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.errors, std::vector<std::string>{kTooLong});
}

TEST(JsonStreamParser, DeepNestingIsParseError) {
    // About a million brackets stay well under the 16 MiB limit, so the failure comes from parsing
    // and not from length.
    const Outcome out = Split(Frames({std::string(1 << 20, '['), "[1]"}), {});
    EXPECT_EQ(out.messages, std::vector<std::string>{"[1]"});
    EXPECT_EQ(out.errors, std::vector<std::string>{kParseError});
}

class WrappingHook : public JSON::IRawTextHook {
public:
    bool fail = false;
    ErrInfo ProcessRawText(const std::string& raw, std::string& text) override {
        if (fail) {
            // Text left behind by a failing hook must not be parsed: it would add a parse error to
            // the hook's own.
            text = "left over";
            return ERR_INFO("Test::Hook").SetErrStr(L"hook failed");
        }
        text = "[\"" + raw + "\"]";
        return ERR_INFO("Test::Hook");
    }
};

TEST(JsonStreamParser, HookRewritesAndFailsWithItsOwnError) {
    WrappingHook hook;
    CollectingSink sink;
    StreamParser s(&hook, &sink);
    Outcome out;
    // Bare abc is not JSON, so a message appears only if the hook's output is parsed in place of
    // the raw text.
    Drain(s, sink, Frames({"abc"}), out);
    EXPECT_EQ(out.messages, std::vector<std::string>{"[\"abc\"]"});
    hook.fail = true;
    Drain(s, sink, Frames({"def"}), out);
    EXPECT_EQ(out.errors, std::vector<std::string>{"Test::Hook:hook failed"});
    hook.fail = false;
    Drain(s, sink, Frames({"g"}), out);
    EXPECT_EQ(out.messages.back(), "[\"g\"]");
}

TEST(JsonStreamParser, ProcessTextAndFactory) {
    auto s = JSON::CreateStreamParser(nullptr);
    ASSERT_NE(s, nullptr);
    StreamParser direct(nullptr);
    // ProcessText takes one whole text without a NUL: the end of the text completes a bare number,
    // while an open array or an empty text is a parse error.
    EXPECT_TRUE(direct.ProcessText(L"{\"a\":1}").IsOk());
    EXPECT_TRUE(direct.ProcessText(L"12").IsOk());
    ErrInfo e = direct.ProcessText(L"[1,");
    e.SetChecked();
    EXPECT_STREQ(e.GetMethod(), "JSON::StreamParser::ProcessText");
    EXPECT_EQ(e.GetErrStr(), L"Parse error");
    EXPECT_FALSE(direct.ProcessText(L"").SetChecked().IsOk());
}

} // namespace
