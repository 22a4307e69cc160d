#include "json/node_storage.h"
#include "json/parser.h"
#include "json/parsing_builder.h"
#include "json/stream_parser.h"
#include "json/value.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using JSON::Value;

// The text of the value, or the exception's text where a node is Undefined.
std::wstring Written(const Value& v) {
    std::wstring text;
    try {
        v.ToText(text);
    } catch (const JSON::Exception& e) {
        text += L"!" + cmn::FromUtf8(e.what());
    }
    return text;
}

bool ParseUnitByUnit(const std::wstring& text, Value& v) {
    JSON::ParsingBuilder builder(&v);
    JSON::Parser parser(&builder);
    return Parse::ParseString(parser, text);
}

class JsonWholeText : public testing::TestWithParam<const char*> {};

TEST_P(JsonWholeText, SameResultAsUnitByUnit) {
    const std::string utf8 = GetParam();
    const std::wstring wide = cmn::FromUtf8(utf8);
    Value units, fromUtf8, fromWide;
    const bool parsed = ParseUnitByUnit(wide, units);
    EXPECT_EQ(JSON::ParseUtf8Text(utf8, &fromUtf8), parsed);
    EXPECT_EQ(JSON::ParseText(wide, &fromWide), parsed);
    EXPECT_EQ(Written(fromUtf8), Written(units));
    EXPECT_EQ(Written(fromWide), Written(units));
    if (units.GetType() == JSON::ValueType::Object) {
        EXPECT_EQ(fromUtf8.ItemCount(), units.ItemCount());
        EXPECT_EQ(fromWide.ItemCount(), units.ItemCount());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonWholeText,
    testing::Values(
        "{\"b\":1,\"a\":2,\"B\":3,\"a\":4,\"c\":5,\"a\":6}", "{\"a\":1,\"a\":2,\"a\":3} ",
        "[1,2.5,-0,1e5-3,true,false,null,\"\\u00e9\\/\\n\"]", "{\"a\":[1,{\"z\":0,\"y\":1},[]]",
        "{\"k\":\"\\uD83D\\uDE00\\uD83D x\\uDC00\"}", "[\"\xF0\x9F\x98\x80\xD0\x9F\"]", "5", "5 ", "[01]",
        "[1,]", "{\"a\":1,}", "\"a\" \xC3", "[\"a\"] \xE2\x82", "{\"a\" 1}", "[9223372036854775808]",
        "[-9223372036854775808]", "[0.1234567890123456789012]", "[\"tab\there\"]",
        // Records with the keys of the one before, then the same keys in another order or repeated.
        "[{\"Name\":1,\"State\":2},{\"Name\":1,\"State\":2},{\"Name\":1,\"State\":2},"
        "{\"State\":3,\"Name\":4},{\"Name\":5,\"Name\":6},{\"Name\":7,\"State\":8,\"Name\":9}]",
        "[{\"Id\":1,\"Ty\":2},{\"Id\":1,\"Ty\":2},{\"Id\":1,\"Ty\":2},{\"Ty\":3,\"Id\":4},{\"Id\":5,\"Id\":6}"
        "]",
        "[{\"Id\":1,\"Name\":2},{\"Id\":1,\"Name\":2},{\"Id\":1,\"Name\":2},{\"Ix\":3,\"Name\":4}]",
        // Letters of two bytes and what may follow them, also past a block of the reader.
        "[\"\xD0\x9F\xD0\xBE\xD1\x81\xD1\x82 12\",\"\xD0\x9F\"]", "[\"\xC2\x41\"]", "[\"\xC1\x81\"]",
        "[\"\xDF\xBF\xC2\x80\"]", "[\"\xD0", "[\"\\uD83D\xD0\x9F\\uDE00\"]",
        "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\\n\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
        "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96x\"]",
        "{\"b\":{\"d\":1,\"c\":2},\"a\":[tru]}",
        // Repeated long keys and strings, a duplicate key among them, a failure after them.
        "[{\"Partner\":\"Listen\",\"Partner\":\"Listen\"},{\"Partner\":\"Listen\"}]",
        "[{\"State\":\"Listen\"},{\"State\":\"Listen\",\"Listen\":\"State\"},{\"State\":x}]",
        // Keys that ascend for a while, then go back, to a key met before or a new one.
        "{\"a\":1,\"b\":2,\"c\":3,\"b\":4}", "{\"a\":1,\"c\":2,\"c\":3,\"b\":4,\"d\":5,\"a\":6}",
        "{\"b\":1,\"c\":2,\"a\":3}"));

// Cells of a list repeat their keys and many of their strings: the reader holds each such text once,
// and a value changed later stays apart from the others.
TEST(JsonWholeText, RepeatedTextsShareOneCopy) {
    std::string list = "[";
    constexpr int kCells = 200; // more distinct texts than the reader keeps track of
    for (int i = 0; i < kCells; ++i)
        list += std::string(i ? "," : "") + "{\"Status\":\"Connected\",\"Name\":\"cell " + std::to_string(i) +
                "\"}";
    list += "]";
    Value v;
    ASSERT_TRUE(JSON::ParseUtf8Text(list, &v));
    const std::wstring& first = v.ConstItem(0).ConstItem(L"Status").AsString();
    EXPECT_EQ(&v.ConstItem(kCells - 1).ConstItem(L"Status").AsString(),
              &v.ConstItem(1).ConstItem(L"Status").AsString());
    Value copy = v;
    copy.Item(1).Item(L"Status").SetString(L"Lost");
    v.Item(2).Item(L"Status").SetString(L"Gone");
    for (int i = 0; i < kCells; ++i) {
        EXPECT_EQ(v.ConstItem(i).ConstItem(L"Name").AsString(), L"cell " + std::to_wstring(i));
        EXPECT_EQ(copy.ConstItem(i).ConstItem(L"Status").AsString(), i == 1 ? L"Lost" : L"Connected");
        EXPECT_EQ(v.ConstItem(i).ConstItem(L"Status").AsString(), i == 2 ? L"Gone" : L"Connected");
    }
    EXPECT_EQ(first, L"Connected");
    Value units;
    ASSERT_TRUE(ParseUnitByUnit(cmn::FromUtf8(list), units));
    units.Item(2).Item(L"Status").SetString(L"Gone");
    EXPECT_EQ(Written(v), Written(units));
}

// The arrays of a parsed tree share large blocks: a part moved out lives on after the rest is freed
// on another thread, and the blocks go once the last part does.
TEST(JsonWholeText, PartOfAParsedTreeOutlivesTheRestFreedElsewhere) {
    const int64_t chunksBefore = JSON::NodeStorage::ChunksInUseForTest();
    std::string list = "[";
    constexpr int kCells = 300;
    for (int i = 0; i < kCells; ++i)
        list += std::string(i ? "," : "") + "{\"Ref\":{\"Id\":\"#" + std::to_string(i) +
                "\",\"Type\":\"Abonent\"},\"State\":\"Listen\"}";
    list += "]";
    auto tree = std::make_unique<Value>();
    std::thread([&] { ASSERT_TRUE(JSON::ParseUtf8Text(list, tree.get())); }).join();
    Value kept = std::move(tree->Item(kCells / 2));
    EXPECT_GT(JSON::NodeStorage::ChunksInUseForTest(), chunksBefore);
    std::thread([&] { tree.reset(); }).join();
    EXPECT_EQ(Written(kept), L"{\"Ref\":{\"Id\":\"#150\",\"Type\":\"Abonent\"},\"State\":\"Listen\"}");
    kept.Item(L"Ref").Item(L"Extra").SetInt(1);
    EXPECT_EQ(kept.ConstItem(L"Ref").ItemCount(), 3u);
    kept.Reset();
    EXPECT_EQ(JSON::NodeStorage::ChunksInUseForTest(), chunksBefore);
}

// A reader keeps its tables for the next parse of its thread: what one parse shared is forgotten
// when it ends, so a later parse of the same texts makes copies of its own.
TEST(JsonWholeText, NextParseSharesNothingWithTheLast) {
    const std::string text = "{\"Status\":\"Connected\",\"Other\":\"Connected\",\"Third\":\"Connected\"}";
    auto first = std::make_unique<Value>();
    ASSERT_TRUE(JSON::ParseUtf8Text(text, first.get()));
    Value second;
    ASSERT_TRUE(JSON::ParseUtf8Text(text, &second));
    EXPECT_EQ(&second.ConstItem(L"Other").AsString(), &second.ConstItem(L"Third").AsString());
    for (const wchar_t* key : {L"Status", L"Other", L"Third"})
        EXPECT_NE(&first->ConstItem(key).AsString(), &second.ConstItem(key).AsString()) << key;
    first.reset();
    Value third;
    ASSERT_TRUE(JSON::ParseUtf8Text("[\"Connected\",\"Connected\",\"Status\"]", &third));
    EXPECT_EQ(Written(third), L"[\"Connected\",\"Connected\",\"Status\"]");
    EXPECT_EQ(Written(second), L"{\"Other\":\"Connected\",\"Status\":\"Connected\",\"Third\":\"Connected\"}");
}

// Parses a text of its own in the middle of the splitter's parse, then hands the raw text on.
class ParsingHook : public JSON::IRawTextHook {
public:
    ErrInfo ProcessRawText(const std::string& raw, std::string& text) override {
        parsedInside = JSON::ParseUtf8Text("{\"Inner\":\"Listen\",\"Again\":\"Listen\"}", &inner);
        text = raw;
        return ERR_INFO("Test::Hook");
    }

    Value inner;
    bool parsedInside = false;
};

TEST(JsonWholeText, ParseInsideAnotherParseGivesBothValues) {
    ParsingHook hook;
    JSON::StreamParser splitter(&hook);
    const char stream[] = "{\"Outer\":\"Speak\",\"Twice\":\"Speak\"}\0";
    splitter.SetUtf8Stream(stream, sizeof stream - 1);
    ErrInfo error = ERR_INFO("JsonWholeText");
    const Value* v = splitter.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(hook.parsedInside);
    EXPECT_EQ(Written(hook.inner), L"{\"Again\":\"Listen\",\"Inner\":\"Listen\"}");
    EXPECT_EQ(Written(*v), L"{\"Outer\":\"Speak\",\"Twice\":\"Speak\"}");
    EXPECT_TRUE(error.IsOk());
}

// Each thread reads with tables of its own.
TEST(JsonWholeText, ThreadsParseAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kParses = 200;
    const std::string text =
        "[{\"Name\":\"Gate 1\",\"State\":\"Listen\"},{\"State\":\"Listen\",\"Name\":\"Gate 1\"}]";
    const std::wstring expected =
        L"[{\"Name\":\"Gate 1\",\"State\":\"Listen\"},{\"Name\":\"Gate 1\",\"State\":\"Listen\"}]";
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kParses; ++i) {
                Value v;
                if (!JSON::ParseUtf8Text(text, &v) || Written(v) != expected)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// Long enough for the reader's scratch text and for the writer's pooled chunks.
std::string LongListText() {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i)
        text += "\"a string\\twith an escape\",";
    text += "\"" + std::string(10000, 'x') + "\\n\"]";
    return text;
}

// Parses and writes the long list again; true when the text comes back as it was.
bool ParseAndWriteLongList() {
    const std::string text = LongListText();
    Value v;
    std::string written;
    return JSON::ParseUtf8Text(text, &v) && !v.ToUtf8Text(written).empty() && written == text;
}

// Made before the thread's first parse and write, so destroyed after the thread's reader state and
// output chunks: its destructor still parses and writes.
struct ParsesAtThreadExit {
    ~ParsesAtThreadExit() { *result = ParseAndWriteLongList(); }
    bool* result = nullptr;
};

TEST(JsonWholeText, ParseAndWriteFromAThreadLocalDestructorAtThreadExit) {
    bool during = false;
    bool atExit = false;
    std::thread([&] {
        thread_local ParsesAtThreadExit late;
        late.result = &atExit;
        during = ParseAndWriteLongList();
    }).join();
    EXPECT_TRUE(during);
    EXPECT_TRUE(atExit);
}

TEST(JsonWholeText, ObjectOpenWithKeysOutOfOrderReadsInKeyOrder) {
    Value v;
    JSON::ParsingBuilder builder(&v);
    JSON::Parser parser(&builder);
    for (wchar_t c : std::wstring(L"{\"b\":1,\"a\":2,\"b\":3,\"c\":"))
        ASSERT_TRUE(parser.Feed(c));
    EXPECT_EQ(v.ConstItem(L"b").AsInt(), 3);
    EXPECT_EQ(v.ConstItem(L"a").AsInt(), 2);
    std::wstring keys;
    v.ForEachItem([&](const std::wstring& key, const Value&) { keys += key; });
    EXPECT_EQ(keys, L"abc");
    EXPECT_EQ(v.ItemCount(), 4u);
}

TEST(JsonWholeText, SplitterMessageEndsANumber) {
    JSON::StreamParser splitter(nullptr);
    const char stream[] = "7\0{\"b\":2,\"a\":1}\0[1,\0";
    splitter.SetUtf8Stream(stream, sizeof stream - 1);
    ErrInfo error = ERR_INFO("JsonWholeText");
    const Value* v = splitter.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->AsInt(), 7);
    v = splitter.GetNext(error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Written(*v), L"{\"a\":1,\"b\":2}");
    EXPECT_TRUE(error.IsOk());
    EXPECT_EQ(splitter.GetNext(error), nullptr);
    EXPECT_FALSE(error.IsOk());
    error.SetChecked();
}

} // namespace
